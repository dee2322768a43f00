// The PulseAudio backend's streams: the engine's mix out, recordings in, and their timing.
#include "PulseStreams.h"

#include "CaptureStream.h"
#include "RealtimeThread.h"

#include <algorithm>

namespace tunelarke
{

namespace
{

std::int64_t usecToFrames(pa_usec_t usec)  // real-time
{
    return static_cast<std::int64_t>(usec * kEngineSampleRate / PA_USEC_PER_SEC);
}

// Steady frames since `originNanos`.
std::int64_t framesSince(std::int64_t originNanos)  // real-time
{
    return (steadyNanos() - originNanos) / 1000 * kEngineSampleRate / 1000000;
}

// A frame of the output stream: stereo floats.
constexpr std::size_t kOutputFrameBytes = 2 * sizeof(float);

std::uint32_t msToBytes(int ms, int channels)
{
    return static_cast<std::uint32_t>(kEngineSampleRate * ms / 1000 * channels * sizeof(float));
}

}  // namespace

bool PulseStreams::start(AudioCallbacks& callbacks, SoundError* error)
{
    m_callbacks.store(&callbacks);
    PulseConnection::Lock lock(m_link);
    if (!openOutput(error, true))
        return false;
    if (!m_timingTick) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_link.loop());
        m_timingTick = api->time_new(api, nullptr, &PulseStreams::onTimingTick, this);
        onTimingTick(api, m_timingTick, nullptr, this);
    }
    return true;
}

void PulseStreams::close()
{
    PulseConnection::Lock lock(m_link);
    for (auto& c : m_captures) {
        closeStream(c->stream);
        c->feed.flush();
    }
    m_captures.clear();
    closeStream(m_output);
    m_outputIndex.store(PA_INVALID_INDEX);
    if (m_timingTick) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_link.loop());
        api->time_free(m_timingTick);
        m_timingTick = nullptr;
    }
}

bool PulseStreams::openCapture(const std::shared_ptr<CaptureStream>& stream, const QString& source,
                               SoundError* error)
{
    if (!m_link.started() || !m_callbacks.load()) {
        setSoundError(error, kErrNoServer);
        return false;
    }
    auto capture = std::make_unique<Capture>(this, stream, source.toStdString());
    PulseConnection::Lock lock(m_link);
    if (!m_link.ready()) {
        setSoundError(error, kErrNoServer);
        return false;
    }
    if (!openRecord(*capture, error, true))
        return false;
    m_captures.push_back(std::move(capture));
    return true;
}

void PulseStreams::drop()
{
    PulseConnection::Lock lock(m_link);
    closeStream(m_output);
    for (auto& c : m_captures)
        closeStream(c->stream);
    m_outputIndex.store(PA_INVALID_INDEX);
}

void PulseStreams::restore()
{
    PulseConnection::Lock lock(m_link);
    openOutput(nullptr, false);
    for (auto& c : m_captures) {
        // The engine clock stood still while the server was away: no hole to fill.
        c->feed.flush();
        openRecord(*c, nullptr, false);
    }
}

bool PulseStreams::silentFor(const Capture& c, std::int64_t nowNanos) const
{
    const std::int64_t limit = std::int64_t(ServerReconnection::kSilentServerMs) * 1000000;
    return c.stream && nowNanos - c.lastReadNanos.load(std::memory_order_relaxed) > limit;
}

bool PulseStreams::wantReopening(std::int64_t nowNanos) const
{
    // Captures change only on the UI thread, so looking at the list needs no lock.
    return m_reopenOutput.load()
           || std::any_of(m_captures.begin(), m_captures.end(), [&](const auto& c) {
                  return c->reopen.load() || silentFor(*c, nowNanos);
              });
}

bool PulseStreams::reopen(std::int64_t nowNanos)
{
    PulseConnection::Lock lock(m_link);
    bool any = false;
    if (m_reopenOutput.load()) {
        any = true;
        closeStream(m_output);
        m_outputIndex.store(PA_INVALID_INDEX);
        openOutput(nullptr, false);
    }
    for (auto& c : m_captures) {
        const bool silent =
            silentFor(*c, nowNanos) && pa_stream_get_state(c->stream) == PA_STREAM_READY;
        if (!c->reopen.load() && !silent)
            continue;
        any = true;
        closeStream(c->stream);
        c->feed.flush();
        openRecord(*c, nullptr, false);
    }
    return any;
}

