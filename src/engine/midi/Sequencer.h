// The sequencer: MIDI files played on the engine, with the sequencer's error codes.
#pragma once

#include "engine/AudioEngine.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

namespace tunelarke
{

class MidiPlayer;
class SoundFontBank;

// A MIDI file player with the commands of a media-control sequencer device: open a file and get a
// device id, lengths and positions in milliseconds, mode codes, tempo, play, play from, pause,
// stop, seek to start or end, close; and the MIDI output volume. Each command returns 0 or an
// error code of the sequencer's message table. UI thread only.
class Sequencer
{
  public:
    // Mode codes a device reports.
    enum Mode : std::uint32_t {
        NotReady = 524,
        Stopped = 525,
        Playing = 526,
        Recording = 527,
        Seeking = 528,
        Paused = 529,
        Open = 530,
    };
    // Error codes.
    enum Error : std::uint32_t {
        Ok = 0,
        InvalidDevice = 263,     // a command to a closed or absent device
        CannotLoadDriver = 266,  // no SoundFont or no synthesiser
        FileNotFound = 275,
        InternalError = 277,
        InvalidFile = 296,  // not a MIDI file
    };

    Sequencer(AudioEngine& engine, SoundFontBank& bank);
    ~Sequencer();

    std::uint32_t open(const QString& path, std::uint32_t& deviceId);
    // Why the last open failed, in words for the singer (empty after one that worked). UI thread.
    const QString& openError() const { return m_openError; }
    std::uint32_t close(std::uint32_t id);
    std::uint32_t setTimeFormatMilliseconds(std::uint32_t id);
    std::uint32_t length(std::uint32_t id, std::uint32_t& ms);
    std::uint32_t position(std::uint32_t id, std::uint32_t& ms);
    std::uint32_t mode(std::uint32_t id, std::uint32_t& mode);
    // Beats per minute: round(60 000 000 / the song's first tempo), scaled by the speed set.
    std::uint32_t tempo(std::uint32_t id, std::uint32_t& bpm);
    // Plays the song at bpm / (its own first tempo in BPM) of its speed: writing back what
    // tempo() gave keeps the song's own tempo map exactly.
    std::uint32_t setTempo(std::uint32_t id, std::uint32_t bpm);
    // Plays from the position held; the sound of the start comes at engine frame `startFrame`
    // (0, or a frame already rendered: as soon as the engine renders again).
    std::uint32_t play(std::uint32_t id, std::int64_t startFrame = 0);
    // The engine frame at which the device's last play command took effect; -1 before it has.
    std::int64_t firstFrame(std::uint32_t id) const;
    std::uint32_t playFrom(std::uint32_t id, std::uint32_t ms);
    std::uint32_t pause(std::uint32_t id);
    std::uint32_t stop(std::uint32_t id);
    std::uint32_t seekToStart(std::uint32_t id);
    std::uint32_t seekToEnd(std::uint32_t id);

    // The MIDI output volume: low 16 bits the left channel, high 16 bits the right, each
    // 0 … 65535, applied as an amplitude factor to every song's sound.
    void setMidiOutVolume(std::uint32_t volume);
    std::uint32_t midiOutVolume() const { return m_volume; }
    // Semitones for every channel but the drums, of every song open and those opened later.
    void setTranspose(int semitones);
    int transpose() const { return m_transpose; }

    // The player behind a device, for the song controls of later steps; null when not open.
    MidiPlayer* player(std::uint32_t id);

  private:
    struct Device {
        std::shared_ptr<MidiPlayer> player;
        AudioEngine::SourceId source = 0;
        std::uint32_t songBpm = 120;
    };
    Device* device(std::uint32_t id);
    // Runs a command on an open device; a closed or absent one answers InvalidDevice.
    template <typename Command> std::uint32_t withDevice(std::uint32_t id, Command command);
    void applyVolume(MidiPlayer& player) const;

    AudioEngine& m_engine;
    EngineClient m_client;
    SoundFontBank& m_bank;
    std::map<std::uint32_t, Device> m_devices;
    std::uint32_t m_nextId = 1;
    QString m_openError;
    std::uint32_t m_volume = 0xFFFFFFFFu;
    int m_transpose = 0;
};

}  // namespace tunelarke
