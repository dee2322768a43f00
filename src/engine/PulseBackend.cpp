// The backend on a PulseAudio server (or PipeWire's replacement server): streams, devices, volumes.
#include "PulseBackend.h"

#include "CaptureStream.h"
#include "RealtimeThread.h"
#include "SteadyClock.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tunelarke
{

// A threaded main loop's lock, held for the length of a scope.
class PulseBackend::Lock
{
  public:
    explicit Lock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    pa_threaded_mainloop* m_loop;
};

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

QString pulseError(pa_context* context)
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

void setError(SoundError* error, int number, const QString& text)
{
    if (error)
        *error = SoundError{number, text};
}

// The server's error in force, with its own text.
void setPulseError(SoundError* error, pa_context* context)
{
    const int number = pa_context_errno(context);
    setError(error, number, QString::fromUtf8(pa_strerror(number)));
}

void setSilentError(SoundError* error)
{
    setError(error, kErrServerSilent, soundErrorText(kErrServerSilent));
}

// The answer to one question about an input, filled on the control loop's thread. Shared, so that
// an answer arriving after the question gave up finds it still there.
struct SourceQuery {
    bool done = false;
    bool found = false;
    InputDescription description;
};

}  // namespace

PulseBackend::PulseBackend() = default;

PulseBackend::~PulseBackend()
{
    stop();
    for (auto [loop, context] :
         {std::pair{m_loop, m_context}, std::pair{m_controlLoop, m_control}}) {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }
}

template <typename Done> bool PulseBackend::waitFor(pa_threaded_mainloop* loop, Done done)
{
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerLimitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

pa_context* PulseBackend::newContext(pa_threaded_mainloop* loop, const char* name,
                                     std::atomic<int>* state)
{
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tunelarke");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "tunelarke");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "tunelarke");
    pa_context* context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), name, props);
    pa_proplist_free(props);
    if (!context)
        return nullptr;
    state->store(PA_CONTEXT_CONNECTING);
    pa_context_set_state_callback(context, &PulseBackend::onContextState, state);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        state->store(PA_CONTEXT_FAILED);
    }
    return context;
}

void PulseBackend::onContextState(pa_context* c, void* state)
{
    static_cast<std::atomic<int>*>(state)->store(pa_context_get_state(c),
                                                 std::memory_order_release);
}

bool PulseBackend::connectToServer(QString* error)
{
    m_loop = pa_threaded_mainloop_new();
    m_controlLoop = pa_threaded_mainloop_new();
    {
        Lock lock(m_loop);
        m_context = newContext(m_loop, "Tunelarke", &m_contextState);
    }
    {
        Lock lock(m_controlLoop);
        m_control = newContext(m_controlLoop, "Tunelarke devices", &m_controlState);
    }
    pa_threaded_mainloop_start(m_loop);
    pa_threaded_mainloop_start(m_controlLoop);

    // A server that accepts the connection but never answers must not hang the program.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const int a = m_contextState.load(), b = m_controlState.load();
        if (a == PA_CONTEXT_READY && b == PA_CONTEXT_READY)
            break;
        if (!m_context || !m_control || !PA_CONTEXT_IS_GOOD(pa_context_state_t(a))
            || !PA_CONTEXT_IS_GOOD(pa_context_state_t(b))) {
            if (error) {
                Lock lock(m_loop);
                *error = QStringLiteral("no sound server: %1")
                             .arg(m_context ? pulseError(m_context) : QStringLiteral("no memory"));
            }
            return false;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            if (error)
                *error = QStringLiteral("the sound server does not answer");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Lock lock(m_controlLoop);
    subscribe();
    return true;
}

void PulseBackend::subscribe()
{
    pa_context_set_subscribe_callback(m_control, &PulseBackend::onSubscription, this);
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER
        | PA_SUBSCRIPTION_MASK_SINK_INPUT);
    if (pa_operation* op = pa_context_subscribe(m_control, mask, nullptr, nullptr))
        pa_operation_unref(op);
    requestDeviceLists();
    requestStreamInfo();
}