bool PulseStreams::openOutput(SoundError* error, bool wait)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kEngineSampleRate, 2};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    // The server's error, said as what could not be done.
    const auto refused = [&](const char* what) {
        if (error) {
            *error = m_link.lastError();
            error->text = QStringLiteral("%1: %2").arg(QString::fromUtf8(what), error->text);
        }
    };
    m_output = pa_stream_new(m_link.context(), "Tunelarke", &spec, &map);
    if (!m_output) {
        refused("cannot create the playback stream");
        return false;
    }
    pa_stream_set_write_callback(m_output, &PulseStreams::onWrite, this);
    pa_stream_set_state_callback(m_output, &PulseStreams::onOutputState, this);
    pa_stream_set_latency_update_callback(m_output, &PulseStreams::onOutputTiming, this);
    m_clock.restart();
    m_reopenOutput.store(false);

    // Without a latency of our own the server buffers about two seconds, and the lyrics would run
    // that far ahead of the music.
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = msToBytes(kPlaybackLatencyMs, 2);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = msToBytes(kPlaybackRequestMs, 2);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    m_lastWriteNanos.store(steadyNanos());
    if (pa_stream_connect_playback(m_output, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        refused("cannot play on the sound server");
        closeStream(m_output);
        return false;
    }
    if (!wait)
        return true;
    pa_stream* output = m_output;
    const bool answered =
        m_link.waitFor([&] { return pa_stream_get_state(output) != PA_STREAM_CREATING; });
    if (!answered || pa_stream_get_state(m_output) != PA_STREAM_READY) {
        if (answered)
            refused("cannot play on the sound server");
        else
            setSoundError(error, kErrServerSilent,
                          QStringLiteral("the sound server does not answer"));
        closeStream(m_output);
        m_reopenOutput.store(false);
        return false;
    }
    m_outputIndex.store(pa_stream_get_index(m_output));
    return true;
}

void PulseStreams::onOutputState(pa_stream* s, void* selfPtr)
{
    auto* self = static_cast<PulseStreams*>(selfPtr);
    // The server numbers the stream once it is ready; volume and moves go by that number.
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_READY)
        self->m_outputIndex.store(pa_stream_get_index(s));
    else if (state == PA_STREAM_FAILED)
        self->m_reopenOutput.store(true);  // poll() tries again
}

