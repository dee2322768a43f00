/*
 * Plays, records and controls devices through PulseAudio, whose threaded main loop runs the
 * callbacks on a thread of its own. connectToServer() has to succeed first, then start() opens the
 * playback stream, and only then can openCapture() add recordings. Sound flows from the engine in
 * onWrite() and to the capture streams in onRead(). Device lists and volumes are cached from the
 * server's answers and refreshed on its change events, so reading them costs no round trip. The
 * main loop's lock guards all of this: public methods take it, while callbacks already run with it
 * held.
 */
#include "PulseBackend.h"

#include "AudioEngine.h"
#include "CaptureStream.h"

#include <QByteArray>

#include <chrono>
#include <thread>

namespace tunelarke {

// The threaded main loop's lock, held for the length of a scope.
class PulseBackend::Lock {
public:
    // Not for use inside callbacks: PulseAudio forbids taking this lock on the loop's own thread,
    // which already holds it while dispatching.
    explicit Lock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
    // A copy would unlock a second time when it is destroyed.
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

namespace {

std::int64_t usecToFrames(pa_usec_t usec)  // real-time
{
    // Multiplied before dividing and rounded down: at 44100 Hz, 10000 µs are 441 frames and 5000
    // µs are 220.
    return static_cast<std::int64_t>(usec * AudioEngine::kSampleRate / PA_USEC_PER_SEC);
}

std::uint32_t msToBytes(int ms, int channels)
{
    // At 44100 Hz, 20 ms of stereo are 882 frames, times 2 channels and 4 bytes, so 7056 bytes.
    return static_cast<std::uint32_t>(AudioEngine::kSampleRate * ms / 1000 * channels * sizeof(float));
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
    // Read once, so that the number and the text describe the same error.
    const int number = pa_context_errno(context);
    setError(error, number, QString::fromUtf8(pa_strerror(number)));
}

// The answer to one question about an input, filled on the server's thread.
struct SourceQuery {
    pa_threaded_mainloop* loop = nullptr;
    // Set when the answer has ended, with or without an entry. found alone tells whether there was
    // one.
    bool done = false;
    bool found = false;
    InputDescription description;
};

}  // namespace

PulseBackend::PulseBackend() = default;

PulseBackend::~PulseBackend()
{
    // The streams go first, under the lock. The loop thread is then stopped with the lock
    // released, as PulseAudio requires, so the context can be dropped without a lock. The loop is
    // freed last because the context works through its API.
    stop();
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

bool PulseBackend::connectToServer(QString* error)
{
    // When a later step fails, the loop and context stay in place and the destructor releases
    // them.
    m_loop = pa_threaded_mainloop_new();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tunelarke");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "tunelarke");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "tunelarke");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Tunelarke", props);
    pa_proplist_free(props);
    // Besides state changes during connection, this callback wakes describeInput() when the server
    // goes away.
    pa_context_set_state_callback(m_context, &PulseBackend::onContextState, this);
    // No server name means the default one, and NOAUTOSPAWN makes a missing server an error
    // instead of having the library launch one.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (error)
            *error = QStringLiteral("no sound server: %1").arg(pulseError(m_context));
        return false;
    }
    // Up to here no other thread knows the context, so it was set up without the lock. From here
    // on every access needs it.
    pa_threaded_mainloop_start(m_loop);

