// Ticks to milliseconds and back through a song's tempo changes.
#include "TempoMap.h"

#include <algorithm>

namespace tunelarke
{

TempoMap::TempoMap(int division, const std::vector<std::pair<std::int64_t, std::uint32_t>>& tempos)
{
    division &= 0xFFFF;
    if (division & 0x8000) {
        // SMPTE: the high byte is minus the frames per second, the low byte ticks per frame.
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if (fps > 0 && ticksPerFrame > 0) {
            m_smpte = true;
            m_segments.push_back({0.0, 0.0, 1000.0 / (fps * ticksPerFrame)});
        } else {
            division = 0;  // unusable: fall back below
        }
    }
    for (const auto& [tick, tempo] : tempos)
        if (tempo > 0) {
            m_firstTempo = tempo;
            break;
        }
    if (m_smpte)
        return;

    const double ppq = division > 0 ? division : 96;  // a zero division cannot be timed: assume 96
    m_segments.push_back({0.0, 0.0, kDefaultTempo / 1000.0 / ppq});
    for (const auto& [tick, tempo] : tempos) {
        if (tempo == 0)
            continue;
        const double t = static_cast<double>(std::max<std::int64_t>(0, tick));
        Segment& last = m_segments.back();
        const double msPerTick = tempo / 1000.0 / ppq;
        if (t <= last.tick) {
            // Several tempos at one tick: the last one holds from there.
            last.msPerTick = msPerTick;
            continue;
        }
        m_segments.push_back({t, last.ms + (t - last.tick) * last.msPerTick, msPerTick});
    }
}

double TempoMap::msAt(double tick) const
{
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), tick,
                               [](double t, const Segment& s) { return t < s.tick; });
    const Segment& s = it == m_segments.begin() ? m_segments.front() : *(it - 1);
    return s.ms + (tick - s.tick) * s.msPerTick;
}

double TempoMap::tickAt(double ms) const
{
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), ms,
                               [](double m, const Segment& s) { return m < s.ms; });
    const Segment& s = it == m_segments.begin() ? m_segments.front() : *(it - 1);
    return s.tick + (ms - s.ms) / s.msPerTick;
}

}  // namespace tunelarke
