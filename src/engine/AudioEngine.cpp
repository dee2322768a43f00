// The engine: its table of sources and the mix, its clock and latency, captures and events.
#include "AudioEngine.h"

#include "RealtimeThread.h"
#include "SteadyClock.h"
#include "engine/fx/DenormalGuard.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QStringList>

namespace tunelarke
{

namespace
{

// Mixes stereo sources on the backend's audio thread and keeps a clock of the frames made and the
// frames heard. The UI thread fills a slot and publishes it through an atomic pointer; render()
// walks the slots in chunks, limits the mix and copies it to the output taps. To take a source or
// tap away, its pointer is cleared first, a running callback is waited for, and only then is the
// object released. News travels back as atomic flags, which a UI timer turns into callbacks and
// signals. Ids are the table index plus one, so 0 stands for failure.
void targetGains(float gain, float balance, float& left, float& right)  // real-time
{
    balance = std::clamp(balance, -1.0f, 1.0f);
    // Balance only lowers the opposite side and never raises the near one. Gain 0.8 with balance
    // 0.5 gives left 0.4 and right 0.8; balance 0 leaves both at 0.8.
    left = gain * (balance > 0.0f ? 1.0f - balance : 1.0f);
    right = gain * (balance < 0.0f ? 1.0f + balance : 1.0f);
}

}  // namespace

AudioEngine::AudioEngine(std::unique_ptr<AudioBackend> backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend))
{
    // Callbacks may begin during this call, so it stands in the body, where all members are
    // already built. When it fails, the reason stays in m_startError, which openCapture() consults
    // later.
    m_running = m_backend->start(static_cast<AudioCallbacks&>(*this), &m_startError);
    m_poll.setTimerType(Qt::PreciseTimer);
    // Events signalled on the audio thread wait for this tick, so a handler runs up to about 50 ms
    // late, or later when the UI thread is busy.
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &AudioEngine::pollUiSide);
    m_poll.start();
}

AudioEngine::~AudioEngine()
{
    m_poll.stop();
    // Once the backend has stopped, no callback touches the sources any more, and those that
    // only the engine holds go with it (a player the engine alone kept, with its own hold).
    m_backend->stop();
    // Sources held by the engine alone are released before whatIsLeft() looks, because their
    // destructors may detach clients that would otherwise be reported as left over.
    for (Slot& s : m_slots) {
        s.source.store(nullptr);
        if (s.owner.use_count() == 1)
            s.owner.reset();
    }
    const QString left = whatIsLeft();
    if (!left.isEmpty()) {
#ifdef TUNELARKE_CHECK_LIFETIMES
        std::fprintf(stderr, "AudioEngine destroyed while still in use: %s\n", qPrintable(left));
        std::fflush(stderr);
        std::abort();
#else
        qCritical("AudioEngine destroyed while still in use: %s", qPrintable(left));
#endif
    }
    // Reached only when the check above did not abort: the engine gives up its share of sources
    // that others still hold, and those holders keep them alive.
    for (Slot& s : m_slots)
        s.owner.reset();
}

EngineClient::EngineClient(AudioEngine& engine, const char* who) : m_engine(engine), m_who(who)
{
    m_engine.attachClient(m_who);
}

EngineClient::~EngineClient()
{
    m_engine.detachClient(m_who);
}

void AudioEngine::detachClient(const char* who)
{
    // Compares the pointers, not the letters, so a client must detach with the same pointer it
    // attached with. One entry is removed per call; two clients under one name need two detaches.
    const auto it = std::find(m_clients.begin(), m_clients.end(), who);
    if (it != m_clients.end())
        m_clients.erase(it);
}