bool PulseBackend::start(AudioCallbacks& callbacks, QString* error)
{
    if (!m_context) {
        if (error)
            *error = QStringLiteral("not connected to a sound server");
        return false;
    }
    m_callbacks.store(&callbacks);
    m_stopped = false;
    bool ok;
    {
        Lock lock(m_loop);
        ok = openOutput(error, true);
        if (ok && !m_timingTick) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
            m_timingTick = api->time_new(api, nullptr, &PulseBackend::onTimingTick, this);
            onTimingTick(api, m_timingTick, nullptr, this);
        }
    }
    if (ok) {
        Lock lock(m_controlLoop);
        requestStreamInfo();
    }
    return ok;
}

bool PulseBackend::openOutput(QString* error, bool wait)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kEngineSampleRate, 2};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    m_output = pa_stream_new(m_context, "Tunelarke", &spec, &map);
    if (!m_output) {
        if (error)
            *error =
                QStringLiteral("cannot create the playback stream: %1").arg(pulseError(m_context));
        return false;
    }
    pa_stream_set_write_callback(m_output, &PulseBackend::onWrite, this);
    pa_stream_set_state_callback(m_output, &PulseBackend::onOutputState, this);
    pa_stream_set_latency_update_callback(m_output, &PulseBackend::onOutputTiming, this);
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
        if (error)
            *error =
                QStringLiteral("cannot play on the sound server: %1").arg(pulseError(m_context));
        closeStream(m_output);
        return false;
    }
    if (!wait)
        return true;
    pa_stream* output = m_output;
    const bool answered =
        waitFor(m_loop, [&] { return pa_stream_get_state(output) != PA_STREAM_CREATING; });
    if (!answered || pa_stream_get_state(m_output) != PA_STREAM_READY) {
        if (error)
            *error = answered ? QStringLiteral("cannot play on the sound server: %1")
                                    .arg(pulseError(m_context))
                              : QStringLiteral("the sound server does not answer");
        closeStream(m_output);
        m_reopenOutput.store(false);
        return false;
    }
    m_outputIndex.store(pa_stream_get_index(m_output));
    return true;
}

void PulseBackend::onOutputState(pa_stream* s, void* selfPtr)
{
    auto* self = static_cast<PulseBackend*>(selfPtr);
    // The server numbers the stream once it is ready; volume and moves go by that number.
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_READY)
        self->m_outputIndex.store(pa_stream_get_index(s));
    else if (state == PA_STREAM_FAILED)
        self->m_reopenOutput.store(true);  // poll() tries again
}

void PulseBackend::closeStream(pa_stream*& stream)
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

void PulseBackend::stop()
{
    if (!m_loop || m_stopped)
        return;
    m_stopped = true;
    {
        Lock lock(m_loop);
        for (auto& c : m_captures) {
            closeStream(c->stream);
            c->feed.flush();
        }
        m_captures.clear();
        closeStream(m_output);
        m_outputIndex.store(PA_INVALID_INDEX);
        if (m_timingTick) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
            api->time_free(m_timingTick);
            m_timingTick = nullptr;
        }
    }
    // No callback of either connection runs once stop() returns: the loops are halted, and a
    // change announced after this reaches nobody.
    if (m_controlLoop) {
        {
            Lock lock(m_controlLoop);
            if (m_control)
                pa_context_set_subscribe_callback(m_control, nullptr, nullptr);
        }
        pa_threaded_mainloop_stop(m_controlLoop);
    }
    pa_threaded_mainloop_stop(m_loop);
    m_callbacks.store(nullptr);
}

