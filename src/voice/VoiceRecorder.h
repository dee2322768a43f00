// The voice recorder: a take from the capture device, placed on the engine clock.
#pragma once

#include "engine/AudioBackend.h"
#include "engine/EngineClient.h"
#include "engine/WaveFormat.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace tunelarke
{

class AudioEngine;
class CaptureDevice;
class CaptureStream;
class Dialogs;
class EventHost;
class TakeWriter;

// Records the singer's voice into the take file: PCM, mono, 44100 Hz, 16 bits, whatever the
// format lists show. The sound goes from the capture ring to the file on a writing thread as it
// arrives, so the take holds exactly the sound from start to stop, however long it runs, and stays
// a valid WAV file if the program dies while recording. UI thread only.
class VoiceRecorder
{
  public:
    // The capture format: the take's header is written from it.
    static constexpr WaveFormat kCaptureFormat{};
    // Seconds of sound the capture ring holds while the writer catches up.
    static constexpr int kRingSeconds = 12;

    // `takePath` gives the path of the take file when a recording starts (the main window's
    // txtPathToFile); `captureObject` the capture device chosen in the device list, or null.
    VoiceRecorder(AudioEngine& engine, EventHost& events, Dialogs& dialogs,
                  std::function<QString()> takePath,
                  std::function<std::shared_ptr<CaptureDevice>()> captureObject);
    ~VoiceRecorder();
    VoiceRecorder(const VoiceRecorder&) = delete;
    VoiceRecorder& operator=(const VoiceRecorder&) = delete;

    // Replaces the take file and starts capturing into it; returns once capture runs, or after
    // telling the user why it cannot.
    void StartRecording();
    // Appends the last captured sound, completes the header and closes the take file. False,
    // changing nothing, when no recording runs.
    bool StopRecording();
    // Creates the take file at the path given and writes its header with both sizes 0. False
    // after telling the user that the file cannot be created.
    bool CreateTakeFile(const WaveFormat& format);

    // The capture event's work, run through the main window's event callback: it takes note of
    // what the writer has appended and tells the user, once, when writing failed.
    void captureStep();
    int captureEventId() const { return m_captureEventId; }

    bool isCapturing() const { return m_writer != nullptr; }
    // True once writing the take has failed (the user has been told).
    bool writeFailed() const { return m_failureReported; }
    // Sample bytes in the take file so far.
    std::int64_t bytesWritten() const { return m_bytesWritten; }
    // The path of the take being recorded, or of the last one.
    QString path() const { return m_path; }
    // The engine frame at which the take's first sample reached the microphone; -1 when unknown.
    std::int64_t firstEngineFrame() const { return m_firstEngineFrame; }
    // Holes the sound server left in the last take (each filled with silence in its place), and
    // the frames they held.
    std::uint64_t gaps() const { return m_gaps; }
    std::uint64_t lostFrames() const { return m_lostFrames; }

  private:
    void reportWriteFailure();
    void showCannotStart(const SoundError& error);

    AudioEngine& m_engine;
    EngineClient m_client;
    EventHost& m_events;
    Dialogs& m_dialogs;
    std::function<QString()> m_takePath;
    std::function<std::shared_ptr<CaptureDevice>()> m_captureObject;

    QString m_path;
    int m_fd = -1;
    std::shared_ptr<CaptureDevice> m_device;   // the device of the running capture
    std::shared_ptr<CaptureStream> m_capture;  // the capture ring while recording
    std::unique_ptr<TakeWriter> m_writer;      // while recording
    int m_captureEventId = 0;
    std::int64_t m_bytesWritten = 0;
    std::int64_t m_firstEngineFrame = -1;
    std::uint64_t m_gaps = 0;
    std::uint64_t m_lostFrames = 0;
    bool m_failureReported = false;
};

}  // namespace tunelarke
