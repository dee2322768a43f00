// Reading standard MIDI files, bounded and safe against broken ones.
#pragma once

#include "TempoMap.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace tunelarke
{

// One event of a track, in file order.
struct MidiEvent {
    std::int64_t tick = 0;     // absolute tick within its track
    std::uint8_t status = 0;   // 0x80..0xEF channel message; 0xF0 or 0xF7 sysex; 0xFF meta
    std::uint8_t type = 0;     // meta type (status 0xFF)
    std::uint8_t data1 = 0;    // channel messages: first data byte
    std::uint8_t data2 = 0;    // channel messages: second data byte (0 for one-byte messages)
    std::uint32_t offset = 0;  // meta and sysex: where the payload starts in MidiFile::bytes()
    std::uint32_t length = 0;  // meta and sysex: payload length in bytes
    std::uint16_t track = 0;

    bool isChannel() const { return status >= 0x80 && status < 0xF0; }  // any thread
    bool isMeta() const { return status == 0xFF; }                      // any thread
    int channel() const { return status & 0x0F; }                       // any thread
};

// A Standard MIDI File read leniently, as players in the wild do: formats 0, 1 and 2; running
// status, which survives meta and sysex events; sysex; unknown chunks skipped; a track whose length
// runs past the end of the file read to the end of the file; SMPTE division; RMI files (a RIFF
// "RMID" wrapper whose "data" chunk is the MIDI file). Only a file without an "MThd" header or
// without any "MTrk" track is refused. Whatever the bytes, reading never leaves the buffer and
// always ends.
class MidiFile
{
  public:
    // Damaged: MIDI, but its events reach further than any song (kMaxSongMs), or the file is
    // larger than any song (kMaxMidiFileBytes); error() says which.
    enum class Status { Ok, NotFound, ReadError, NotMidi, Damaged };
    // No song is longer; a file whose events reach past this is damaged.
    static constexpr double kMaxSongMs = 6.0 * 3600.0 * 1000.0;

    // Reads only regular files, never waiting on a pipe or a device. Any thread.
    static MidiFile load(const QString& path);               // any thread
    static MidiFile parse(std::vector<std::uint8_t> bytes);  // any thread

    Status status() const { return m_status; }          // any thread
    bool ok() const { return m_status == Status::Ok; }  // any thread
    // Why the file could not be read, in words for the singer (empty when it was). Any thread.
    const QString& error() const { return m_error; }
    int format() const { return m_format; }  // any thread
    // Any thread.
    int division() const { return m_division; }  // the header's word, as written
    const std::vector<std::vector<MidiEvent>>& tracks() const { return m_tracks; }  // any thread
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }              // any thread
    std::span<const std::uint8_t> payload(const MidiEvent& e) const
    {
        return {m_bytes.data() + e.offset, e.length};
    }

    // The tracks that play: every track (a format 2 file's sequences one after another).
    // Any thread.
    int playedTrackCount() const;
    // The tick at which a track starts in the song: 0, or in a format 2 file the end of the
    // sequences before it. Any thread.
    std::int64_t trackStart(std::size_t track) const;
    // The events of the played tracks merged in song time order (equal ticks keep track order),
    // each tick counted from the song's start. Any thread.
    std::vector<MidiEvent> playOrder() const;
    // The played tracks' tempo map. Any thread.
    TempoMap tempoMap() const;
    // The tick of the last event of the played tracks (end-of-track included). Any thread.
    std::int64_t lastTick() const;
    // The tick of the last note event (on or off), text or lyric of the played tracks: the last
    // the singer hears or sees; lastTick() for a file with none of them. Any thread.
    std::int64_t lastSoundTick() const;

  private:
    bool parseSmf(std::size_t start, std::size_t end);
    void parseTrack(std::size_t start, std::size_t end, std::uint16_t index);

    Status m_status = Status::NotMidi;
    QString m_error;
    int m_format = 0;
    int m_division = 96;
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::vector<MidiEvent>> m_tracks;
};

}  // namespace tunelarke