    // A server that accepts the connection but never answers must not hang the program.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polled rather than waited for, because pa_threaded_mainloop_wait() has no time limit and the
    // five-second deadline must be kept.
    for (;;) {
        pa_context_state_t state;
        {
            Lock lock(m_loop);
            state = pa_context_get_state(m_context);
        }
        if (state == PA_CONTEXT_READY)
            break;
        // The states on the way to READY count as good; only a failed or terminated context ends
        // the attempt here.
        if (!PA_CONTEXT_IS_GOOD(state)) {
            if (error) {
                Lock lock(m_loop);
                *error = QStringLiteral("no sound server: %1").arg(pulseError(m_context));
            }
            return false;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            if (error)
                *error = QStringLiteral("the sound server does not answer");
            return false;
        }
        // The lock is free during the sleep, so the loop thread can carry the connection forward.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    Lock lock(m_loop);
    // Subscribed before the lists are requested, so a device that changes in between leads to an
    // event and a fresh request instead of being missed.
    pa_context_set_subscribe_callback(m_context, &PulseBackend::onSubscription, this);
    // SERVER events bring changes of the default devices, SINK_INPUT events changes to the volume
    // of the program's own stream.
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER
        | PA_SUBSCRIPTION_MASK_SINK_INPUT);
    // Dropping the reference does not cancel the operation; it runs on and reports through its
    // callback. The same holds for the other operations released at once below.
    if (pa_operation* op = pa_context_subscribe(m_context, mask, nullptr, nullptr))
        pa_operation_unref(op);
    // This only sends the questions. The answers arrive on the loop thread, so devices() may still
    // be empty when this method returns.
    requestDeviceLists();
    return true;
}

void PulseBackend::onContextState(pa_context*, void* self)
{
    // Wakes the threads sleeping in pa_threaded_mainloop_wait(), which then look at the state for
    // themselves.
    pa_threaded_mainloop_signal(static_cast<PulseBackend*>(self)->m_loop, 0);
}

void PulseBackend::onStreamState(pa_stream*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseBackend*>(self)->m_loop, 0);
}

bool PulseBackend::waitReady(pa_stream* stream)
{
    // The caller holds the lock. The wait releases it while asleep, so the loop thread can advance
    // the stream, and takes it again before returning. A wake-up may concern something else, so
    // the state is checked afresh each time.
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state))
            return false;
        pa_threaded_mainloop_wait(m_loop);
    }
}

bool PulseBackend::start(AudioEngine& engine, QString* error)
{
    if (!m_context) {
        if (error)
            *error = QStringLiteral("not connected to a sound server");
        return false;
    }
    Lock lock(m_loop);
    // Set before the stream is connected: onWrite() uses the engine unchecked and can run as soon
    // as waitReady() lets go of the lock.
    m_engine = &engine;
    // Interleaved stereo floats, the layout on which the frame size in onWrite() and the byte
    // counts below are based.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, AudioEngine::kSampleRate, 2};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    m_output = pa_stream_new(m_context, "Tunelarke", &spec, &map);
    if (!m_output) {
        if (error)
            *error = QStringLiteral("cannot create the playback stream: %1").arg(pulseError(m_context));
        return false;
    }
    pa_stream_set_state_callback(m_output, &PulseBackend::onStreamState, this);
    pa_stream_set_write_callback(m_output, &PulseBackend::onWrite, this);

    // Without a latency of our own the server buffers about two seconds, and the lyrics would run
    // that far ahead of the music.
    pa_buffer_attr attr;
    // The value -1 leaves a field to the server's default.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // The target fill of the buffer, which sets how far sound is queued ahead; minreq sets the
    // smallest amount the server asks for at a time.
    attr.tlength = msToBytes(kPlaybackLatencyMs, 2);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = msToBytes(kPlaybackRequestMs, 2);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // ADJUST_LATENCY makes the target cover the whole path including the device. The two timing
    // flags keep pa_stream_get_latency() current between the server's reports, which onWrite()
    // relies on.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    // waitReady() runs only when the connection request was accepted.
    if (pa_stream_connect_playback(m_output, nullptr, &attr, flags, nullptr, nullptr) < 0
        || !waitReady(m_output)) {
        if (error)
            *error = QStringLiteral("cannot play on the sound server: %1").arg(pulseError(m_context));
        // Closed after the message is built, since the cleanup may change the context's error.
        closeOutput();
        return false;
    }
    // Fetches the stream's first volume and mute; later changes come through onSubscription().
    if (pa_operation* op = pa_context_get_sink_input_info(m_context, pa_stream_get_index(m_output),
                                                          &PulseBackend::onSinkInputInfo, this))
        pa_operation_unref(op);
    return true;
}