QString AudioEngine::whatIsLeft() const
{
    QStringList parts;
    QStringList sources;
    // A source that only the engine holds goes with it; one that something else still holds
    // belongs to an object that will come back to the engine to remove it.
    for (int i = 0; i < kMaxSources; ++i)
        if (m_slots[i].owner && m_slots[i].owner.use_count() > 1)
            sources << QString::number(i + 1);
    if (!sources.isEmpty())
        parts << QStringLiteral("%1 source(s) still held elsewhere (ids %2)")
                     .arg(sources.size())
                     .arg(sources.join(QStringLiteral(", ")));
    // Likewise a capture stream: the backend holds each open one; another holder will close it.
    const auto heldCaptures = std::count_if(m_openCaptures.begin(), m_openCaptures.end(),
                                            [](const auto& w) { return w.use_count() > 1; });
    if (heldCaptures > 0)
        parts << QStringLiteral("%1 capture stream(s) still open").arg(heldCaptures);
    if (!m_clients.empty()) {
        QStringList names;
        for (const char* who : m_clients)
            names << QString::fromLatin1(who);
        parts << QStringLiteral("still held by %1").arg(names.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral("; "));
}

// --- Sources ---

AudioEngine::Slot* AudioEngine::slot(SourceId id)
{
    // Validity rests on the owner pointer, which belongs to the UI thread, so this lookup is not
    // for the audio thread. An id can name a different source after its slot has been freed and
    // filled again.
    if (id < 1 || id > kMaxSources || !m_slots[id - 1].owner)
        return nullptr;
    return &m_slots[id - 1];
}

const AudioEngine::Slot* AudioEngine::slot(SourceId id) const
{
    return const_cast<AudioEngine*>(this)->slot(id);
}

AudioEngine::SourceId AudioEngine::addSource(std::shared_ptr<AudioSource> source,
                                             const SourceOptions& options)
{
    if (!source)
        return 0;
    // Takes the first slot without an owner. A finished source keeps its slot until
    // removeSource(), so finished sources that are never removed use up the table and the call
    // then returns 0.
    for (int i = 0; i < kMaxSources; ++i) {
        Slot& s = m_slots[i];
        if (s.owner)
            continue;
        s.owner = std::move(source);
        s.gain.store(options.gain);
        s.balance.store(options.balance);
        s.startFrame.store(options.startFrame);
        s.stopFrame.store(options.stopFrame);
        s.rendered.store(0);
        // -1 means nothing rendered yet, since 0 is a real engine frame.
        s.firstFrame.store(-1);
        s.finished.store(false);
        s.finishedEvent.store(options.finishedEvent);
        s.faulted.store(false);
        s.faultTold.store(false);
        s.fullScaleRun = 0;
        s.fresh = true;  // read by the audio thread only after the release store below
        // Publishing comes last: the release store, paired with the load in mixChunk(), guarantees
        // that the audio thread sees every field above once it sees the pointer.
        s.source.store(s.owner.get(), std::memory_order_release);
        return i + 1;
    }
    return 0;
}

void AudioEngine::removeSource(SourceId id)
{
    Slot* s = slot(id);
    if (!s)
        return;
    // Sequentially consistent, like the sequence counter and the load in mixChunk(): either the
    // callback already finds null, or waitForCallback() sees that callback running. With weaker
    // ordering both could miss each other and the source be freed while it renders.
    s->source.store(nullptr, std::memory_order_seq_cst);
    waitForCallback();
    s->owner.reset();
}

void AudioEngine::waitForCallback() const
{
    const std::uint64_t seq = m_callbackSeq.load(std::memory_order_seq_cst);
    if (seq % 2 == 0)
        return;  // no callback running: nobody holds an old pointer
    // Waits for any change, not for an even number. If 7 was read, both 8 and 9 will do: 9 is a
    // later callback, which began after the pointer was cleared and cannot have picked it up.
    // Waiting for an even value could miss the short gaps between callbacks.
    while (m_callbackSeq.load(std::memory_order_seq_cst) == seq)
        std::this_thread::yield();
}

void AudioEngine::setGain(SourceId id, float gain)
{
    if (Slot* s = slot(id))
        s->gain.store(std::max(0.0f, gain), std::memory_order_relaxed);
}

void AudioEngine::setBalance(SourceId id, float balance)
{
    if (Slot* s = slot(id))
        s->balance.store(std::clamp(balance, -1.0f, 1.0f), std::memory_order_relaxed);
}

void AudioEngine::setStartFrame(SourceId id, std::int64_t frame)
{
    if (Slot* s = slot(id))
        s->startFrame.store(frame, std::memory_order_release);
}

void AudioEngine::setStopFrame(SourceId id, std::int64_t frame)
{
    if (Slot* s = slot(id))
        s->stopFrame.store(frame, std::memory_order_release);
}

bool AudioEngine::isFinished(SourceId id) const
{
    const Slot* s = slot(id);
    // An unknown or removed id counts as finished, so a caller waiting for the end does not wait
    // forever.
    return !s || s->finished.load(std::memory_order_acquire);
}

std::int64_t AudioEngine::framesRendered(SourceId id) const
{
    const Slot* s = slot(id);
    return s ? s->rendered.load(std::memory_order_acquire) : 0;
}

int AudioEngine::sourceCount() const
{
    return int(std::count_if(m_slots.begin(), m_slots.end(),
                             [](const Slot& s) { return s.owner != nullptr; }));
}

int AudioEngine::eventCount() const
{
    return int(std::count_if(m_events.begin(), m_events.end(),
                             [](const Event& e) { return e.used.load(); }));
}

std::int64_t AudioEngine::firstFrameRendered(SourceId id) const
{
    const Slot* s = slot(id);
    return s ? s->firstFrame.load(std::memory_order_acquire) : -1;
}

int AudioEngine::addOfflineFeed(std::function<void(std::size_t)> feed)
{
    // Ids count upwards and are not tied to a position, so removing one feed leaves the ids of the
    // others valid.
    m_offlineFeeds.emplace_back(++m_lastOfflineFeed, std::move(feed));
    return m_lastOfflineFeed;
}

void AudioEngine::removeOfflineFeed(int id)
{
    std::erase_if(m_offlineFeeds, [id](const auto& f) { return f.first == id; });
}

void AudioEngine::beforeOfflineBlock(std::size_t frames)
{
    for (const auto& [id, feed] : m_offlineFeeds)
        feed(frames);
}

std::int64_t AudioEngine::heardPosition(SourceId id) const
{
    // Any thread: only the slot's atomics are read, never the UI thread's owner pointer.
    if (id < 1 || id > kMaxSources)
        return 0;
    const Slot* s = &m_slots[id - 1];
    if (!s->source.load(std::memory_order_acquire))
        return 0;
    const std::int64_t rendered = s->rendered.load(std::memory_order_acquire);
    // The mix's whole backlog is taken off the source's own count. With 44100 frames rendered, the
    // engine at 100000 and the listener at 97795, 2205 are still to come and the answer is 41895.
    // The lower bound covers a source whose first frames are not heard yet.
    const std::int64_t notYetHeard = engineFrame() - heardFrame();
    return std::max<std::int64_t>(0, rendered - notYetHeard);
}

// --- Clock ---

std::int64_t AudioEngine::heardFrame() const
{
    std::int64_t end, latency, nanos;
    std::uint32_t before, after;
    // Reads the three timing values as one set without a lock. render() makes the counter odd
    // before writing and even after, so an odd or changed counter means the values may be from
    // different blocks and are read again.
    do {
        before = m_timingSeq.load(std::memory_order_acquire);
        end = m_timingEnd.load(std::memory_order_acquire);
        latency = m_timingLatency.load(std::memory_order_acquire);
        nanos = m_timingNanos.load(std::memory_order_acquire);
        after = m_timingSeq.load(std::memory_order_acquire);
    } while (before != after || (before & 1u));
    // No block has been timed yet, so there is nothing to count from.
    if (nanos == 0)
        return 0;
    // Since the last block was written the listener has heard on at the sample rate.
    const std::int64_t elapsed = (steadyNanos() - nanos) * kSampleRate / 1000000000;
    const std::int64_t heard = end - latency + std::max<std::int64_t>(0, elapsed);
    // Capped at the last rendered frame: when the server stops asking for sound, time goes on but
    // the position must not pass what was made. With end 48000, latency 4410 and 441 frames
    // elapsed, the answer is 44031.
    return std::clamp<std::int64_t>(heard, 0, end);
}

double AudioEngine::outputLatencyMs() const
{
    return m_timingLatency.load(std::memory_order_relaxed) * 1000.0 / kSampleRate;
}

// --- Mixing (audio thread) ---

void AudioEngine::render(float* out, std::size_t frames, std::int64_t latencyFrames)  // real-time
{
    const realtime::AudioThreadScope audioThread;
    // Marks a callback as running until leaveCallback(). All use of source and tap pointers must
    // stay between the two, or waitForCallback() could return while one is in use.
    enterCallback();
    DenormalGuard guard;
    std::int64_t frame = m_engineFrame.load(std::memory_order_relaxed);
    // The backend may ask for any number of frames, while the scratch buffers serve at most
    // kMaxBlock at a time. The frame number moves on with each chunk, so start and stop frames
    // stay exact across the splits.
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(kMaxBlock, frames - done);
        mixChunk(out + done * kChannels, n, frame);
        tapChunk(out + done * kChannels, n, frame);
        frame += static_cast<std::int64_t>(n);
        done += n;
    }
    m_engineFrame.store(frame, std::memory_order_release);

    // The counter is odd from here to the second increment, which makes heardFrame() retry in the
    // meantime. The timing is written after the whole block, so that end and latency describe the
    // same moment.
    m_timingSeq.fetch_add(1, std::memory_order_acq_rel);
    m_timingEnd.store(frame, std::memory_order_release);
    m_timingLatency.store(latencyFrames, std::memory_order_release);
    m_timingNanos.store(steadyNanos(), std::memory_order_release);
    m_timingSeq.fetch_add(1, std::memory_order_acq_rel);
    leaveCallback();
}

