// One connection to the sound server on a threaded main loop.
#include "PulseConnection.h"

namespace tunelarke
{

// Keeps a connection to the sound server on one loop that lives from begin() to the destructor,
// while contexts come and go on it. connect() makes a context and release() undoes it; renew()
// runs both under one hold of the lock. The destructor stops the loop first, because release() may
// work without the lock only once the loop's thread has ended, and it frees the loop last, since
// the context was made on it.
PulseConnection::~PulseConnection()
{
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    release();
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

void PulseConnection::begin()
{
    m_loop = pa_threaded_mainloop_new();
    Lock lock(*this);
    connect();
}

void PulseConnection::run()
{
    pa_threaded_mainloop_start(m_loop);
}

void PulseConnection::renew()
{
    Lock lock(*this);
    release();
    connect();
}

void PulseConnection::halt()
{
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
}

QString PulseConnection::errorText() const
{
    if (!m_context)
        return QStringLiteral("no memory");
    return QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
}

SoundError PulseConnection::lastError() const
{
    const int number = m_context ? pa_context_errno(m_context) : PA_ERR_INTERNAL;
    return SoundError{number, QString::fromUtf8(pa_strerror(number))};
}

void PulseConnection::connect()
{
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tunelarke");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "tunelarke");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "tunelarke");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), m_name, props);
    pa_proplist_free(props);
    if (!m_context) {
        m_state.store(PA_CONTEXT_FAILED);
        return;
    }
    // Stored before the callback is set and the connection asked for, so that it cannot overwrite
    // a newer state reported by onState().
    m_state.store(PA_CONTEXT_CONNECTING);
    pa_context_set_state_callback(m_context, &PulseConnection::onState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        m_state.store(PA_CONTEXT_FAILED);
}

void PulseConnection::release()
{
    if (!m_context)
        return;
    // The callbacks go first: disconnecting changes the context's state, and onState() would store
    // it. m_state therefore keeps its last value until connect() sets it.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseConnection::onState(pa_context* c, void* selfPtr)
{
    static_cast<PulseConnection*>(selfPtr)->m_state.store(pa_context_get_state(c),
                                                          std::memory_order_release);
}

}  // namespace tunelarke
