// The sound engine: one clock, one mix, captures and events.
#pragma once

#include "AudioBackend.h"
#include "AudioSource.h"
#include "CaptureStream.h"
#include "EngineClient.h"
#include "engine/fx/Smoothing.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace tunelarke
{

// The one place where sound meets the sound server. It mixes any number of sources into one
// stereo float output at 44100 Hz, counts the frames it has rendered (the engine clock that every
// player and recorder shares), captures from input devices, and carries events from the audio
// thread to the UI thread.
//
// Threads: each public method says which thread may call it; the backend calls render() on its
// audio thread, through AudioCallbacks. The audio thread never locks, allocates or does I/O:
// sources are held in a fixed table of atomic pointers, parameters are atomics, and events are
// atomic flags that a UI timer drains.
class AudioEngine final : public QObject, private AudioCallbacks
{
    Q_OBJECT
  public:
    static constexpr int kSampleRate = kEngineSampleRate;
    static constexpr int kChannels = 2;
    static constexpr std::size_t kMaxBlock = 256;  // frames mixed at a time
    static constexpr int kMaxSources = 64;
    static constexpr int kMaxEvents = 64;
    // Per-sample share of the way a gain moves to a new value: about 5 ms to settle, so that a
    // change never clicks. The mix and the players that ramp their own gains glide by it.
    static inline const float kGainSmoothing =
        static_cast<float>(glideShare(kMixGlideSeconds, kEngineSampleRate));
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    using SourceId = int;  // > 0; 0 is "no source"
    using EventId = int;   // > 0; 0 is "no event"

    // The engine over the given backend, started. When the backend cannot start, isRunning() is
    // false and startError() says why. UI thread.
    explicit AudioEngine(std::unique_ptr<AudioBackend> backend, QObject* parent = nullptr);
    ~AudioEngine() override;  // UI thread

    // Why the engine runs without the sound server it was meant for (see EngineFactory). UI thread.
    // While it is set on an engine without a server, no input can be recorded (its own output
    // still can).
    void setStartError(const SoundError& why) { m_startError = why; }

    AudioBackend& backend() { return *m_backend; }                 // UI thread
    bool isRunning() const { return m_running; }                   // UI thread
    const SoundError& startError() const { return m_startError; }  // UI thread
    // True when sound really reaches a sound server. UI thread.
    bool isReal() const { return m_backend->isReal(); }
    // How the sound server connection is doing, as of the last check (every 50 ms). UI thread.
    ServerHealth health() const { return m_health; }

    // --- Sources ---
    struct SourceOptions {
        float gain = 1.0f;                // amplitude factor
        float balance = 0.0f;             // -1 left only … 0 both … +1 right only
        std::int64_t startFrame = 0;      // engine frame of its first sound (0 or past: now)
        std::int64_t stopFrame = kNever;  // engine frame at which it falls silent
        EventId finishedEvent = 0;        // signalled once when it finishes
    };
    // Adds a source to the mix; 0 when the table is full. The engine keeps the source alive until
    // removeSource() returns. UI thread.
    SourceId addSource(std::shared_ptr<AudioSource> source, const SourceOptions& options);
    // UI thread.
    SourceId addSource(std::shared_ptr<AudioSource> source)
    {
        return addSource(std::move(source), {});
    }
    // Takes a source out of the mix; once this returns the audio thread no longer touches it.
    // UI thread.
    void removeSource(SourceId id);
    // Gain and balance, smoothed over a few milliseconds so that changes never click. UI thread.
    void setGain(SourceId id, float gain);
    void setBalance(SourceId id, float balance);          // UI thread
    void setStartFrame(SourceId id, std::int64_t frame);  // UI thread
    void setStopFrame(SourceId id, std::int64_t frame);   // UI thread
    bool isFinished(SourceId id) const;                   // any thread
    // Frames of the source's own sound rendered so far. Any thread.
    std::int64_t framesRendered(SourceId id) const;
    // Sources in the mix and events in use, for checks that nothing is left behind. UI thread.
    int sourceCount() const;
    int eventCount() const;
    // The engine frame at which the source's first frame was rendered: its start frame, or
    // later when that had passed or it was added late; -1 until it has been. Any thread.
    std::int64_t firstFrameRendered(SourceId id) const;
    // The frame of the source that the listener hears now: frames rendered minus what is still
    // on its way to the speakers, interpolated between blocks. Any thread.
    std::int64_t heardPosition(SourceId id) const;

    // --- Clock and latency (any thread) ---
    // Frames rendered so far. Any thread.
    std::int64_t engineFrame() const { return m_engineFrame.load(std::memory_order_acquire); }
    // The engine frame the listener hears now. Any thread.
    std::int64_t heardFrame() const;
    // Time from rendering a frame to hearing it, in milliseconds, as last measured. Any thread.
    double outputLatencyMs() const;

    // --- Capture ---
    // The program's own output as an input: what the engine hands to the sound server, sample for
    // sample, stamped with the engine frame of each block, and no other program's sound. Its name
    // can belong to no input of a sound server. Opened, described and closed like any input (two
    // channels; a mono capture hears the mean of left and right). Any thread.
    static const QString& ownOutputName();
    static const QString& ownOutputDescription();
    static constexpr int kMaxOutputTaps = 4;
    // Starts capturing `channels` channels (1 or 2) from the named input (the default input when
    // empty). Null with the server's reason (or one of the program's codes) in *error when the
    // device cannot be opened. UI thread.
    std::shared_ptr<CaptureStream> openCapture(const QString& source, SoundError* error,
                                               std::size_t capacityFrames = 12 * kSampleRate,
                                               int channels = 1);
    void closeCapture(const std::shared_ptr<CaptureStream>& stream);  // UI thread
    // "cannot record from <the input>: <why>", for a singer. Any thread.
    static QString captureFailureText(const QString& source, const SoundError& why);

    // --- Devices and volumes (through the backend) ---
    std::vector<AudioDeviceInfo> devices() { return m_backend->devices(); }  // UI thread
    // The server's name of the output the program plays on (empty when unknown). UI thread.
    QString outputDevice() { return m_backend->outputDevice(); }
    // Asks the server now about one input (the default input when empty). UI thread.
    bool describeInput(const QString& source, InputDescription* out, SoundError* error);

    // --- Events ---
    // Creates an event whose callback runs on the UI thread each time it is signalled (several
    // signals before the UI drains them run it once). 0 when the table is full. UI thread.
    EventId createEvent(std::function<void()> callback);
    void destroyEvent(EventId id);  // UI thread
    // Marks the event as signalled. Any thread (real-time).
    void signalEvent(EventId id);
    // Runs the callbacks of signalled events, and reports muted sources, now (a UI timer does
    // this every 50 ms). UI thread.
    void drainEvents();

    // --- Lifetimes (UI thread) ---
    // Everything that holds the engine registers itself by name for as long as it lives (see
    // EngineClient). Destroying the engine while any client is left, or an open capture stream
    // or a source that something else still holds, is a fault of the program: with lifetime checks
    // built in (test and debug builds) it aborts at once naming what is left; otherwise it is
    // logged and the sound stopped first.
    void attachClient(const char* who) { m_clients.push_back(who); }  // UI thread
    void detachClient(const char* who);                               // UI thread
    // What still holds the engine, as one line; empty when nothing does. UI thread.
    QString whatIsLeft() const;

    // Renders frames at once on the calling thread (null backend in freewheel mode only). UI
    // thread.
    bool renderOffline(std::int64_t frames) { return m_backend->renderOffline(frames); }
    // Called before each block rendered offline with the block's frames, so that a source fed
    // by a thread of its own (a song streamed from the disk) can wait for it: a freewheeling
    // engine is faster than any disk. Returns an id for removeOfflineFeed. UI thread.
    int addOfflineFeed(std::function<void(std::size_t)> feed);
    void removeOfflineFeed(int id);  // UI thread

    // True when the engine renders only when asked (renderOffline), never on a thread of its own:
    // a source fed by a thread then feeds itself from its offline feed instead. Any thread.
    bool freewheeling() const { return m_backend->freewheeling(); }

    // The engine frame heard at this moment, for stamping captured blocks. Any thread.
    std::int64_t heardFrameNow() const override { return heardFrame(); }

    // True once the engine has muted the source for sound that ran away (see sourceMuted).
    // Any thread.
    bool isMutedForFault(SourceId id) const;

  signals:
    // The list of devices, a device's volume or mute, or the stream's volume changed.
    void devicesChanged();
    // The engine muted a source whose sound was not a number or infinite, or stayed at full
    // scale for a whole second: a fault of that source, kept out of the singer's ears. UI thread.
    void sourceMuted(tunelarke::AudioEngine::SourceId id);
    // The sound server stopped answering, went away, or is back. UI thread.
    void healthChanged(tunelarke::ServerHealth health);

  private:
    // --- The backend's callbacks (see AudioCallbacks) ---
    void render(float* out, std::size_t frames, std::int64_t latencyFrames) override;  // real-time
    std::int64_t renderedFrames() const override { return engineFrame(); }
    void enterCapture() override { enterCallback(); }  // real-time
    void leaveCapture() override { leaveCallback(); }  // real-time
    void waitForCapture() const override { waitForCallback(); }
    void notifyDevicesChanged() override
    {
        m_devicesChanged.store(true, std::memory_order_release);
    }
    void beforeOfflineBlock(std::size_t frames) override;  // UI thread

    // Brackets the audio thread's use of sources and captures; removal waits for it to end.
    // Sequentially consistent, with the loads of the source table, so that removeSource() and a
    // callback that starts at the same moment never both miss each other.
    void enterCallback() { m_callbackSeq.fetch_add(1, std::memory_order_seq_cst); }  // real-time
    void leaveCallback() { m_callbackSeq.fetch_add(1, std::memory_order_seq_cst); }  // real-time
    // Waits until no callback that may have seen an old pointer is still running. UI thread.
    void waitForCallback() const;

    struct Slot {
        std::atomic<AudioSource*> source{nullptr};
        std::shared_ptr<AudioSource> owner;  // UI thread only
        std::atomic<float> gain{1.0f};
        std::atomic<float> balance{0.0f};
        std::atomic<std::int64_t> startFrame{0};
        std::atomic<std::int64_t> stopFrame{kNever};
        std::atomic<std::int64_t> rendered{0};
        std::atomic<std::int64_t> firstFrame{-1};
        std::atomic<bool> finished{false};
        std::atomic<int> finishedEvent{0};
        std::atomic<bool> faulted{false};    // muted by the safety net
        std::atomic<bool> faultTold{false};  // UI thread: sourceMuted emitted
        std::int64_t fullScaleRun = 0;       // audio thread: frames at full scale in a row
        // Audio thread only: the smoothed gains actually applied.
        float leftNow = 1.0f, rightNow = 1.0f;
        bool fresh = true;  // first block: start at the target, no ramp
    };
    struct Event {
        std::atomic<bool> used{false};
        std::atomic<bool> signalled{false};
        std::function<void()> callback;  // UI thread only
    };

    Slot* slot(SourceId id);
    const Slot* slot(SourceId id) const;
    void mixChunk(float* out, std::size_t frames, std::int64_t chunkStart);  // real-time
    // Hands a mixed block to the captures of the program's own output. // real-time
    void tapChunk(const float* mixed, std::size_t frames, std::int64_t chunkStart);
    std::shared_ptr<CaptureStream> openOutputTap(std::size_t capacityFrames, int channels,
                                                 SoundError* error);    // UI thread
    bool closeOutputTap(const std::shared_ptr<CaptureStream>& stream);  // UI thread
    // Whether a source's block is unfit to hear: not a number, infinite, or the end of a whole
    // second at full scale. // real-time
    static bool runsAway(Slot& s, const float* samples, std::size_t frames);
    static void limit(float* out, std::size_t samples);  // real-time
    void pollUiSide();

    std::unique_ptr<AudioBackend> m_backend;
    bool m_running = false;
    SoundError m_startError;

    std::array<Slot, kMaxSources> m_slots;
    std::vector<std::pair<int, std::function<void(std::size_t)>>> m_offlineFeeds;  // UI thread
    int m_lastOfflineFeed = 0;
    std::array<Event, kMaxEvents> m_events;
    std::array<float, kMaxBlock * kChannels> m_scratch{};  // audio thread only
    // The captures of the program's own output: the audio thread reads the pointers, the UI
    // thread owns the streams.
    std::array<std::atomic<CaptureStream*>, kMaxOutputTaps> m_taps{};
    std::array<std::shared_ptr<CaptureStream>, kMaxOutputTaps> m_tapOwners;  // UI thread only
    std::array<float, kMaxBlock> m_tapMono{};                                // audio thread only

    std::atomic<std::int64_t> m_engineFrame{0};
    // Timing of the last block, published with a sequence lock: odd while being written.
    std::atomic<std::uint32_t> m_timingSeq{0};
    std::atomic<std::int64_t> m_timingEnd{0};      // engine frames after the last block
    std::atomic<std::int64_t> m_timingLatency{0};  // frames still to be heard after it
    std::atomic<std::int64_t> m_timingNanos{0};    // steady-clock time it was written
    std::atomic<std::uint64_t> m_callbackSeq{0};
    std::atomic<bool> m_devicesChanged{false};
    std::atomic<bool> m_faultsPending{false};
    QTimer m_poll;
    std::vector<const char*> m_clients;  // UI thread only
    ServerHealth m_health = ServerHealth::Fine;
    std::vector<std::weak_ptr<CaptureStream>> m_openCaptures;  // UI thread only
};

}  // namespace tunelarke