void PulseBackend::closeOutput()
{
    if (!m_output)
        return;
    // The caller holds the lock. Callbacks are detached first so that disconnecting cannot call
    // back into this object.
    pa_stream_set_write_callback(m_output, nullptr, nullptr);
    pa_stream_set_state_callback(m_output, nullptr, nullptr);
    pa_stream_disconnect(m_output);
    pa_stream_unref(m_output);
    // A null m_output makes the stream volume, mute and move methods return false, and lets a
    // second close do nothing.
    m_output = nullptr;
}

void PulseBackend::stop()
{
    if (!m_loop)
        return;
    Lock lock(m_loop);
    for (auto& c : m_captures) {
        pa_stream_set_read_callback(c->stream, nullptr, nullptr);
        pa_stream_set_state_callback(c->stream, nullptr, nullptr);
        pa_stream_disconnect(c->stream);
        pa_stream_unref(c->stream);
    }
    // The Capture objects are what onRead() receives as its argument, so they are destroyed only
    // after every read callback has been removed.
    m_captures.clear();
    closeOutput();
}

void PulseBackend::onWrite(pa_stream* s, size_t bytes, void* selfPtr)  // real-time
{
    auto* self = static_cast<PulseBackend*>(selfPtr);
    constexpr std::size_t frameBytes = 2 * sizeof(float);
    // The server may hand out a smaller buffer than requested, so the request is met piece by
    // piece. A remainder shorter than one frame is left unwritten.
    while (bytes >= frameBytes) {
        void* data = nullptr;
        // Holds the wanted size going in and the size of the buffer granted coming out.
        size_t n = bytes;
        if (pa_stream_begin_write(s, &data, &n) < 0 || !data || n < frameBytes)
            return;
        const std::size_t frames = n / frameBytes;
        // What is already queued before this block; the block's own frames come after it.
        pa_usec_t queued = 0;
        int negative = 0;
        std::int64_t latency = 0;
        // Without a usable timing report the queue counts as empty, and only the block's own
        // frames are passed on.
        if (pa_stream_get_latency(s, &queued, &negative) == 0 && !negative)
            latency = usecToFrames(queued);
        // With 10 ms queued (441 frames) and a block of 441 frames, the engine is told 882.
        self->m_engine->process(static_cast<float*>(data), frames,
                                latency + static_cast<std::int64_t>(frames));
        // The buffer came from pa_stream_begin_write(), so the server library takes it back and no
        // free function is given.
        pa_stream_write(s, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= frames * frameBytes;
    }
}

bool PulseBackend::openCapture(const std::shared_ptr<CaptureStream>& stream, const QString& source,
                               SoundError* error)
{
    // The engine is needed as well as the connection, because onRead() dates the sound by it;
    // recording therefore works only after start() has set it.
    if (!m_context || !m_engine) {
        setError(error, kErrNoServer, soundErrorText(kErrNoServer));
        return false;
    }
    Lock lock(m_loop);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, AudioEngine::kSampleRate,
                              static_cast<std::uint8_t>(stream->channels())};
    // Allocated on its own because its address is given to onRead(): growth of m_captures moves
    // the owning pointers but not the object.
    auto capture = std::make_unique<Capture>();
    capture->self = this;
    capture->sink = stream;
    capture->stream = pa_stream_new(m_context, "Tunelarke recording", &spec, nullptr);
    if (!capture->stream) {
        setPulseError(error, m_context);
        return false;
    }
    pa_stream_set_state_callback(capture->stream, &PulseBackend::onStreamState, this);
    pa_stream_set_read_callback(capture->stream, &PulseBackend::onRead, capture.get());
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // The server delivers in pieces of about this size; a larger one means fewer callbacks but
    // older sound.
    attr.fragsize = msToBytes(kCaptureFragmentMs, stream->channels());
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    // Keeps the UTF-8 name alive for the connect call. An empty source passes null instead, which
    // selects the server's default.
    const QByteArray device = source.toUtf8();
    if (pa_stream_connect_record(capture->stream, source.isEmpty() ? nullptr : device.constData(),
                                 &attr, flags) < 0
        || !waitReady(capture->stream)) {
        // Taken before the cleanup, whose calls may replace the context's error.
        setPulseError(error, m_context);
        pa_stream_set_read_callback(capture->stream, nullptr, nullptr);
        pa_stream_set_state_callback(capture->stream, nullptr, nullptr);
        pa_stream_disconnect(capture->stream);
        pa_stream_unref(capture->stream);
        return false;
    }
    // onRead() can already have run during waitReady(), before this entry is in the list, so it
    // has to work from its Capture alone.
    m_captures.push_back(std::move(capture));
    return true;
}