void AudioEngine::mixChunk(float* out, std::size_t frames, std::int64_t chunkStart)  // real-time
{
    std::fill(out, out + frames * kChannels, 0.0f);
    const std::int64_t chunkEnd = chunkStart + static_cast<std::int64_t>(frames);
    for (Slot& s : m_slots) {
        // Loaded once and used for the whole chunk: a second load could give null if
        // removeSource() runs meanwhile.
        AudioSource* source = s.source.load(std::memory_order_seq_cst);
        if (!source || s.finished.load(std::memory_order_relaxed))
            continue;
        // Cuts the source's span to this chunk. For a chunk from 1000 to 1512, a start of 1200 and
        // a stop of 1300 give offset 200 and 100 frames wanted. A start beyond the chunk leaves
        // nothing to render, and the source waits.
        const std::int64_t start =
            std::max(s.startFrame.load(std::memory_order_acquire), chunkStart);
        const std::int64_t stop = std::min(s.stopFrame.load(std::memory_order_acquire), chunkEnd);
        // Tested apart from the rendering, so a source whose stop frame has already passed, or
        // lies before its start, still finishes and signals its event.
        bool ends = s.stopFrame.load(std::memory_order_relaxed) <= chunkEnd;
        if (start < stop) {
            const std::size_t offset = static_cast<std::size_t>(start - chunkStart);
            const std::size_t want = static_cast<std::size_t>(stop - start);
            const std::size_t got = source->render(m_scratch.data(), want);
            // Fewer frames than asked for means the source is at its end. A source that is only
            // short of data must therefore fill up with silence, or it is never rendered again.
            if (got < want)
                ends = true;
            // Judges the samples before gain and balance, so a source turned down low is caught
            // too. Once set, the fault stays for as long as the source keeps its slot.
            if (!s.faulted.load(std::memory_order_relaxed) && runsAway(s, m_scratch.data(), got)) {
                s.faulted.store(true, std::memory_order_release);
                m_faultsPending.store(true, std::memory_order_release);
            }
            // A muted source keeps its clock; nobody hears it.
            if (!s.faulted.load(std::memory_order_relaxed)) {
                float left, right;
                targetGains(s.gain.load(std::memory_order_relaxed),
                            s.balance.load(std::memory_order_relaxed), left, right);
                // A new source starts right at its target gains. Without this it would glide from
                // whatever the slot's previous source left behind.
                if (s.fresh) {
                    s.leftNow = left;
                    s.rightNow = right;
                    s.fresh = false;
                }
                float* dst = out + offset * kChannels;
                const float* src = m_scratch.data();
                for (std::size_t i = 0; i < got; ++i) {
                    // The gains move a little towards their targets at every frame, so that a
                    // moved slider does not click.
                    glideStep(s.leftNow, left, kGainSmoothing);
                    glideStep(s.rightNow, right, kGainSmoothing);
                    dst[2 * i] += src[2 * i] * s.leftNow;
                    dst[2 * i + 1] += src[2 * i + 1] * s.rightNow;
                }
            }
            if (s.firstFrame.load(std::memory_order_relaxed) < 0)
                s.firstFrame.store(start, std::memory_order_release);
            // Counts the frames received, not those wanted, and does so for a muted source as
            // well.
            s.rendered.fetch_add(static_cast<std::int64_t>(got), std::memory_order_acq_rel);
        }
        if (ends) {
            // Set before the event is signalled, so a handler that asks isFinished() gets true. An
            // event id of 0 is ignored by signalEvent().
            s.finished.store(true, std::memory_order_release);
            signalEvent(s.finishedEvent.load(std::memory_order_relaxed));
        }
    }
    // Limits the sum, not the single sources, and before tapChunk() runs, so a recording of the
    // output holds what is played.
    limit(out, frames * kChannels);
}

