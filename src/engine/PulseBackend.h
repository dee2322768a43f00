// The backend on a PulseAudio server (or PipeWire's replacement server).
#pragma once

#include "AudioBackend.h"
#include "CaptureFeed.h"
#include "PlaybackClock.h"
#include "PulseDeviceCache.h"
#include "SteadyClock.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tunelarke
{

// The engine on a PulseAudio server (PipeWire's replacement server answers too). Two connections,
// each on a threaded main loop of its own: one carries the streams (one playback stream for the
// engine's mix, a record stream per capture), the other every question and setting about devices
// and volumes, and the change subscription. The UI never holds the streams' loop lock around
// anything that waits for the server, every question waits at most two seconds, and device state
// is handed over under a lock of the program's own that the stream callbacks never take.
// When the server goes away, poll() connects again and brings the streams back.
class PulseBackend final : public AudioBackend
{
  public:
    // Playback buffer asked of the server: the whole way from the mix to the speaker.
    static constexpr int kPlaybackLatencyMs = 40;
    // How much the server asks for at a time: fewer, larger requests cost less CPU.
    static constexpr int kPlaybackRequestMs = 10;
    // Capture fragments: how often captured sound is handed over.
    static constexpr int kCaptureFragmentMs = 20;
    // The longest the program waits for an answer of the server.
    static constexpr int kAnswerLimitMs = 2000;
    // Without a request for sound for this long, the server counts as not answering.
    static constexpr int kSilentServerMs = 1000;
    // How often the streams' timing is asked for: often enough that some report of the last
    // half second came just after the server counted.
    static constexpr int kTimingEveryMs = 20;
    // How often a lost server is tried again.
    static constexpr int kReconnectEveryMs = 500;

    PulseBackend();            // UI thread
    ~PulseBackend() override;  // UI thread

    // Connects to the server named by the environment (PULSE_SERVER) or the user's own.
    // False, with the reason, when no server answers within a few seconds. UI thread.
    bool connectToServer(QString* error);

    // --- The backend's duties, on the threads AudioBackend names (UI; name, isReal: any) ---
    QString name() const override { return QStringLiteral("PulseAudio"); }
    bool isReal() const override { return true; }
    bool start(AudioCallbacks& callbacks, QString* error) override;
    void stop() override;
    bool openCapture(const std::shared_ptr<CaptureStream>& stream, const QString& source,
                     SoundError* error) override;
    bool describeInput(const QString& source, InputDescription* out, SoundError* error) override;
    void closeCapture(const std::shared_ptr<CaptureStream>& stream) override;
    std::vector<AudioDeviceInfo> devices() override;
    bool setDeviceVolume(bool isSink, const QString& name, double volume) override;
    bool setDeviceMute(bool isSink, const QString& name, bool muted) override;
    bool setStreamVolume(double volume) override;
    bool setStreamMute(bool muted) override;
    bool moveOutput(const QString& sink) override;
    QString outputDevice() override;
    double streamVolume() override;
    bool streamMuted() override;
    ServerHealth poll() override;

  private:
    struct Capture {
        Capture(PulseBackend* backend, std::shared_ptr<CaptureStream> sink, std::string name)
            : self(backend), feed(std::move(sink)), source(std::move(name))
        {
        }
        PulseBackend* self;
        pa_stream* stream = nullptr;
        CaptureFeed feed;    // real-time thread, or the UI with no stream running
        std::string source;  // as asked for ("" the default input)
        // Set by the stream's state callback when a stream opened again after a reconnection
        // failed or found another input than the named one (not there yet): poll() tries again.
        std::atomic<bool> reopen{false};
        // Steady clock of the last sound handed over (or of the stream's opening): a stream that
        // stays ready but hands over nothing for kSilentServerMs is opened again.
        std::atomic<std::int64_t> lastReadNanos{0};
        const std::int64_t openedNanos = steadyNanos();
    };
    class Lock;

    // Makes a context on `loop` and starts connecting it; null when that fails at once.
    pa_context* newContext(pa_threaded_mainloop* loop, const char* name, std::atomic<int>* state);
    // Waits (loop lock held) until `done` or the answer limit; the lock is let go meanwhile.
    template <typename Done> bool waitFor(pa_threaded_mainloop* loop, Done done);
    bool openOutput(QString* error, bool wait);                       // stream loop lock held
    bool openRecord(Capture& capture, SoundError* error, bool wait);  // stream loop lock held
    void closeStream(pa_stream*& stream);                             // the stream's loop lock held
    void subscribe();                                                 // control loop lock held
    void requestDeviceLists();  // control loop thread or its lock held
    void requestStreamInfo();   // control loop thread or its lock held
    void notify();              // control loop thread: the device state changed
    void reconnect();           // UI thread

    static void onContextState(pa_context* c, void* state);
    static void onOutputState(pa_stream* s, void* self);
    static void onRecordState(pa_stream* s, void* capture);
    // Opens again the streams that failed after a reconnection (their device was not there
    // yet) and the recordings that went silent (PipeWire can drop a stream it took back after a
    // restart without a word), at most every kReconnectEveryMs. UI thread.
    void reopenStreams();
    // Asks the server how far the streams have played, every kTimingEveryMs: left to itself the
    // client library asks less and less often, up to every 1.5 s, and in between it guesses.
    // Stream loop thread.
    static void onTimingTick(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv,
                             void* self);
    static void onWrite(pa_stream* s, size_t bytes, void* self);    // real-time
    static void onOutputTiming(pa_stream* s, void* self);           // real-time
    static void onRead(pa_stream* s, size_t bytes, void* capture);  // real-time
    static void onRecordTiming(pa_stream* s, void* capture);        // real-time
    static void onSubscription(pa_context* c, pa_subscription_event_type_t type, uint32_t index,
                               void* self);
    static void onOneSourceInfo(pa_context* c, const pa_source_info* info, int eol, void* query);

    // The streams' connection.
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::atomic<int> m_contextState{PA_CONTEXT_UNCONNECTED};
    pa_stream* m_output = nullptr;
    pa_time_event* m_timingTick = nullptr;  // stream loop lock held
    // Where the output's listener is, from the server's timing reports (the frame then heard is
    // what the server had taken, less the device's latency), in steady frames since
    // m_originNanos; and how far the server fell behind the sound it was given. Stream loop
    // thread.
    PlaybackClock m_clock;
    std::vector<std::unique_ptr<Capture>> m_captures;  // stream loop lock held
    std::atomic<AudioCallbacks*> m_callbacks{nullptr};
    std::atomic<std::uint32_t> m_outputIndex{PA_INVALID_INDEX};
    std::atomic<std::int64_t> m_lastWriteNanos{0};  // steady clock of the last request for sound
    std::atomic<bool> m_reopenOutput{false};        // the output stream failed: poll() tries again
    const std::int64_t m_originNanos = steadyNanos();

    // The devices' connection.
    pa_threaded_mainloop* m_controlLoop = nullptr;
    pa_context* m_control = nullptr;
    std::atomic<int> m_controlState{PA_CONTEXT_UNCONNECTED};
    // The server's devices and our stream as last reported: written on the control loop, read
    // by the UI.
    PulseDeviceCache m_devices{[this] { notify(); }};

    // UI thread: reconnection after the server went away.
    bool m_stopped = false;
    bool m_reconnecting = false;
    std::int64_t m_nextAttemptNanos = 0;
    std::int64_t m_nextReopenNanos = 0;
};

}  // namespace tunelarke