void PulseBackend::onTimingTick(pa_mainloop_api* api, pa_time_event* e, const struct timeval*,
                                void* selfPtr)
{
    auto* self = static_cast<PulseBackend*>(selfPtr);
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

void PulseBackend::onOutputTiming(pa_stream* s, void* selfPtr)  // real-time
{
    auto* self = static_cast<PulseBackend*>(selfPtr);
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

void PulseBackend::onWrite(pa_stream* s, size_t bytes, void* selfPtr)  // real-time
{
    auto* self = static_cast<PulseBackend*>(selfPtr);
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

bool PulseBackend::openRecord(Capture& capture, SoundError* error, bool wait)
{
    // A mono recording takes the input as it is, in its own channels, and makes it mono here as
    // their average: servers differ in how they mix channels down (PipeWire adds stereo at 0.707
    // each, PulseAudio averages), and a singer's take must have the same level on every desktop.
    const int wanted = capture.feed.sink().channels();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kEngineSampleRate,
                              static_cast<std::uint8_t>(wanted)};
    capture.stream = pa_stream_new(m_context, "Tunelarke recording", &spec, nullptr);
    if (!capture.stream) {
        setPulseError(error, m_context);
        return false;
    }
    pa_stream_set_read_callback(capture.stream, &PulseBackend::onRead, &capture);
    pa_stream_set_latency_update_callback(capture.stream, &PulseBackend::onRecordTiming, &capture);
    capture.feed.forgetSourceLatency();
    capture.reopen.store(false);
    capture.lastReadNanos.store(steadyNanos());
    if (!wait)
        pa_stream_set_state_callback(capture.stream, &PulseBackend::onRecordState, &capture);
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
        setPulseError(error, m_context);
        closeStream(capture.stream);
        return false;
    }
    if (!wait)
        return true;
    pa_stream* stream = capture.stream;
    if (!waitFor(m_loop, [&] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; })) {
        setSilentError(error);
        closeStream(capture.stream);
        return false;
    }
    if (pa_stream_get_state(capture.stream) != PA_STREAM_READY) {
        setPulseError(error, m_context);
        closeStream(capture.stream);
        return false;
    }
    // PipeWire connects a stream for an input that does not exist to the default input instead of
    // refusing it: a singer would be recorded from another microphone than the one chosen.
    const char* got = pa_stream_get_device_name(capture.stream);
    if (device && (!got || capture.source != got)) {
        setError(error, PA_ERR_NOENTITY, QString::fromUtf8(pa_strerror(PA_ERR_NOENTITY)));
        closeStream(capture.stream);
        return false;
    }
    return true;
}

void PulseBackend::onRecordState(pa_stream* s, void* capturePtr)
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

void PulseBackend::reopenStreams()
{
    const std::int64_t now = steadyNanos();
    if (now < m_nextReopenNanos)
        return;
    // Asked every tick of the engine's UI timer: the streams' loop lock, which the audio
    // callbacks run under, is taken only when a stream needs it. (Captures change only on this
    // thread, so looking at the list needs no lock.)
    const std::int64_t silentLimit = std::int64_t(kSilentServerMs) * 1000000;
    const auto silentFor = [&](const Capture& c) {
        return c.stream && now - c.lastReadNanos.load(std::memory_order_relaxed) > silentLimit;
    };
    if (!m_reopenOutput.load()
        && std::none_of(m_captures.begin(), m_captures.end(),
                        [&](const auto& c) { return c->reopen.load() || silentFor(*c); }))
        return;
    Lock lock(m_loop);
    bool any = false;
    if (m_reopenOutput.load()) {
        any = true;
        closeStream(m_output);
        m_outputIndex.store(PA_INVALID_INDEX);
        openOutput(nullptr, false);
    }
    for (auto& c : m_captures) {
        const bool silent = silentFor(*c) && pa_stream_get_state(c->stream) == PA_STREAM_READY;
        if (!c->reopen.load() && !silent)
            continue;
        any = true;
        closeStream(c->stream);
        c->feed.flush();
        openRecord(*c, nullptr, false);
    }
    if (any)
        m_nextReopenNanos = now + std::int64_t(kReconnectEveryMs) * 1000000;
}