void AudioEngine::tapChunk(const float* mixed, std::size_t frames,
                           std::int64_t chunkStart)  // real-time
{
    for (auto& tap : m_taps) {
        CaptureStream* stream = tap.load(std::memory_order_seq_cst);
        if (!stream)
            continue;
        if (stream->channels() == 2) {
            stream->pushCaptured(mixed, frames, chunkStart);
            continue;
        }
        // The mean, not the sum, keeps mono within the range of the mix: 0.8 and 0.4 become 0.6,
        // and two full-scale sides stay at full scale.
        for (std::size_t i = 0; i < frames; ++i)
            m_tapMono[i] = 0.5f * (mixed[2 * i] + mixed[2 * i + 1]);
        stream->pushCaptured(m_tapMono.data(), frames, chunkStart);
    }
}

// Tells a broken source from a loud one. A single NaN or infinity is enough; otherwise both sides
// must stay at full scale for kSampleRate frames in a row, one second. The run is kept in the
// slot, so it goes on across chunks, and one quieter frame sets it back to 0.
bool AudioEngine::runsAway(Slot& s, const float* samples, std::size_t frames)  // real-time
{
    constexpr float kFullScale = 0.999f;
    for (std::size_t i = 0; i < frames; ++i) {
        const float l = samples[2 * i], r = samples[2 * i + 1];
        if (!std::isfinite(l) || !std::isfinite(r))
            return true;
        if (std::abs(l) >= kFullScale && std::abs(r) >= kFullScale) {
            if (++s.fullScaleRun >= kSampleRate)
                return true;
        } else {
            s.fullScaleRun = 0;
        }
    }
    return false;
}

