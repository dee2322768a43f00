// The backend without a sound server: a steady clock, a microphone fed from a file, and the
// output going nowhere or to a WAV file.
#pragma once

#include "AudioBackend.h"
#include "Mutex.h"
#include "NullParts.h"

#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tunelarke
{

struct NullBackendOptions {
    // Real time: blocks are rendered at the pace of a steady clock, as a sound card would take
    // them. Freewheel (false): nothing runs until renderOffline(), which renders as fast as the
    // machine can, for offline rendering and fast tests.
    bool realtime = true;
    // When set, everything played is also written to this WAV file (float, stereo, 44100 Hz).
    QString outputWav;
    // What the virtual microphone hears: a sound file (mixed to mono, resampled to 44100 Hz)…
    QString captureWav;
    // …or these mono samples at 44100 Hz. Silence when neither is given.
    std::vector<float> captureSignal;
    // Starts the captured sound again when it ends; otherwise silence follows it.
    bool loopCapture = false;
    // When non-zero, the input fails with this error number (one of the program's own codes):
    // kErrNoInput leaves the backend without any input, others make its input unusable.
    int inputError = 0;
    // A room: the microphone also hears what was played, along each path a number of frames
    // later at a gain (the direct sound, then its echoes), added to the sound above.
    struct RoomPath {
        std::int64_t delayFrames = 0;
        float gain = 1.0f;
    };
    std::vector<RoomPath> room;
};

// A backend without a sound server: the output goes nowhere (or to a WAV file), the input comes
// from a file or a generated signal. Blocks of at most 256 frames. Made of a BlockClock (real
// time), a FileMicrophone and an OutputFileTap. Its methods are for the UI thread.
class NullBackend final : public AudioBackend
{
  public:
    static constexpr std::size_t kBlock = 256;

    explicit NullBackend(NullBackendOptions options);  // UI thread
    ~NullBackend() override;                           // UI thread

    // --- The backend's duties, on the threads AudioBackend names (UI; name, isReal: any) ---
    QString name() const override { return QStringLiteral("null"); }
    bool isReal() const override { return false; }
    bool start(AudioCallbacks& callbacks, SoundError* error) override;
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
    bool moveOutput(const QString& sink) override { return sink.isEmpty() || sink == outputName(); }
    QString outputDevice() override { return outputName(); }
    double streamVolume() override { return m_streamVolume.load(); }
    bool streamMuted() override { return m_streamMuted.load(); }
    bool renderOffline(std::int64_t frames) override;
    bool freewheeling() const override { return !m_options.realtime; }
    // Completes the output file with everything rendered so far and closes it; what is rendered
    // afterwards goes nowhere. The engine goes on. UI thread.
    void finishOutput();

    // The names of its one output and one input. Any thread.
    static QString outputName() { return QStringLiteral("tunelarke_null_output"); }
    static QString inputName() { return QStringLiteral("tunelarke_null_input"); }
    static QString inputDescription() { return QStringLiteral("Silent input (no sound server)"); }

  private:
    static constexpr int kMaxCaptures = 8;

    void renderBlock(std::size_t frames, std::int64_t latencyFrames);  // real-time
    // Renders a block and works out what the room hears of it and of the blocks before.
    void renderIntoRoom(std::size_t frames, std::int64_t latencyFrames);  // real-time
    void updateOutputGain();                                              // settings lock held

    NullBackendOptions m_options;
    AudioCallbacks* m_callbacks = nullptr;
    FileMicrophone m_microphone;
    std::array<std::atomic<CaptureStream*>, kMaxCaptures> m_captures{};
    std::vector<std::shared_ptr<CaptureStream>> m_captureOwners;  // UI thread only

    std::array<float, kBlock * 2> m_out{};
    // What was played, mono, for the room to hear later: a ring of m_played.size() frames.
    std::vector<float> m_played;
    std::int64_t m_playedEnd = 0;  // engine frames written into the ring so far
    std::array<float, kBlock> m_heard{};
    OutputFileTap m_output;  // the output file, written off the audio thread
    BlockClock m_clock;

    Mutex m_settingsLock;  // device settings, never taken by the audio thread
    double m_outputVolume = 1.0, m_inputVolume = 1.0;
    bool m_outputMuted = false, m_inputMuted = false;
    std::atomic<double> m_streamVolume{1.0};
    std::atomic<bool> m_streamMuted{false};
};

}  // namespace tunelarke
