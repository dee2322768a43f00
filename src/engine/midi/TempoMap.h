// Ticks to milliseconds and back through a song's tempo changes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tunelarke
{

// Song time: MIDI ticks to milliseconds and back. 500000 µs per quarter note until the first
// tempo event; then each tempo event from its tick on. A file with SMPTE division ticks at a fixed
// rate (1 s / (frames per second × ticks per frame)) whatever its tempo events say.
class TempoMap
{
  public:
    static constexpr std::uint32_t kDefaultTempo = 500000;  // µs per quarter note (120 BPM)

    TempoMap() : TempoMap(480, {}) {}  // any thread
    // division: the header's division word. tempos: (tick, µs per quarter note), in tick order;
    // zero tempos are ignored. Any thread.
    TempoMap(int division, const std::vector<std::pair<std::int64_t, std::uint32_t>>& tempos);

    double msAt(double tick) const;  // any thread
    double tickAt(double ms) const;  // any thread
    // The first tempo event's µs per quarter note, or 500000 when the song has none. Any thread.
    std::uint32_t firstTempo() const { return m_firstTempo; }
    // Milliseconds per tick under the first tempo. Any thread.
    double msPerTickAtStart() const { return m_segments.front().msPerTick; }
    bool isSmpte() const { return m_smpte; }  // any thread

  private:
    struct Segment {
        double tick;
        double ms;
        double msPerTick;
    };
    std::vector<Segment> m_segments;  // never empty, in tick order
    std::uint32_t m_firstTempo = kDefaultTempo;
    bool m_smpte = false;
};

}  // namespace tunelarke