bool PulseBackend::describeInput(const QString& source, InputDescription* out, SoundError* error)
{
    if (!m_context) {
        setError(error, kErrNoServer, soundErrorText(kErrNoServer));
        return false;
    }
    // Turns the asynchronous question into a blocking call. It must not be made from a callback,
    // since the answer needs the loop thread.
    Lock lock(m_loop);
    // Lives on this stack frame, so the method stays until the operation has ended or the
    // connection is lost.
    SourceQuery query;
    query.loop = m_loop;
    // The server itself resolves this special name to its current default input.
    const QByteArray name = source.isEmpty() ? QByteArrayLiteral("@DEFAULT_SOURCE@") : source.toUtf8();
    pa_operation* op = pa_context_get_source_info_by_name(m_context, name.constData(),
                                                          &PulseBackend::onOneSourceInfo, &query);
    if (!op) {
        setPulseError(error, m_context);
        return false;
    }
    // The context's state callback wakes this too, so a server that goes away ends the wait.
    while (!query.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING
           && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        pa_threaded_mainloop_wait(m_loop);
    pa_operation_unref(op);
    if (!query.found) {
        // An input that does not exist ends the answer with an error and no entry.
        int number = pa_context_errno(m_context);
        // Ensures that a failure always carries a non-zero number, even when the context recorded
        // no error.
        if (number == PA_OK)
            number = PA_ERR_NOENTITY;
        setError(error, number, QString::fromUtf8(pa_strerror(number)));
        return false;
    }
    if (out)
        *out = query.description;
    return true;
}

void PulseBackend::onOneSourceInfo(pa_context*, const pa_source_info* info, int eol, void* queryPtr)
{
    auto* query = static_cast<SourceQuery*>(queryPtr);
    // The server library calls once for each entry with eol 0, then once more without an entry at
    // the end or on an error. Only that last call sets done and wakes the waiting thread.
    if (info && eol == 0) {
        query->found = true;
        query->description.name = QString::fromUtf8(info->name ? info->name : "");
        // An input without a description is shown under its name.
        query->description.description =
            info->description ? QString::fromUtf8(info->description) : query->description.name;
        query->description.channels = info->sample_spec.channels;
        return;
    }
    query->done = true;
    pa_threaded_mainloop_signal(query->loop, 0);
}

void PulseBackend::closeCapture(const std::shared_ptr<CaptureStream>& stream)
{
    if (!m_loop)
        return;
    Lock lock(m_loop);
    for (auto it = m_captures.begin(); it != m_captures.end(); ++it) {
        if ((*it)->sink != stream)
            continue;
        // With the lock held no callback is running, so once this is cleared nothing more is
        // pushed into the stream.
        pa_stream_set_read_callback((*it)->stream, nullptr, nullptr);
        pa_stream_set_state_callback((*it)->stream, nullptr, nullptr);
        pa_stream_disconnect((*it)->stream);
        pa_stream_unref((*it)->stream);
        m_captures.erase(it);
        // The iterator is no longer valid after the erase, so the search ends with the first
        // match.
        return;
    }
}

void PulseBackend::onRead(pa_stream* s, size_t, void* capturePtr)  // real-time
{
    auto* capture = static_cast<Capture*>(capturePtr);
    // The oldest unread frame reached the microphone `latency` ago; the listener was then hearing
    // the engine frame heard now minus that.
    // The server's figure is missing until its first timing report, and stale at times; what
    // waits unread in the stream is at least that old, whatever it says.
    const auto channels = static_cast<std::size_t>(capture->sink->channels());
    // The library reports an error as the largest size_t value, which counts as nothing waiting.
    const std::size_t readable = pa_stream_readable_size(s);
    const auto waiting = static_cast<std::int64_t>(
        readable == static_cast<std::size_t>(-1) ? 0 : readable / (sizeof(float) * channels));
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(s, &latency, &negative) != 0 || negative)
        latency = 0;
    // If the server claims 5 ms (220 frames) while 441 frames lie unread, 441 is used, which
    // setLatencyMs() receives as 10 ms.
    const std::int64_t latencyFrames = std::max(usecToFrames(latency), waiting);
    capture->sink->setLatencyMs(latencyFrames * 1000.0 / AudioEngine::kSampleRate);
    // With engine frame 10000 heard now and a latency of 441, the first sample is dated 9559; a
    // first piece of 441 frames puts the next one at 10000.
    std::int64_t stamp = capture->self->m_engine->heardFrameNow() - latencyFrames;
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes means the buffer is empty. A hole has a size but no data, and is passed on as
        // silence so that later sound keeps its place in time.
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
            return;
        const std::size_t frames = bytes / (sizeof(float) * channels);
        if (data)
            capture->sink->pushCaptured(static_cast<const float*>(data), frames, stamp);
        else
            capture->sink->pushSilence(frames, stamp);  // a hole: sound was lost
        // Each piece must be dropped before the next can be peeked at, holes included. The data is
        // valid only until then, so it is pushed first.
        pa_stream_drop(s);
        stamp += static_cast<std::int64_t>(frames);
    }
}

