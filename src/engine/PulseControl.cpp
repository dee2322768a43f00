// The PulseAudio backend's control connection: devices, volumes and the server's news.
#include "PulseControl.h"

#include <QByteArray>

#include <algorithm>
#include <memory>

namespace tunelarke
{

namespace
{

// The answer to one question about an input, filled on the loop's thread. Shared, so that an
// answer arriving after the question gave up finds it still there.
struct SourceQuery {
    // Set by the closing call of the answer, after any entry has set `found`; done without found
    // means that the server gave no such input.
    bool done = false;
    bool found = false;
    InputDescription description;
};

// An operation sent without waiting for its answer (the callback, if any, takes it): false when
// it could not be sent.
bool sent(pa_operation* op)
{
    // No operation means that the request was not sent and no callback will come. Otherwise the
    // unref below drops only our reference: the context keeps its own until the answer arrives, so
    // the callback still runs.
    if (!op)
        return false;
    pa_operation_unref(op);
    return true;
}

}  // namespace

// release() clears the callback along with the old context, so hearing news after a renew() takes
// another call of this. The callback is set before the subscription is sent, so that no event
// finds it missing. The lists are asked for after the subscription, so that a change made while
// they are on their way brings an event and a fresh request.
void PulseControl::subscribe()
{
    PulseConnection::Lock lock(m_link);
    pa_context_set_subscribe_callback(m_link.context(), &PulseControl::onSubscription, this);
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER
        | PA_SUBSCRIPTION_MASK_SINK_INPUT);
    sent(pa_context_subscribe(m_link.context(), mask, nullptr, nullptr));
    requestDeviceLists();
    requestStreamInfo();
}

void PulseControl::unsubscribe()
{
    PulseConnection::Lock lock(m_link);
    // There is no context, and so no callback to remove, when connect() could not make one.
    if (m_link.context())
        pa_context_set_subscribe_callback(m_link.context(), nullptr, nullptr);
}

void PulseControl::askStreamInfo()
{
    PulseConnection::Lock lock(m_link);
    requestStreamInfo();
}

// Makes a blocking call of an asynchronous question: onOneSourceInfo() fills the shared query on
// the loop's thread, while waitFor() lets go of the lock between looks. Calling this on the loop's
// thread would hold up the very answer it waits for. `out` is written only on success.
bool PulseControl::describeInput(const QString& source, InputDescription* out, SoundError* error)
{
    if (!m_link.started() || !m_link.ready()) {
        setSoundError(error, kErrNoServer);
        return false;
    }
    auto query = std::make_shared<SourceQuery>();
    // The server itself resolves @DEFAULT_SOURCE@ to its current default input, so an empty name
    // needs no look in the cache.
    const QByteArray name =
        source.isEmpty() ? QByteArrayLiteral("@DEFAULT_SOURCE@") : source.toUtf8();
    PulseConnection::Lock lock(m_link);
    // The answer's callback holds its own reference to the query.
    auto* held = new std::shared_ptr<SourceQuery>(query);
    pa_operation* op = pa_context_get_source_info_by_name(m_link.context(), name.constData(),
                                                          &PulseControl::onOneSourceInfo, held);
    // Without an operation no callback will run to free the reference, so it is freed here.
    if (!op) {
        delete held;
        if (error)
            *error = m_link.lastError();
        return false;
    }
    // The wait ends when the closing call has come, the operation has ended without it, or the
    // connection has failed. Without the last two, a server that goes away would cost the full
    // 2000 ms.
    const bool answered = m_link.waitFor([&] {
        return query->done || pa_operation_get_state(op) != PA_OPERATION_RUNNING
               || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_link.context()));
    });
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);  // the callback will not run: its reference goes here
    // A cancelled operation does not call back, whether it was cancelled above or by the context
    // going down, so `held` is still ours to free. Once `done` is set, onOneSourceInfo() has
    // already deleted it, and a second delete would corrupt the heap.
    if (!query->done && pa_operation_get_state(op) == PA_OPERATION_CANCELLED)
        delete held;
    pa_operation_unref(op);
    if (!answered) {
        setSoundError(error, kErrServerSilent);
        return false;
    }
    if (!query->found) {
        // An input that does not exist ends the answer with an error and no entry.
        int number = pa_context_errno(m_link.context());
        // Keeps a failure from being reported with the number that means success.
        if (number == PA_OK)
            number = PA_ERR_NOENTITY;
        setSoundError(error, number, QString::fromUtf8(pa_strerror(number)));
        return false;
    }
    if (out)
        *out = query->description;
    return true;
}

// An input that exists brings two calls: its entry with eol 0, then a closing one with eol set. A
// failed question brings only the closing one, with a negative eol. The first call must leave
// `held` alive for the second, which frees it.
void PulseControl::onOneSourceInfo(pa_context*, const pa_source_info* info, int eol, void* heldPtr)
{
    auto* held = static_cast<std::shared_ptr<SourceQuery>*>(heldPtr);
    SourceQuery& query = **held;
    if (info && eol == 0) {
        query.found = true;
        query.description.name = QString::fromUtf8(info->name ? info->name : "");
        query.description.description =
            info->description ? QString::fromUtf8(info->description) : query.description.name;
        query.description.channels = info->sample_spec.channels;
        return;
    }
    query.done = true;
    delete held;
}

