// The sound server's volumes and mutes as the program's mixer lines.
#pragma once

#include <QString>

#include <cstdint>

namespace tunelarke
{

class AudioEngine;
class Dialogs;
class InputChoice;
struct AudioDeviceInfo;

// The mixer of the sound server, line by line: the speakers are the server's default output,
// looked up at every read and write (so that the master level follows headphones plugged in), the
// microphone is the program's recording input (the server's default input when none is chosen),
// and the wave output is the program's own stream. The server has no line in, CD or synthesizer
// lines (the synthesizer lives inside the program): those are not found. A found line runs from 0
// to 65535, linear in the server's volume percentage (65535 is 100 %, 32768 is 50 %): a write v
// sets the amplitude (v / 65535)³, a read gives the cube root of the amplitude times 65535, at most
// 65535, the average of the channels. A write reaches the server at once without waiting for its
// answer; a read gives the server's last report, so it sees a write once the server has reported
// it back. Reads give 0 and writes do nothing for a line not found, or one whose device has gone.
// Volume writes are clamped to the line's bounds; a mute reads 0 or 1, and any write but 0 mutes.
// UI thread only.
class clsVolume final
{
  public:
    static constexpr int kMaximum = 65535;

    // Waits (at most 1 s) for the server's first list of devices. Without a sound server there is
    // no mixer, silently; a server that lists no output within that second gets the box "No mixer
    // found!". Either way no line is found.
    clsVolume(AudioEngine& engine, const InputChoice& recordingInput, Dialogs& dialogs);

    bool mixerFound() const { return m_found; }

    std::int32_t WaveVolume() const { return volume(Line::Speakers); }
    void setWaveVolume(std::int32_t v) { setVolume(Line::Speakers, v); }
    std::int32_t MicroVolume() const { return volume(Line::Microphone); }
    void setMicroVolume(std::int32_t v) { setVolume(Line::Microphone, v); }
    std::int32_t WaveInVolume() const { return volume(Line::WaveOut); }
    void setWaveInVolume(std::int32_t v) { setVolume(Line::WaveOut, v); }
    std::int32_t LineInVolume() const { return volume(Line::LineIn); }
    void setLineInVolume(std::int32_t v) { setVolume(Line::LineIn, v); }
    std::int32_t CD_Volume() const { return volume(Line::CD); }
    void setCD_Volume(std::int32_t v) { setVolume(Line::CD, v); }
    std::int32_t MIDIVolume() const { return volume(Line::Synthesizer); }
    void setMIDIVolume(std::int32_t v) { setVolume(Line::Synthesizer, v); }

    std::int32_t WaveMute() const { return mute(Line::Speakers); }
    void setWaveMute(std::int32_t v) { setMute(Line::Speakers, v); }
    std::int32_t MicroMute() const { return mute(Line::Microphone); }
    void setMicroMute(std::int32_t v) { setMute(Line::Microphone, v); }
    std::int32_t WaveInMute() const { return mute(Line::WaveOut); }
    void setWaveInMute(std::int32_t v) { setMute(Line::WaveOut, v); }
    std::int32_t LineInMute() const { return mute(Line::LineIn); }
    void setLineInMute(std::int32_t v) { setMute(Line::LineIn, v); }
    std::int32_t CD_Mute() const { return mute(Line::CD); }
    void setCD_Mute(std::int32_t v) { setMute(Line::CD, v); }
    std::int32_t MIDIMute() const { return mute(Line::Synthesizer); }
    void setMIDIMute(std::int32_t v) { setMute(Line::Synthesizer, v); }

    std::int32_t MinWaveVolume() const { return 0; }
    std::int32_t MaxWaveVolume() const { return maximum(Line::Speakers); }
    std::int32_t MinMicVolume() const { return 0; }
    std::int32_t MaxMicVolume() const { return maximum(Line::Microphone); }
    std::int32_t MinWavInVolume() const { return 0; }
    std::int32_t MaxWavInVolume() const { return maximum(Line::WaveOut); }
    std::int32_t MinLineInVolume() const { return 0; }
    std::int32_t MaxLineInVolume() const { return maximum(Line::LineIn); }
    std::int32_t MinCDVolume() const { return 0; }
    std::int32_t MaxCDVolume() const { return maximum(Line::CD); }
    std::int32_t MinMidVolume() const { return 0; }
    std::int32_t MaxMidVolume() const { return maximum(Line::Synthesizer); }

    // The server's amplitude for a mixer value, and the mixer value of an amplitude.
    static double amplitude(std::int32_t value);
    static std::int32_t value(double amplitude);

  private:
    enum class Line { Speakers, Microphone, WaveOut, LineIn, CD, Synthesizer };
    bool found(Line line) const;
    std::int32_t maximum(Line line) const { return found(line) ? kMaximum : 0; }
    // The device behind a device line now; false when it has gone (or the server has).
    bool device(Line line, AudioDeviceInfo* out) const;
    std::int32_t volume(Line line) const;
    void setVolume(Line line, std::int32_t v);
    std::int32_t mute(Line line) const;
    void setMute(Line line, std::int32_t v);

    AudioEngine& m_engine;
    const InputChoice& m_input;
    bool m_found = false;
};

}  // namespace tunelarke