bool PulseBackend::openCapture(const std::shared_ptr<CaptureStream>& stream, const QString& source,
                               SoundError* error)
{
    if (!m_context || !m_callbacks.load()) {
        setError(error, kErrNoServer, soundErrorText(kErrNoServer));
        return false;
    }
    auto capture = std::make_unique<Capture>(this, stream, source.toStdString());
    Lock lock(m_loop);
    if (m_contextState.load() != PA_CONTEXT_READY) {
        setError(error, kErrNoServer, soundErrorText(kErrNoServer));
        return false;
    }
    if (!openRecord(*capture, error, true))
        return false;
    m_captures.push_back(std::move(capture));
    return true;
}

bool PulseBackend::describeInput(const QString& source, InputDescription* out, SoundError* error)
{
    if (!m_control || m_controlState.load() != PA_CONTEXT_READY) {
        setError(error, kErrNoServer, soundErrorText(kErrNoServer));
        return false;
    }
    auto query = std::make_shared<SourceQuery>();
    const QByteArray name =
        source.isEmpty() ? QByteArrayLiteral("@DEFAULT_SOURCE@") : source.toUtf8();
    Lock lock(m_controlLoop);
    // The answer's callback holds its own reference to the query.
    auto* held = new std::shared_ptr<SourceQuery>(query);
    pa_operation* op = pa_context_get_source_info_by_name(m_control, name.constData(),
                                                          &PulseBackend::onOneSourceInfo, held);
    if (!op) {
        delete held;
        setPulseError(error, m_control);
        return false;
    }
    const bool answered = waitFor(m_controlLoop, [&] {
        return query->done || pa_operation_get_state(op) != PA_OPERATION_RUNNING
               || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_control));
    });
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);  // the callback will not run: its reference goes here
    if (!query->done && pa_operation_get_state(op) == PA_OPERATION_CANCELLED)
        delete held;
    pa_operation_unref(op);
    if (!answered) {
        setSilentError(error);
        return false;
    }
    if (!query->found) {
        // An input that does not exist ends the answer with an error and no entry.
        int number = pa_context_errno(m_control);
        if (number == PA_OK)
            number = PA_ERR_NOENTITY;
        setError(error, number, QString::fromUtf8(pa_strerror(number)));
        return false;
    }
    if (out)
        *out = query->description;
    return true;
}

void PulseBackend::onOneSourceInfo(pa_context*, const pa_source_info* info, int eol, void* heldPtr)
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

void PulseBackend::closeCapture(const std::shared_ptr<CaptureStream>& stream)
{
    if (!m_loop)
        return;
    Lock lock(m_loop);
    for (auto it = m_captures.begin(); it != m_captures.end(); ++it) {
        if ((*it)->feed.sinkPointer() != stream)
            continue;
        closeStream((*it)->stream);
        (*it)->feed.flush();  // no callback runs any more: the held sound goes on
        m_captures.erase(it);
        return;
    }
}

void PulseBackend::onRead(pa_stream* s, size_t, void* capturePtr)  // real-time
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
    const PulseBackend& self = *capture->self;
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

void PulseBackend::onRecordTiming(pa_stream* s, void* capturePtr)  // real-time
{
    auto* capture = static_cast<Capture*>(capturePtr);
    // An output's monitor hears the sound before the output's device plays it.
    if (const pa_timing_info* t = pa_stream_get_timing_info(s))
        capture->feed.reportSourceLatency(usecToFrames(t->source_usec)
                                          - usecToFrames(t->sink_usec));
}

// --- Health and reconnection ---