// --- Devices ---

void PulseBackend::requestDeviceLists()
{
    // Runs with the lock held, from connectToServer() or on the loop thread. The three answers
    // come separately and each notifies the engine, so the default names and the lists can
    // disagree for a moment.
    if (pa_operation* op = pa_context_get_server_info(m_context, &PulseBackend::onServerInfo, this))
        pa_operation_unref(op);
    if (pa_operation* op = pa_context_get_sink_info_list(m_context, &PulseBackend::onSinkInfo, this))
        pa_operation_unref(op);
    if (pa_operation* op = pa_context_get_source_info_list(m_context, &PulseBackend::onSourceInfo, this))
        pa_operation_unref(op);
}

void PulseBackend::onSubscription(pa_context* c, pa_subscription_event_type_t type, uint32_t index,
                                  void* selfPtr)
{
    auto* self = static_cast<PulseBackend*>(selfPtr);
    // The event type packs what changed and how it changed into one number; the masks separate the
    // two.
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
        // Only our own stream's volume matters here.
        if (self->m_output && index == pa_stream_get_index(self->m_output)
            && (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_REMOVE)
            if (pa_operation* op = pa_context_get_sink_input_info(c, index, &PulseBackend::onSinkInputInfo, self))
                pa_operation_unref(op);
        // Streams of other programs end here too, so their volume changes do not cause the device
        // lists to be fetched again.
        return;
    }
    // Whatever changed among the devices or defaults, everything is asked for anew rather than
    // patched by index.
    self->requestDeviceLists();
}

void PulseBackend::onServerInfo(pa_context*, const pa_server_info* info, void* selfPtr)
{
    auto* self = static_cast<PulseBackend*>(selfPtr);
    if (!info)
        return;
    // A missing name becomes an empty string, because std::string cannot be built from a null
    // pointer.
    self->m_defaultSink = info->default_sink_name ? info->default_sink_name : "";
    self->m_defaultSource = info->default_source_name ? info->default_source_name : "";
    if (self->m_engine)
        self->m_engine->notifyDevicesChanged();
}