void PulseStreams::closeStream(pa_stream*& stream)
{
    if (!stream)
        return;
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

void PulseStreams::onTimingTick(pa_mainloop_api* api, pa_time_event* e, const struct timeval*,
                                void* selfPtr)
{
    auto* self = static_cast<PulseStreams*>(selfPtr);
    const auto ask = [](pa_stream* s) {
        if (s && pa_stream_get_state(s) == PA_STREAM_READY)
            if (pa_operation* op = pa_stream_update_timing_info(s, nullptr, nullptr))
                pa_operation_unref(op);
    };
    ask(self->m_output);
    for (const auto& c : self->m_captures)
        ask(c->stream);
    struct timeval next;
    pa_timeval_add(pa_gettimeofday(&next), pa_usec_t(kTimingEveryMs) * PA_USEC_PER_MSEC);
    api->time_restart(e, &next);
}

void PulseStreams::onOutputTiming(pa_stream* s, void* selfPtr)  // real-time
{
    auto* self = static_cast<PulseStreams*>(selfPtr);
    const pa_timing_info* t = pa_stream_get_timing_info(s);
    // A stream that is not playing (still filling, or run dry) has its read position standing.
    if (!t || !t->playing || t->read_index_corrupt || t->read_index < 0)
        return;
    const std::int64_t current =
        framesSince(self->m_originNanos) - usecToFrames(pa_timeval_age(&t->timestamp));
    const std::int64_t heard =
        t->read_index / static_cast<std::int64_t>(kOutputFrameBytes) - usecToFrames(t->sink_usec);
    self->m_clock.report(heard, current);
}

void PulseStreams::onWrite(pa_stream* s, size_t bytes, void* selfPtr)  // real-time
{
    auto* self = static_cast<PulseStreams*>(selfPtr);
    self->m_lastWriteNanos.store(steadyNanos(), std::memory_order_relaxed);
    AudioCallbacks* callbacks = self->m_callbacks.load(std::memory_order_acquire);
    constexpr std::size_t frameBytes = kOutputFrameBytes;
    while (callbacks && bytes >= frameBytes) {
        void* data = nullptr;
        size_t n = bytes;
        if (pa_stream_begin_write(s, &data, &n) < 0 || !data || n < frameBytes)
            return;
        const std::size_t frames = n / frameBytes;
        // What is already queued before this block (its own frames come after it): what was
        // written less what the listener hears now, by the freshest of the server's timing
        // reports. Until enough have come, the client library's figure, which guesses between
        // reports.
        std::int64_t latency = 0;
        const pa_timing_info* timing = pa_stream_get_timing_info(s);
        if (self->m_clock.placed() && timing && !timing->write_index_corrupt) {
            latency = self->m_clock.queuedBefore(timing->write_index
                                                     / static_cast<std::int64_t>(frameBytes),
                                                 framesSince(self->m_originNanos));
        } else {
            pa_usec_t queued = 0;
            int negative = 0;
            if (pa_stream_get_latency(s, &queued, &negative) == 0 && !negative)
                latency = usecToFrames(queued);
        }
        callbacks->render(static_cast<float*>(data), frames,
                          latency + static_cast<std::int64_t>(frames));
        pa_stream_write(s, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= frames * frameBytes;
        self->m_clock.wrote(static_cast<std::int64_t>(frames), framesSince(self->m_originNanos));
    }
}

bool PulseStreams::openRecord(Capture& capture, SoundError* error, bool wait)
{
    // A mono recording takes the input as it is, in its own channels, and makes it mono here as
    // their average: servers differ in how they mix channels down (PipeWire adds stereo at 0.707
    // each, PulseAudio averages), and a singer's take must have the same level on every desktop.
    const int wanted = capture.feed.sink().channels();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kEngineSampleRate,
                              static_cast<std::uint8_t>(wanted)};
    capture.stream = pa_stream_new(m_link.context(), "Tunelarke recording", &spec, nullptr);
    if (!capture.stream) {
        if (error)
            *error = m_link.lastError();
        return false;
    }
    pa_stream_set_read_callback(capture.stream, &PulseStreams::onRead, &capture);
    pa_stream_set_latency_update_callback(capture.stream, &PulseStreams::onRecordTiming, &capture);
    capture.feed.forgetSourceLatency();
    capture.reopen.store(false);
    capture.lastReadNanos.store(steadyNanos());
    if (!wait)
        pa_stream_set_state_callback(capture.stream, &PulseStreams::onRecordState, &capture);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = msToBytes(kCaptureFragmentMs, wanted);
    auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (wanted == 1)
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_FIX_CHANNELS);
    const char* device = capture.source.empty() ? nullptr : capture.source.c_str();
    if (pa_stream_connect_record(capture.stream, device, &attr, flags) < 0) {
        if (error)
            *error = m_link.lastError();
        closeStream(capture.stream);
        return false;
    }
    if (!wait)
        return true;
    pa_stream* stream = capture.stream;
    if (!m_link.waitFor([&] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; })) {
        setSoundError(error, kErrServerSilent);
        closeStream(capture.stream);
        return false;
    }
    if (pa_stream_get_state(capture.stream) != PA_STREAM_READY) {
        if (error)
            *error = m_link.lastError();
        closeStream(capture.stream);
        return false;
    }
    // PipeWire connects a stream for an input that does not exist to the default input instead of
    // refusing it: a singer would be recorded from another microphone than the one chosen.
    const char* got = pa_stream_get_device_name(capture.stream);
    if (device && (!got || capture.source != got)) {
        setSoundError(error, PA_ERR_NOENTITY, QString::fromUtf8(pa_strerror(PA_ERR_NOENTITY)));
        closeStream(capture.stream);
        return false;
    }
    return true;
}