void PulseControl::requestDeviceLists()
{
    pa_context* c = m_link.context();
    sent(pa_context_get_server_info(c, &PulseDeviceCache::onServerInfo, &m_devices));
    sent(pa_context_get_sink_info_list(c, &PulseDeviceCache::onSinkInfo, &m_devices));
    sent(pa_context_get_source_info_list(c, &PulseDeviceCache::onSourceInfo, &m_devices));
}

void PulseControl::requestStreamInfo()
{
    const std::uint32_t index = m_outputIndex();
    if (index != PA_INVALID_INDEX)
        sent(pa_context_get_sink_input_info(m_link.context(), index,
                                            &PulseDeviceCache::onSinkInputInfo, &m_devices));
}

void PulseControl::onSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                                  void* selfPtr)
{
    auto* self = static_cast<PulseControl*>(selfPtr);
    // `type` packs two values into one number, what changed and how, and a mask picks out each.
    // Events of other programs' streams, and the removal of our own, end in this branch without a
    // request.
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
        // Only our own stream's volume matters here; its number is known once it is ready.
        if (index == self->m_outputIndex()
            && (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_REMOVE)
            self->requestStreamInfo();
        return;
    }
    // Any other event asks for everything anew instead of the one entry that changed, so `index`
    // plays no part here.
    self->requestDeviceLists();
}

bool PulseControl::setDeviceVolume(bool isSink, const QString& name, double volume)
{
    PulseDeviceCache::Device d;
    // find() has let go of the cache's lock before the loop's lock is taken below. The loop's
    // thread takes the cache's lock while holding its own, so holding them here in the opposite
    // order could deadlock.
    if (!m_link.started() || !m_devices.find(isSink, name, &d))
        return false;
    pa_cvolume cv;
    // Every channel gets the same level, on PulseAudio's cubic scale: 0.125 becomes 32768, half of
    // PA_VOLUME_NORM (65536), because 0.5 cubed is 0.125. Negative volumes count as 0.
    pa_cvolume_set(&cv, d.volume.channels ? d.volume.channels : 2,
                   pa_sw_volume_from_linear(std::max(0.0, volume)));
    const QByteArray n = name.toUtf8();
    PulseConnection::Lock lock(m_link);
    return sent(isSink ? pa_context_set_sink_volume_by_name(m_link.context(), n.constData(), &cv,
                                                            nullptr, nullptr)
                       : pa_context_set_source_volume_by_name(m_link.context(), n.constData(), &cv,
                                                              nullptr, nullptr));
}

bool PulseControl::setDeviceMute(bool isSink, const QString& name, bool muted)
{
    // Only whether the device is known matters here, so no copy of it is asked for.
    if (!m_link.started() || !m_devices.find(isSink, name, nullptr))
        return false;
    const QByteArray n = name.toUtf8();
    PulseConnection::Lock lock(m_link);
    return sent(isSink ? pa_context_set_sink_mute_by_name(m_link.context(), n.constData(), muted,
                                                          nullptr, nullptr)
                       : pa_context_set_source_mute_by_name(m_link.context(), n.constData(), muted,
                                                            nullptr, nullptr));
}

bool PulseControl::setStreamVolume(double volume)
{
    // Read once, so that the check and the request use the same number even if the loop's thread
    // stores another meanwhile.
    const std::uint32_t index = m_outputIndex();
    if (!m_link.started() || index == PA_INVALID_INDEX)
        return false;
    pa_cvolume cv;
    // Two channels, to match the stereo stream that openOutput() makes.
    pa_cvolume_set(&cv, 2, pa_sw_volume_from_linear(std::max(0.0, volume)));
    PulseConnection::Lock lock(m_link);
    return sent(pa_context_set_sink_input_volume(m_link.context(), index, &cv, nullptr, nullptr));
}

bool PulseControl::setStreamMute(bool muted)
{
    const std::uint32_t index = m_outputIndex();
    if (!m_link.started() || index == PA_INVALID_INDEX)
        return false;
    PulseConnection::Lock lock(m_link);
    // True says only that the request went out. The new state reaches the cache later, through the
    // event that the change sets off.
    return sent(pa_context_set_sink_input_mute(m_link.context(), index, muted, nullptr, nullptr));
}

bool PulseControl::moveOutput(const QString& sink)
{
    const std::uint32_t index = m_outputIndex();
    if (!m_link.started() || index == PA_INVALID_INDEX)
        return false;
    std::string name = sink.toStdString();
    // The move goes by name, so an empty one is replaced by the default output as last heard. A
    // name that the cache does not hold is turned down below without asking the server.
    if (name.empty())
        name = m_devices.defaultSink();
    if (!m_devices.find(true, QString::fromStdString(name), nullptr))
        return false;
    PulseConnection::Lock lock(m_link);
    return sent(pa_context_move_sink_input_by_name(m_link.context(), index, name.c_str(), nullptr,
                                                   nullptr));
}

}  // namespace tunelarke