namespace {

// The fields that outputs and inputs share.
template <typename Info>
void describe(const Info* info, std::string& name, std::string& description, std::string& port)
{
    name = info->name ? info->name : "";
    description = info->description ? info->description : name;
    // Devices may have no ports at all, and then the port stays empty.
    port = info->active_port && info->active_port->name ? info->active_port->name : "";
}

}  // namespace

void PulseBackend::listed(std::vector<Device>& list, std::vector<Device>& fresh)
{
    // The list is complete: it replaces the last one at once, so a reader never sees half of it.
    list.swap(fresh);
    // After the swap this holds the previous list, which must not mix with the entries of the next
    // answer.
    fresh.clear();
    if (m_engine)
        m_engine->notifyDevicesChanged();
}

void PulseBackend::onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* selfPtr)
{
    auto* self = static_cast<PulseBackend*>(selfPtr);
    // Tested before info is touched, since the closing call carries no entry.
    if (eol) {
        self->listed(self->m_sinks, self->m_newSinks);
        return;
    }
    Device d;
    describe(info, d.name, d.description, d.activePort);
    d.volume = info->volume;
    d.muted = info->mute != 0;
    self->m_newSinks.push_back(std::move(d));
}

void PulseBackend::onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* selfPtr)
{
    auto* self = static_cast<PulseBackend*>(selfPtr);
    if (eol) {
        self->listed(self->m_sources, self->m_newSources);
        return;
    }
    Device d;
    describe(info, d.name, d.description, d.activePort);
    // A monitor source records what an output plays and names that output here; a real input has
    // the invalid index.
    d.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    d.volume = info->volume;
    d.muted = info->mute != 0;
    self->m_newSources.push_back(std::move(d));
}

void PulseBackend::onSinkInputInfo(pa_context*, const pa_sink_input_info* info, int eol,
                                   void* selfPtr)
{
    auto* self = static_cast<PulseBackend*>(selfPtr);
    if (eol || !info)
        return;
    // Both requests that lead here ask for the program's own stream by index, so no check of whose
    // stream it is follows.
    self->m_streamVolume = info->volume;
    self->m_streamMuted = info->mute != 0;
    self->m_streamInfoKnown = true;
    if (self->m_engine)
        self->m_engine->notifyDevicesChanged();
}

std::vector<AudioDeviceInfo> PulseBackend::devices()
{
    std::vector<AudioDeviceInfo> out;
    if (!m_loop)
        return out;
    // Copies the cached state under the lock, so the caller gets a snapshot that later server
    // answers cannot alter.
    Lock lock(m_loop);
    const auto add = [&](const Device& d, bool isSink, const std::string& defaultName) {
        AudioDeviceInfo info;
        info.isSink = isSink;
        info.name = QString::fromStdString(d.name);
        info.description = QString::fromStdString(d.description);
        info.isMonitor = d.isMonitor;
        info.isDefault = d.name == defaultName;
        info.activePort = QString::fromStdString(d.activePort);
        // Averaged in the server's volume units, then turned into an amplitude, which is the cube
        // of the share: channels at 100 % and 50 % average 75 %, giving about 0.42.
        info.volume = pa_sw_volume_to_linear(pa_cvolume_avg(&d.volume));
        info.muted = d.muted;
        out.push_back(std::move(info));
    };
    for (const Device& d : m_sinks)
        add(d, true, m_defaultSink);
    for (const Device& d : m_sources)
        add(d, false, m_defaultSource);
    return out;
}

const PulseBackend::Device* PulseBackend::findDevice(bool isSink, const QString& name) const
{
    // The caller holds the lock and keeps it while using the result: the next complete list
    // replaces the vector that the pointer leads into.
    const std::string wanted = name.toStdString();
    for (const Device& d : isSink ? m_sinks : m_sources)
        if (d.name == wanted)
            return &d;
    return nullptr;
}