ServerHealth PulseBackend::poll()
{
    if (m_stopped || !m_loop)
        return ServerHealth::Fine;
    const bool lost = !PA_CONTEXT_IS_GOOD(pa_context_state_t(m_contextState.load()))
                      || !PA_CONTEXT_IS_GOOD(pa_context_state_t(m_controlState.load()));
    if (lost || m_reconnecting) {
        reconnect();
        return m_reconnecting ? ServerHealth::Gone : ServerHealth::Fine;
    }
    reopenStreams();
    const std::int64_t quiet = steadyNanos() - m_lastWriteNanos.load(std::memory_order_relaxed);
    if (quiet > std::int64_t(kSilentServerMs) * 1000000)
        return ServerHealth::NotAnswering;
    return ServerHealth::Fine;
}

void PulseBackend::reconnect()
{
    const std::int64_t now = steadyNanos();
    if (!m_reconnecting) {
        // The old connections are dead: let go of their streams and start new ones.
        m_reconnecting = true;
        {
            Lock lock(m_loop);
            closeStream(m_output);
            for (auto& c : m_captures)
                closeStream(c->stream);
            m_outputIndex.store(PA_INVALID_INDEX);
        }
        m_nextAttemptNanos = now;
    }
    const int a = m_contextState.load(), b = m_controlState.load();
    if (a == PA_CONTEXT_READY && b == PA_CONTEXT_READY) {
        // Connected again: the mix and every recording go on where they were.
        {
            Lock lock(m_loop);
            openOutput(nullptr, false);
            for (auto& c : m_captures) {
                // The engine clock stood still while the server was away: no hole to fill.
                c->feed.flush();
                openRecord(*c, nullptr, false);
            }
        }
        {
            Lock lock(m_controlLoop);
            subscribe();
        }
        m_reconnecting = false;
        return;
    }
    if (PA_CONTEXT_IS_GOOD(pa_context_state_t(a)) && PA_CONTEXT_IS_GOOD(pa_context_state_t(b))
        && a != PA_CONTEXT_UNCONNECTED)
        return;  // still connecting
    if (now < m_nextAttemptNanos)
        return;
    m_nextAttemptNanos = now + std::int64_t(kReconnectEveryMs) * 1000000;
    for (auto [loop, context, state, name] :
         {std::tuple{m_loop, &m_context, &m_contextState, "Tunelarke"},
          std::tuple{m_controlLoop, &m_control, &m_controlState, "Tunelarke devices"}}) {
        if (PA_CONTEXT_IS_GOOD(pa_context_state_t(state->load()))
            && state->load() != PA_CONTEXT_UNCONNECTED)
            continue;
        Lock lock(loop);
        if (*context) {
            pa_context_set_state_callback(*context, nullptr, nullptr);
            pa_context_set_subscribe_callback(*context, nullptr, nullptr);
            pa_context_disconnect(*context);
            pa_context_unref(*context);
        }
        *context = newContext(loop, name, state);
    }
}

// --- Devices ---

void PulseBackend::notify()
{
    if (AudioCallbacks* callbacks = m_callbacks.load())
        callbacks->notifyDevicesChanged();
}

void PulseBackend::requestDeviceLists()
{
    if (pa_operation* op =
            pa_context_get_server_info(m_control, &PulseDeviceCache::onServerInfo, &m_devices))
        pa_operation_unref(op);
    if (pa_operation* op =
            pa_context_get_sink_info_list(m_control, &PulseDeviceCache::onSinkInfo, &m_devices))
        pa_operation_unref(op);
    if (pa_operation* op =
            pa_context_get_source_info_list(m_control, &PulseDeviceCache::onSourceInfo, &m_devices))
        pa_operation_unref(op);
}

void PulseBackend::requestStreamInfo()
{
    const std::uint32_t index = m_outputIndex.load();
    if (index == PA_INVALID_INDEX)
        return;
    if (pa_operation* op = pa_context_get_sink_input_info(
            m_control, index, &PulseDeviceCache::onSinkInputInfo, &m_devices))
        pa_operation_unref(op);
}

