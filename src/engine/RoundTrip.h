// How late the program's own sound comes back through the recording input: the delay that a
// microphone, a speaker or a headset adds beyond what the sound server says.
#pragma once

#include "AudioEngine.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace tunelarke
{

class CaptureStream;

// The outcome of a measurement: the extra delay in frames, or why there is none.
struct RoundTripResult {
    enum class Verdict {
        Measured,
        NoSignal,          // nothing of the test signal came back
        TooNoisy,          // it came back, but not clearly above the room's noise
        Disagree,          // its two halves gave different delays
        NothingToMeasure,  // the input is an output's monitor: it hears the sound at once
        Failed,            // the input could not be opened, or stopped
    };
    Verdict verdict = Verdict::Failed;
    double frames = 0.0;       // the extra delay: the mean of the two halves
    double firstFrames = 0.0;  // the delay of each half
    double secondFrames = 0.0;
    double snrDb = 0.0;  // the returned signal above the room's noise
    QString why;         // for anything but Measured, what the singer can do

    bool ok() const { return verdict == Verdict::Measured; }
    double ms() const { return frames * 1000.0 / AudioEngine::kSampleRate; }
};

// The test signal and its analysis. The signal is two bursts of a maximum-length sequence (the
// second one the first played backwards, so that neither is mistaken for the other) with a short
// pause between them. Where each burst arrives is the peak of the captured sound's correlation
// with it, found to a fraction of a frame; each burst gives one measurement of the delay, and
// the two must agree. The room's noise is what the input hears before the signal can arrive.
class RoundTrip
{
  public:
    static constexpr int kOrder = 15;
    static constexpr std::int64_t kBurstFrames = (std::int64_t(1) << kOrder) - 1;  // 0.74 s
    static constexpr std::int64_t kPauseFrames = 8820;                             // 0.2 s
    static constexpr std::int64_t kSignalFrames = 2 * kBurstFrames + kPauseFrames;
    static constexpr float kLevel = 0.25f;  // the bursts' amplitude (−12 dB)
    // The delays looked for: from a little early (a server that overstates its latency) to one
    // second late.
    static constexpr std::int64_t kEarliestFrames = -2205;
    static constexpr std::int64_t kLatestFrames = 44100;
    // The two measurements agree within 0.1 ms; the signal stands 20 dB above the noise.
    static constexpr double kAgreeFrames = 4.41;
    static constexpr double kLeastSnrDb = 20.0;

    // The signal, mono at 44100 Hz.
    static const std::vector<float>& signal();

    // Finds the delay in `captured` (mono; its frame i reached the microphone at engine frame
    // `capturedAt + i`) of the signal whose first frame was played at engine frame `playedAt`.
    // What was captured before `playedAt + kEarliestFrames` is taken as the room's noise.
    static RoundTripResult analyse(const std::vector<float>& captured, std::int64_t capturedAt,
                                   std::int64_t playedAt);

    // A result that is a refusal for `verdict`, with its reason.
    static RoundTripResult refusal(RoundTripResult::Verdict verdict);
    // What the singer reads for a verdict.
    static QString reasonText(RoundTripResult::Verdict verdict);
};

// A measurement on the engine: plays the signal through the program's output while the
// recording input listens, then analyses what came back. Steered from the UI thread: start(),
// then poll() until it says it is done (a timer does it in the window; wait() does it for the
// command line and the tests). At most about 3.5 s.
class RoundTripProbe
{
  public:
    // The room heard before the signal starts.
    static constexpr std::int64_t kLeadFrames = 11025;
    // How long it listens in all, counted from the signal's start.
    static constexpr std::int64_t kListenFrames =
        RoundTrip::kSignalFrames + RoundTrip::kLatestFrames + 2205;

    explicit RoundTripProbe(AudioEngine& engine);
    ~RoundTripProbe();
    RoundTripProbe(const RoundTripProbe&) = delete;
    RoundTripProbe& operator=(const RoundTripProbe&) = delete;

    // Starts listening on `input` (a server name; empty for the default input) and plays the
    // signal shortly after. False when it cannot: result() says why. UI thread.
    bool start(const QString& input);
    // Takes what the input heard; true once the measurement is over and result() is final.
    // UI thread.
    bool poll();
    // Runs the measurement to its end, serving the event loop meanwhile. UI thread.
    RoundTripResult wait();
    // Stops the signal and the listening; the result stays Failed. UI thread.
    void cancel();

    bool running() const { return m_capture != nullptr; }
    double progress() const;  // 0 … 1
    const RoundTripResult& result() const { return m_result; }

  private:
    void finish(RoundTripResult result);
    void stop();

    AudioEngine& m_engine;
    std::shared_ptr<CaptureStream> m_capture;
    AudioEngine::SourceId m_source = 0;
    std::vector<float> m_captured;
    std::int64_t m_capturedAt = -1;  // engine frame of m_captured[0]
    std::int64_t m_startedAt = 0;    // engine frame when start() ran
    QElapsedTimer m_clock;
    RoundTripResult m_result;
};

}  // namespace tunelarke