bool PulseBackend::setDeviceVolume(bool isSink, const QString& name, double volume)
{
    if (!m_loop)
        return false;
    Lock lock(m_loop);
    const Device* d = findDevice(isSink, name);
    if (!d)
        return false;
    pa_cvolume cv;
    // Uses the device's own channel count, or 2 when it is zero, and gives all channels the same
    // level, so a balance between them is lost. An amplitude of 0.125 is sent as 50 %.
    pa_cvolume_set(&cv, d->volume.channels ? d->volume.channels : 2,
                   pa_sw_volume_from_linear(std::max(0.0, volume)));
    const QByteArray n = name.toUtf8();
    pa_operation* op = isSink
        ? pa_context_set_sink_volume_by_name(m_context, n.constData(), &cv, nullptr, nullptr)
        : pa_context_set_source_volume_by_name(m_context, n.constData(), &cv, nullptr, nullptr);
    if (!op)
        return false;
    pa_operation_unref(op);
    // True means that the request was sent, not that it was carried out. The cached volume changes
    // only when the server reports back.
    return true;
}

bool PulseBackend::setDeviceMute(bool isSink, const QString& name, bool muted)
{
    if (!m_loop)
        return false;
    Lock lock(m_loop);
    // An unknown name is turned away here, without a request to the server.
    if (!findDevice(isSink, name))
        return false;
    const QByteArray n = name.toUtf8();
    pa_operation* op = isSink
        ? pa_context_set_sink_mute_by_name(m_context, n.constData(), muted, nullptr, nullptr)
        : pa_context_set_source_mute_by_name(m_context, n.constData(), muted, nullptr, nullptr);
    if (!op)
        return false;
    pa_operation_unref(op);
    return true;
}

bool PulseBackend::setStreamVolume(double volume)
{
    if (!m_loop)
        return false;
    Lock lock(m_loop);
    if (!m_output)
        return false;
    pa_cvolume cv;
    // Two channels, as start() opens the stream in stereo.
    pa_cvolume_set(&cv, 2, pa_sw_volume_from_linear(std::max(0.0, volume)));
    pa_operation* op = pa_context_set_sink_input_volume(m_context, pa_stream_get_index(m_output),
                                                        &cv, nullptr, nullptr);
    if (!op)
        return false;
    pa_operation_unref(op);
    return true;
}

bool PulseBackend::setStreamMute(bool muted)
{
    if (!m_loop)
        return false;
    Lock lock(m_loop);
    if (!m_output)
        return false;
    pa_operation* op = pa_context_set_sink_input_mute(m_context, pa_stream_get_index(m_output),
                                                      muted, nullptr, nullptr);
    if (!op)
        return false;
    pa_operation_unref(op);
    return true;
}

bool PulseBackend::moveOutput(const QString& sink)
{
    if (!m_loop)
        return false;
    Lock lock(m_loop);
    if (!m_output)
        return false;
    // An empty name means the default output as last reported. If none is known yet the name stays
    // empty, the lookup finds nothing and the result is false.
    const std::string name = sink.isEmpty() ? m_defaultSink : sink.toStdString();
    if (!findDevice(true, QString::fromStdString(name)))
        return false;
    pa_operation* op = pa_context_move_sink_input_by_name(m_context, pa_stream_get_index(m_output),
                                                          name.c_str(), nullptr, nullptr);
    if (!op)
        return false;
    pa_operation_unref(op);
    return true;
}

double PulseBackend::streamVolume()
{
    if (!m_loop)
        return 1.0;
    Lock lock(m_loop);
    // Full volume is assumed until the server's first report on the stream, since m_streamVolume
    // holds nothing usable before that.
    return m_streamInfoKnown ? pa_sw_volume_to_linear(pa_cvolume_avg(&m_streamVolume)) : 1.0;
}

bool PulseBackend::streamMuted()
{
    if (!m_loop)
        return false;
    Lock lock(m_loop);
    // The state last reported by the server, so a mute just requested shows only after its answer.
    return m_streamMuted;
}

}  // namespace tunelarke
