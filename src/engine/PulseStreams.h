// The streams of the PulseAudio backend: the engine's mix out, and a recording per capture.
#pragma once

#include "AudioBackend.h"
#include "CaptureFeed.h"
#include "PlaybackClock.h"
#include "PulseConnection.h"
#include "ServerReconnection.h"
#include "SteadyClock.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tunelarke
{

// One playback stream for the engine's mix and a record stream per capture, on the streams'
// connection. The server's requests for sound and its captured sound arrive on that connection's
// loop thread, which is the program's audio thread: those callbacks (marked real-time) follow the
// audio thread's rules. The timing of the output (where the listener is) is kept by a
// PlaybackClock, fed by timing reports asked for every kTimingEveryMs. Everything else is called
// from the UI thread, which takes the loop's lock only around the stream calls, never around a
// wait longer than the connection's answer limit.
class PulseStreams
{
  public:
    // Playback buffer asked of the server: the whole way from the mix to the speaker.
    static constexpr int kPlaybackLatencyMs = 40;
    // How much the server asks for at a time: fewer, larger requests cost less CPU.
    static constexpr int kPlaybackRequestMs = 10;
    // Capture fragments: how often captured sound is handed over.
    static constexpr int kCaptureFragmentMs = 20;
    // How often the streams' timing is asked for: often enough that some report of the last
    // half second came just after the server counted.
    static constexpr int kTimingEveryMs = 20;

    explicit PulseStreams(PulseConnection& connection) : m_link(connection) {}  // UI thread
    PulseStreams(const PulseStreams&) = delete;
    PulseStreams& operator=(const PulseStreams&) = delete;

    // Opens the output and starts calling `callbacks`; false, with the reason, when the server
    // refuses or does not answer. UI thread.
    bool start(AudioCallbacks& callbacks, SoundError* error);
    // Closes every stream; the captures' held sound goes on to them. UI thread.
    void close();
    // No callback is called any more (the loop is halted). UI thread.
    void forgetCallbacks() { m_callbacks.store(nullptr); }
    AudioCallbacks* callbacks() const { return m_callbacks.load(); }  // any thread

    bool openCapture(const std::shared_ptr<CaptureStream>& stream, const QString& source,
                     SoundError* error);                              // UI thread
    void closeCapture(const std::shared_ptr<CaptureStream>& stream);  // UI thread

    // The connection went down: every stream goes, the captures stay listed. UI thread.
    void drop();
    // Connected again: the output and every capture open anew, without waiting. UI thread.
    void restore();
    // Streams that failed after a reconnection (their device was not there yet), and recordings
    // that went silent (PipeWire can drop a stream it took back after a restart without a word).
    bool wantReopening(std::int64_t nowNanos) const;  // UI thread
    bool reopen(std::int64_t nowNanos);               // UI thread; true when it opened any
    // Steady clock of the server's last request for sound. Any thread.
    std::int64_t lastRequestNanos() const
    {
        return m_lastWriteNanos.load(std::memory_order_relaxed);
    }
    // The server's number of the output stream, PA_INVALID_INDEX until it is ready. Any thread.
    std::uint32_t outputIndex() const { return m_outputIndex.load(); }

  private:
    struct Capture {
        Capture(PulseStreams* streams, std::shared_ptr<CaptureStream> sink, std::string name)
            : self(streams), feed(std::move(sink)), source(std::move(name))
        {
        }
        PulseStreams* self;
        pa_stream* stream = nullptr;
        CaptureFeed feed;    // real-time thread, or the UI with no stream running
        std::string source;  // as asked for ("" the default input)
        // Set by the stream's state callback when a stream opened again after a reconnection
        // failed or found another input than the named one (not there yet): reopen() tries again.
        std::atomic<bool> reopen{false};
        // Steady clock of the last sound handed over (or of the stream's opening): a stream that
        // stays ready but hands over nothing for a while is opened again.
        std::atomic<std::int64_t> lastReadNanos{0};
        const std::int64_t openedNanos = steadyNanos();
    };

    bool openOutput(SoundError* error, bool wait);                    // loop lock held
    bool openRecord(Capture& capture, SoundError* error, bool wait);  // loop lock held
    static void closeStream(pa_stream*& stream);                      // loop lock held
    bool silentFor(const Capture& c, std::int64_t nowNanos) const;

    static void onOutputState(pa_stream* s, void* self);
    static void onRecordState(pa_stream* s, void* capture);
    // Asks the server how far the streams have played, every kTimingEveryMs: left to itself the
    // client library asks less and less often, up to every 1.5 s, and in between it guesses.
    // Loop thread.
    static void onTimingTick(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv,
                             void* self);
    static void onWrite(pa_stream* s, size_t bytes, void* self);    // real-time
    static void onOutputTiming(pa_stream* s, void* self);           // real-time
    static void onRead(pa_stream* s, size_t bytes, void* capture);  // real-time
    static void onRecordTiming(pa_stream* s, void* capture);        // real-time

    PulseConnection& m_link;
    pa_stream* m_output = nullptr;          // loop lock held
    pa_time_event* m_timingTick = nullptr;  // loop lock held
    // Where the output's listener is, from the server's timing reports (the frame then heard is
    // what the server had taken, less the device's latency), in steady frames since
    // m_originNanos; and how far the server fell behind the sound it was given. Loop thread.
    PlaybackClock m_clock;
    // Changed on the UI thread under the loop lock; looked at by the UI without it.
    std::vector<std::unique_ptr<Capture>> m_captures;
    std::atomic<AudioCallbacks*> m_callbacks{nullptr};
    std::atomic<std::uint32_t> m_outputIndex{PA_INVALID_INDEX};
    std::atomic<std::int64_t> m_lastWriteNanos{0};  // steady clock of the last request for sound
    std::atomic<bool> m_reopenOutput{false};        // the output stream failed: try again
    const std::int64_t m_originNanos = steadyNanos();
};

}  // namespace tunelarke
