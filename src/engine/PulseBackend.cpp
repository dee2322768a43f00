// The backend on a PulseAudio server (or PipeWire's replacement server): its parts put together.
#include "PulseBackend.h"

#include "SteadyClock.h"

#include <chrono>
#include <thread>

namespace tunelarke
{

// Runs the engine over two server connections, one for the streams and one for device questions
// and settings. connectToServer() comes before start(), which opens the streams; after that,
// regular calls to poll() let the reconnection logic call back into the private methods here to
// check the links, renew them and restore the streams. stop() takes it all down in a fixed order.
PulseBackend::PulseBackend() = default;

PulseBackend::~PulseBackend()
{
    stop();
}

bool PulseBackend::connectToServer(SoundError* error)
{
    m_streamLink.begin();
    m_controlLink.begin();
    m_streamLink.run();
    m_controlLink.run();

    // A server that accepts the connection but never answers must not hang the program.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // Both connections have to be ready; a failure of either one ends the wait early.
        if (m_streamLink.ready() && m_controlLink.ready())
            break;
        if (!m_streamLink.context() || !m_controlLink.context() || !m_streamLink.good()
            || !m_controlLink.good()) {
            if (error) {
                // The error text belongs to the connection its loop thread is working on, so it is
                // read under that loop's lock.
                PulseConnection::Lock lock(m_streamLink);
                *error = {kErrNoServer,
                          QStringLiteral("no sound server: %1").arg(m_streamLink.errorText())};
            }
            return false;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            setSoundError(error, kErrServerSilent,
                          QStringLiteral("the sound server does not answer"));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_control.subscribe();
    return true;
}

bool PulseBackend::start(AudioCallbacks& callbacks, SoundError* error)
{
    if (!m_streamLink.context()) {
        setSoundError(error, kErrNoServer, QStringLiteral("not connected to a sound server"));
        return false;
    }
    // Cleared before the streams start, so stop() still does its work after a failed start.
    m_stopped = false;
    if (!m_streams.start(callbacks, error))
        return false;
    m_control.askStreamInfo();
    return true;
}

void PulseBackend::stop()
{
    if (!m_streamLink.started() || m_stopped)
        return;
    m_stopped = true;
    // Streams are closed while their loop still runs. The callbacks are forgotten last, because
    // device changes on the control connection reach the engine through them until that loop is
    // halted.
    m_streams.close();
    // No callback of either connection runs once stop() returns: the loops are halted, and a
    // change announced after this reaches nobody.
    if (m_controlLink.started()) {
        m_control.unsubscribe();
        m_controlLink.halt();
    }
    m_streamLink.halt();
    m_streams.forgetCallbacks();
}

ServerHealth PulseBackend::poll()
{
    if (m_stopped || !m_streamLink.started())
        return ServerHealth::Fine;
    return m_reconnection.poll(steadyNanos());
}

PulseBackend::Link PulseBackend::link()
{
    // One failed connection counts as down even when the other is ready.
    if (!m_streamLink.good() || !m_controlLink.good())
        return Link::Down;
    return m_streamLink.ready() && m_controlLink.ready() ? Link::Ready : Link::Connecting;
}

void PulseBackend::restoreStreams()
{
    m_streams.restore();
    // The subscription is asked for again because it does not outlive the connection it was made
    // on.
    m_control.subscribe();
}

void PulseBackend::connectAgain()
{
    // Only a failed connection is renewed; one that still works is kept.
    for (PulseConnection* link : {&m_streamLink, &m_controlLink})
        if (!link->good())
            link->renew();
}

}  // namespace tunelarke
