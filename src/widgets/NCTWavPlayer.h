// The wave recorder and editor component: record, play, edit and show a wave.
#pragma once

#include "WaveContent.h"
#include "engine/AudioEngine.h"
#include "platform/InputSources.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace tunelarke
{

class CaptureStream;
class RecordingInput;

// The wave recorder and editor: shows a sound as a waveform, records it from the program's
// recording input, plays it, edits it (level, normalise, reverse) and reads and writes WAV files.
// It also offers the choice of playback and recording devices and the list of input sources.
// Operations that can fail return false and leave errorText(); the content then stays as it was.
// UI thread only.
class NCTWavPlayer final : public QWidget, public InputSources
{
    Q_OBJECT
  public:
    NCTWavPlayer(AudioEngine& engine, RecordingInput& input, QWidget* parent = nullptr);
    ~NCTWavPlayer() override;

    // --- Content ---
    bool OpenFile(const QString& path);
    bool SaveFile(const QString& path);
    void NewWave(int channels, int samplesPerSecond);
    void Close();
    bool ChangeLevel(int percent);
    bool Normalize(int percent);
    // Raises by percent, or only as far as the peak may go without passing ceilingPercent of
    // full scale; `applied` receives the percent it was raised by.
    bool RaiseLevel(int percent, int ceilingPercent, double* applied);
    bool Reverse();
    void ZoomIn();
    void ZoomOut();
    const WaveContent& content() const { return m_content; }
    QString errorText() const { return m_error; }

    // --- Sound ---
    // Records from the recording input, in the content's format, replacing the content, for at
    // most recordLimitFrames() (then the recording stops by itself, keeps what it has and says
    // so by recordingLimitReached).
    bool Record();
    static constexpr std::size_t kDefaultRecordLimit =
        std::size_t(60) * 60 * AudioEngine::kSampleRate;
    std::size_t recordLimitFrames() const { return m_recordLimit; }
    void setRecordLimitFrames(std::size_t frames) { m_recordLimit = frames; }
    void Play();
    // Ends playing or recording; what was recorded stays as the content.
    void Stop();
    bool isPlaying() const;
    bool isRecording() const { return m_capture != nullptr; }
    // Sound recorded or edited that no save has written since: set by Record and the edits,
    // cleared by SaveFile, OpenFile and NewWave.
    bool holdsUnsavedSound() const { return m_unsaved; }
    void setActive(bool active);
    bool Active() const { return m_active; }

    // --- Devices: 1 plays (the server's outputs), 2 records (its inputs); 0 is the default ---
    int Device1Count() const;
    void setDevice1(int device);
    bool Device1Usable() const;
    int Device2Count() const;
    void setDevice2(int device);
    bool Device2Usable() const;

    // --- Input sources: every input of the server, monitors included, numbered from 0, and last
    // the program's own output ---
    // Until one is set, the current source is the recording input in force; -1 when it is none of
    // the listed sources.
    int SourceIndex() const override;
    void setSourceIndex(int index) override { m_sourceIndex = static_cast<std::int16_t>(index); }
    // The last source's number; negative when there is none.
    int LastSource() const override;
    // What the source at SourceIndex is called; a microphone input says "Microphone".
    QString SourceName() const override;
    // Makes the source at SourceIndex the recording input.
    void setSourceSelected(bool selected) override;

    // The view: frames per pixel and the frame at the centre.
    double framesPerPixel() const { return m_framesPerPixel; }
    double viewCentre() const { return m_centre; }

  signals:
    void Progress(int percent);
    // A recording reached its longest and stopped by itself.
    void recordingLimitReached();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool fail(const QString& error);
    void stopPlaying();
    void drainCapture();
    void showWhole();
    void clampView();
    std::vector<AudioDeviceInfo> devices(bool sinks) const;
    WaveContent::Progress progress();

    AudioEngine& m_engine;
    EngineClient m_client;
    RecordingInput& m_input;
    WaveContent m_content;
    QString m_error;
    bool m_active = false;
    int m_device1 = 0, m_device2 = 0;
    static constexpr std::int16_t kInputInForce = -32768;
    std::int16_t m_sourceIndex = kInputInForce;
    bool m_unsaved = false;
    std::size_t m_recordLimit = kDefaultRecordLimit;

    AudioEngine::SourceId m_playing = 0;
    std::shared_ptr<CaptureStream> m_capture;
    QTimer m_drain;
    std::vector<float> m_block;

    double m_framesPerPixel = 1.0;
    double m_centre = 0.0;
};

}  // namespace tunelarke
