// A capture device: the input the voice is recorded from.
#pragma once

#include "AudioBackend.h"
#include "EngineClient.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace tunelarke
{

class AudioEngine;
class CaptureStream;
class InputChoice;

// One entry of the list of capture devices.
struct CaptureDeviceEntry {
    QString description;  // what a person reads
    QString identifier;   // which input; empty for the program's recording input
};

// What a capture device can record.
struct CaptureCaps {
    int channels = 0;
    // One bit for each of the twelve standard formats it accepts: 1 = 11025 Hz 8 bits mono,
    // 2 = … stereo, 4 = 11025 Hz 16 bits mono, … 2048 = 44100 Hz 16 bits stereo.
    std::uint32_t formats = 0;
};

// A device to record the voice from: an input of the sound server. An empty identifier stands
// for the program's recording input as it is when capture starts, so that choosing another input
// applies to the next recording. UI thread only.
class CaptureDevice
{
  public:
    // The sound server converts any of the twelve formats, so every input accepts them all.
    static constexpr std::uint32_t kAllFormats = 0xFFF;

    // The devices the program offers: its recording input alone, with the description the
    // server gives the input in force (a plain name when the server cannot say). UI thread.
    static std::vector<CaptureDeviceEntry> enumerate(AudioEngine& engine, const InputChoice& input);

    // Opens the device named by `identifier`; null, with the server's error, when that input
    // does not exist or cannot be asked. UI thread.
    static std::unique_ptr<CaptureDevice> create(AudioEngine& engine, const InputChoice& input,
                                                 const QString& identifier, SoundError* error);

    // True for the errors that only mean that there is no device to record from: start-up
    // passes over them quietly, and the recorder reports them when asked to record. UI thread.
    static bool isMissingDeviceError(int number);

    QString identifier() const { return m_identifier; }  // UI thread
    // The server's name of the input that capture would use now; empty for its default input.
    // UI thread.
    QString sourceName() const;

    // Channel count and formats of the input in force. UI thread.
    bool GetCaps(CaptureCaps* caps, SoundError* error) const;

    // Starts capturing mono sound (floats) at 44100 Hz into a ring of `capacityFrames`; the
    // capture runs when this returns. Null, with the server's error, when it cannot start.
    // UI thread.
    std::shared_ptr<CaptureStream> startCapture(std::size_t capacityFrames, SoundError* error);
    // Ends a capture; the ring keeps what was captured until it is read. UI thread.
    void stopCapture(const std::shared_ptr<CaptureStream>& stream);

  private:
    CaptureDevice(AudioEngine& engine, const InputChoice& input, QString identifier);

    AudioEngine& m_engine;
    EngineClient m_client;
    const InputChoice& m_input;
    QString m_identifier;
};

}  // namespace tunelarke