void PulseBackend::onSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                                  void* selfPtr)
{
    auto* self = static_cast<PulseBackend*>(selfPtr);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
        // Only our own stream's volume matters here; its number is known once it is ready.
        if (self->m_outputIndex.load() == PA_INVALID_INDEX && self->m_output)
            return;
        if (index == self->m_outputIndex.load()
            && (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_REMOVE)
            self->requestStreamInfo();
        return;
    }
    self->requestDeviceLists();
}

bool PulseBackend::setDeviceVolume(bool isSink, const QString& name, double volume)
{
    PulseDeviceCache::Device d;
    if (!m_controlLoop || !m_devices.find(isSink, name, &d))
        return false;
    pa_cvolume cv;
    pa_cvolume_set(&cv, d.volume.channels ? d.volume.channels : 2,
                   pa_sw_volume_from_linear(std::max(0.0, volume)));
    const QByteArray n = name.toUtf8();
    Lock lock(m_controlLoop);
    pa_operation* op =
        isSink
            ? pa_context_set_sink_volume_by_name(m_control, n.constData(), &cv, nullptr, nullptr)
            : pa_context_set_source_volume_by_name(m_control, n.constData(), &cv, nullptr, nullptr);
    if (!op)
        return false;
    pa_operation_unref(op);
    return true;
}

bool PulseBackend::setDeviceMute(bool isSink, const QString& name, bool muted)
{
    if (!m_controlLoop || !m_devices.find(isSink, name, nullptr))
        return false;
    const QByteArray n = name.toUtf8();
    Lock lock(m_controlLoop);
    pa_operation* op =
        isSink
            ? pa_context_set_sink_mute_by_name(m_control, n.constData(), muted, nullptr, nullptr)
            : pa_context_set_source_mute_by_name(m_control, n.constData(), muted, nullptr, nullptr);
    if (!op)
        return false;
    pa_operation_unref(op);
    return true;
}

bool PulseBackend::setStreamVolume(double volume)
{
    const std::uint32_t index = m_outputIndex.load();
    if (!m_controlLoop || index == PA_INVALID_INDEX)
        return false;
    pa_cvolume cv;
    pa_cvolume_set(&cv, 2, pa_sw_volume_from_linear(std::max(0.0, volume)));
    Lock lock(m_controlLoop);
    pa_operation* op = pa_context_set_sink_input_volume(m_control, index, &cv, nullptr, nullptr);
    if (!op)
        return false;
    pa_operation_unref(op);
    return true;
}

bool PulseBackend::setStreamMute(bool muted)
{
    const std::uint32_t index = m_outputIndex.load();
    if (!m_controlLoop || index == PA_INVALID_INDEX)
        return false;
    Lock lock(m_controlLoop);
    pa_operation* op = pa_context_set_sink_input_mute(m_control, index, muted, nullptr, nullptr);
    if (!op)
        return false;
    pa_operation_unref(op);
    return true;
}

bool PulseBackend::moveOutput(const QString& sink)
{
    const std::uint32_t index = m_outputIndex.load();
    if (!m_controlLoop || index == PA_INVALID_INDEX)
        return false;
    std::string name = sink.toStdString();
    if (name.empty())
        name = m_devices.defaultSink();
    if (!m_devices.find(true, QString::fromStdString(name), nullptr))
        return false;
    Lock lock(m_controlLoop);
    pa_operation* op =
        pa_context_move_sink_input_by_name(m_control, index, name.c_str(), nullptr, nullptr);
    if (!op)
        return false;
    pa_operation_unref(op);
    return true;
}

QString PulseBackend::outputDevice()
{
    return m_devices.outputDevice();
}

double PulseBackend::streamVolume()
{
    return m_devices.streamVolume();
}

bool PulseBackend::streamMuted()
{
    return m_devices.streamMuted();
}

std::vector<AudioDeviceInfo> PulseBackend::devices()
{
    return m_devices.devices();
}

}  // namespace tunelarke