void AudioEngine::limit(float* out, std::size_t samples)  // real-time
{
    // Transparent up to -1 dBFS; above, a soft knee that approaches full scale and never passes it.
    constexpr float kKnee = 0.891251f;
    constexpr float kRoom = 1.0f - kKnee;
    for (std::size_t i = 0; i < samples; ++i) {
        const float v = out[i];
        if (std::abs(v) <= kKnee)
            continue;
        // NaN fails the comparison above and so arrives here, as infinity does.
        if (!std::isfinite(v)) {
            out[i] = 0.0f;  // a gain gone wrong: silence rather than a blast
            continue;
        }
        // The curve leaves the knee with slope 1, so there is no corner to hear. A sample of 1.0
        // lies one kRoom above the knee: tanh(1) is about 0.762, which gives about 0.974. copysign
        // puts the sign back.
        out[i] = std::copysign(kKnee + kRoom * std::tanh((std::abs(v) - kKnee) / kRoom), v);
    }
}

bool AudioEngine::isMutedForFault(SourceId id) const
{
    const Slot* s = slot(id);
    return s && s->faulted.load(std::memory_order_acquire);
}

// --- Capture ---

const QString& AudioEngine::ownOutputName()
{
    // A colon and a blank: no sound server's input can be named so.
    static const QString name = QStringLiteral("tunelarke: output");
    return name;
}

const QString& AudioEngine::ownOutputDescription()
{
    static const QString text = QStringLiteral("Tunelarke output");
    return text;
}

bool AudioEngine::describeInput(const QString& source, InputDescription* out, SoundError* error)
{
    // The program's own output is unknown to the server, so only other names go to the backend. An
    // empty name is passed on too and means the default input.
    if (source != ownOutputName())
        return m_backend->describeInput(source, out, error);
    if (out)
        *out = InputDescription{ownOutputName(), ownOutputDescription(), kChannels};
    return true;
}

std::shared_ptr<CaptureStream> AudioEngine::openOutputTap(std::size_t capacityFrames, int channels,
                                                          SoundError* error)
{
    for (int i = 0; i < kMaxOutputTaps; ++i) {
        if (m_tapOwners[std::size_t(i)])
            continue;
        auto stream = std::make_shared<CaptureStream>(capacityFrames, std::clamp(channels, 1, 2));
        // The owner is stored before the raw pointer is published, so the audio thread never holds
        // a stream that nobody keeps alive.
        m_tapOwners[std::size_t(i)] = stream;
        m_taps[std::size_t(i)].store(stream.get(), std::memory_order_seq_cst);
        m_openCaptures.push_back(stream);
        return stream;
    }
    if (error)
        *error = SoundError{kErrTooManyCaptures, soundErrorText(kErrTooManyCaptures)};
    return nullptr;
}

// Follows the same order as removeSource(): clear, wait, release. The answer false says that the
// stream is not a tap, and closeCapture() then hands it to the backend.
bool AudioEngine::closeOutputTap(const std::shared_ptr<CaptureStream>& stream)
{
    for (int i = 0; i < kMaxOutputTaps; ++i) {
        if (m_tapOwners[std::size_t(i)] != stream)
            continue;
        m_taps[std::size_t(i)].store(nullptr, std::memory_order_seq_cst);
        waitForCallback();
        m_tapOwners[std::size_t(i)].reset();
        return true;
    }
    return false;
}