void PulseStreams::onRecordState(pa_stream* s, void* capturePtr)
{
    auto* capture = static_cast<Capture*>(capturePtr);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED) {
        capture->reopen.store(true);
    } else if (state == PA_STREAM_READY && !capture->source.empty()) {
        const char* got = pa_stream_get_device_name(s);
        if (!got || capture->source != got)
            capture->reopen.store(true);
    }
}

void PulseStreams::closeCapture(const std::shared_ptr<CaptureStream>& stream)
{
    if (!m_link.started())
        return;
    PulseConnection::Lock lock(m_link);
    for (auto it = m_captures.begin(); it != m_captures.end(); ++it) {
        if ((*it)->feed.sinkPointer() != stream)
            continue;
        closeStream((*it)->stream);
        (*it)->feed.flush();  // no callback runs any more: the held sound goes on
        m_captures.erase(it);
        return;
    }
}

void PulseStreams::onRead(pa_stream* s, size_t, void* capturePtr)  // real-time
{
    auto* capture = static_cast<Capture*>(capturePtr);
    capture->lastReadNanos.store(steadyNanos(), std::memory_order_relaxed);
    AudioCallbacks* callbacks = capture->self->m_callbacks.load(std::memory_order_acquire);
    if (!callbacks)
        return;
    const pa_sample_spec* spec = pa_stream_get_sample_spec(s);
    const std::size_t channels = spec && spec->channels > 0 ? spec->channels : 1;
    const std::size_t frameBytes = sizeof(float) * channels;
    // The oldest unread frame reached the microphone `latency` ago; the listener was then hearing
    // the engine frame heard now minus that.
    // The server's figure is missing until its first timing report, and stale at times; what
    // waits unread in the stream is at least that old, whatever it says.
    const std::size_t readable = pa_stream_readable_size(s);
    const auto waiting = static_cast<std::int64_t>(
        readable == static_cast<std::size_t>(-1) ? 0 : readable / frameBytes);
    pa_usec_t latency = 0;
    int negative = 0;
    const bool known = pa_stream_get_latency(s, &latency, &negative) == 0;
    if (!known || negative)
        latency = 0;
    const std::int64_t latencyFrames = std::max(usecToFrames(latency), waiting);
    capture->feed.sink().setLatencyMs(latencyFrames * 1000.0 / kEngineSampleRate);
    const std::int64_t heard = callbacks->heardFrameNow();
    std::int64_t clock = heard - latencyFrames;
    // Holes are found by when the sound arrives, which is steady to a few frames; the server's
    // latency figure wanders by milliseconds on some servers and would make holes of its own.
    const std::int64_t steadyNow = framesSince(capture->openedNanos);
    std::int64_t steady = steadyNow - waiting;
    // Where a recording starts against the music is judged the same steady way: sound arrives
    // as soon as the input device lets it go, and what the listener hears runs on the steady
    // clock too.
    capture->feed.timeline().heardAhead(heard - steadyNow - capture->feed.sourceLatency());
    // A server whose time stood still asked the output for less meanwhile.
    const PulseStreams& self = *capture->self;
    if (std::int64_t behind = 0; self.m_clock.serverBehind(&behind))
        capture->feed.timeline().serverBehind(behind);
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
            return;
        const std::size_t frames = bytes / frameBytes;
        {
            // Our part of the server's callback keeps the audio thread's contract.
            const realtime::AudioThreadScope audioThread;
            if (data) {
                capture->feed.deliver(static_cast<const float*>(data), frames, channels, steady,
                                      clock, known);
            } else {
                // A hole the server marked: silence at its place.
                capture->feed.sink().noteGap(frames);
                capture->feed.deliver(nullptr, frames, channels, steady, clock, known);
            }
        }
        pa_stream_drop(s);
        clock += static_cast<std::int64_t>(frames);
        steady += static_cast<std::int64_t>(frames);
    }
}

void PulseStreams::onRecordTiming(pa_stream* s, void* capturePtr)  // real-time
{
    auto* capture = static_cast<Capture*>(capturePtr);
    // An output's monitor hears the sound before the output's device plays it.
    if (const pa_timing_info* t = pa_stream_get_timing_info(s))
        capture->feed.reportSourceLatency(usecToFrames(t->source_usec)
                                          - usecToFrames(t->sink_usec));
}

}  // namespace tunelarke
