#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace tunelarke::test
{

// Builds Standard MIDI Files byte by byte, for fixtures that show one case each.
class TrackBuilder
{
  public:
    // Appends a delta time as a variable-length quantity.
    TrackBuilder& delta(std::uint32_t ticks);
    // Appends raw bytes (a status byte and its data, or data alone for running status).
    TrackBuilder& bytes(std::initializer_list<std::uint8_t> b);
    TrackBuilder& event(std::uint32_t ticks, std::initializer_list<std::uint8_t> b)
    {
        return delta(ticks).bytes(b);
    }
    TrackBuilder& tempo(std::uint32_t ticks, std::uint32_t usPerQuarter);
    TrackBuilder& meta(std::uint32_t ticks, std::uint8_t type,
                       const std::vector<std::uint8_t>& data);
    TrackBuilder& text(std::uint32_t ticks, std::uint8_t type, const char* utf8);
    TrackBuilder& endOfTrack(std::uint32_t ticks = 0);
    const std::vector<std::uint8_t>& data() const { return m_data; }

  private:
    std::vector<std::uint8_t> m_data;
};

std::vector<std::uint8_t> vlq(std::uint32_t value);
// "MThd" with the given fields, then each track as an "MTrk" chunk.
std::vector<std::uint8_t> smf(int format, int division, const std::vector<TrackBuilder>& tracks);
// Any chunk: 4-character id, big-endian length, body.
std::vector<std::uint8_t> chunk(const char* id, const std::vector<std::uint8_t>& body);
// A RIFF "RMID" file whose "data" chunk is `midi`.
std::vector<std::uint8_t> rmid(const std::vector<std::uint8_t>& midi);
bool writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes);

// Division 500 at 120 BPM: one tick is one millisecond.
inline constexpr int kDivision = 500;

struct Note {
    int channel, key;
    std::uint32_t startMs, lengthMs;
};

// A format 0 song of the given notes (and programs, as channel and program), `endMs` long, its
// first tempo `tempo` µs a quarter from tick 0 (one tick = tempo / 500000 ms).
std::vector<std::uint8_t> song(const std::vector<Note>& notes, std::uint32_t endMs,
                               std::uint32_t tempo = 500000,
                               const std::vector<std::pair<int, int>>& programs = {});

}  // namespace tunelarke::test