QString AudioEngine::captureFailureText(const QString& source, const SoundError& why)
{
    return QStringLiteral("cannot record from %1: %2")
        .arg(source.isEmpty() ? QStringLiteral("the default input") : source, why.text);
}

std::shared_ptr<CaptureStream> AudioEngine::openCapture(const QString& source, SoundError* error,
                                                        std::size_t capacityFrames, int channels)
{
    if (source == ownOutputName())
        return openOutputTap(capacityFrames, channels, error);
    // Standing in for a sound server that did not answer, the silent backend's input would record
    // silence without a word: the singer is told instead. Its own output still records.
    if (!isReal() && !m_startError.text.isEmpty()) {
        if (error)
            *error = {kErrNoInput, QStringLiteral("No sound server answered when Tunelarke "
                                                  "started, so nothing can be recorded. Start "
                                                  "the sound server and Tunelarke again.")};
        return nullptr;
    }
    auto stream = std::make_shared<CaptureStream>(capacityFrames, std::clamp(channels, 1, 2));
    if (!m_backend->openCapture(stream, source, error))
        return nullptr;
    // The list holds weak references, so it does not keep a stream alive; whatIsLeft() reads their
    // use counts to find streams that others still hold.
    m_openCaptures.push_back(stream);
    return stream;
}

void AudioEngine::closeCapture(const std::shared_ptr<CaptureStream>& stream)
{
    if (!stream)
        return;
    if (!closeOutputTap(stream))
        m_backend->closeCapture(stream);
    // Also drops entries whose stream has gone without being closed here.
    std::erase_if(m_openCaptures, [&](const std::weak_ptr<CaptureStream>& w) {
        return w.expired() || w.lock() == stream;
    });
}

// --- Events ---

AudioEngine::EventId AudioEngine::createEvent(std::function<void()> callback)
{
    // The callback is set before the slot is marked used. A signal left over from the slot's
    // former event is cleared, so it cannot run the new callback.
    for (int i = 0; i < kMaxEvents; ++i) {
        Event& e = m_events[i];
        if (e.used.load())
            continue;
        e.callback = std::move(callback);
        e.signalled.store(false);
        e.used.store(true, std::memory_order_release);
        return i + 1;
    }
    return 0;
}

void AudioEngine::destroyEvent(EventId id)
{
    if (id < 1 || id > kMaxEvents)
        return;
    Event& e = m_events[id - 1];
    e.used.store(false, std::memory_order_release);
    e.signalled.store(false);
    e.callback = nullptr;
}

// Only sets a flag, with no lock and no allocation, so the audio thread is not held up. Several
// signals before the next tick become a single call of the handler.
void AudioEngine::signalEvent(EventId id)  // real-time
{
    if (id < 1 || id > kMaxEvents)
        return;
    m_events[id - 1].signalled.store(true, std::memory_order_release);
}

void AudioEngine::drainEvents()
{
    // The pending flag spares a walk through all slots on most ticks. It is cleared before the
    // walk, so a fault that arrives meanwhile is found on the next tick; faultTold limits the news
    // to once per source.
    if (m_faultsPending.exchange(false, std::memory_order_acq_rel))
        for (int i = 0; i < kMaxSources; ++i) {
            Slot& s = m_slots[i];
            if (s.owner && s.faulted.load(std::memory_order_acquire) && !s.faultTold.exchange(true))
                emit sourceMuted(i + 1);
        }
    for (Event& e : m_events) {
        if (!e.used.load(std::memory_order_acquire))
            continue;
        if (e.signalled.exchange(false, std::memory_order_acq_rel) && e.callback) {
            // A copy: the callback may destroy its own event.
            const std::function<void()> callback = e.callback;
            callback();
        }
    }
}

void AudioEngine::pollUiSide()
{
    drainEvents();
    const ServerHealth health = m_backend->poll();
    // Reports changes only, not every poll. The new state is stored before the signal, so a slot
    // that reads it sees the current one.
    if (health != m_health) {
        m_health = health;
        emit healthChanged(health);
    }
    // Cleared before the signal goes out: a change that arrives while slots run sets it again and
    // is reported on the next tick. Several changes between ticks give one signal.
    if (m_devicesChanged.exchange(false, std::memory_order_acq_rel))
        emit devicesChanged();
}

}  // namespace tunelarke
