// Reading standard MIDI files, bounded and safe against broken ones.
#pragma once

#include "TempoMap.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace tunelarke {

// One event of a track, in file order.
struct MidiEvent {
    std::int64_t tick = 0;      // absolute tick within its track
    std::uint8_t status = 0;    // 0x80..0xEF channel message; 0xF0 or 0xF7 sysex; 0xFF meta
    std::uint8_t type = 0;      // meta type (status 0xFF)
    std::uint8_t data1 = 0;     // channel messages: first data byte
    std::uint8_t data2 = 0;     // channel messages: second data byte (0 for one-byte messages)
    std::uint32_t offset = 0;   // meta and sysex: where the payload starts in MidiFile::bytes()
    std::uint32_t length = 0;   // meta and sysex: payload length in bytes
    std::uint16_t track = 0;

    bool isChannel() const { return status >= 0x80 && status < 0xF0; }  // any thread
    bool isMeta() const { return status == 0xFF; }  // any thread
    int channel() const { return status & 0x0F; }  // any thread
};

// A Standard MIDI File read leniently, as players in the wild do: formats 0, 1 and 2; running
// status, which survives meta and sysex events; sysex; unknown chunks skipped; a track whose length
// runs past the end of the file read to the end of the file; SMPTE division; RMI files (a RIFF
// "RMID" wrapper whose "data" chunk is the MIDI file). Only a file without an "MThd" header or
// without any "MTrk" track is refused. Whatever the bytes, reading never leaves the buffer and
// always ends.
class MidiFile {
public:
    enum class Status { Ok, NotFound, ReadError, NotMidi };

    static MidiFile load(const QString& path);  // any thread
    static MidiFile parse(std::vector<std::uint8_t> bytes);  // any thread

    Status status() const { return m_status; }  // any thread
    bool ok() const { return m_status == Status::Ok; }  // any thread
    int format() const { return m_format; }  // any thread
    // Any thread.
    int division() const { return m_division; }  // the header's word, as written
    const std::vector<std::vector<MidiEvent>>& tracks() const { return m_tracks; }  // any thread
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }  // any thread
    std::span<const std::uint8_t> payload(const MidiEvent& e) const
    {
        return {m_bytes.data() + e.offset, e.length};
    }

    // The tracks that play: every track, except that a format 2 file plays its first one.
    // Any thread.
    int playedTrackCount() const;
    // The events of the played tracks merged in time order (equal ticks keep track order).
    // Any thread.
    std::vector<MidiEvent> playOrder() const;
    // The played tracks' tempo map. Any thread.
    TempoMap tempoMap() const;
    // The tick of the last event of the played tracks (end-of-track included). Any thread.
    std::int64_t lastTick() const;

private:
    bool parseSmf(std::size_t start, std::size_t end);
    void parseTrack(std::size_t start, std::size_t end, std::uint16_t index);

    Status m_status = Status::NotMidi;
    int m_format = 0;
    int m_division = 96;
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::vector<MidiEvent>> m_tracks;
};

}  // namespace tunelarke
