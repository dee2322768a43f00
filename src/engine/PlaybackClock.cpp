// Where the listener of a playback stream is, judged from the sound server's timing reports.
#include "PlaybackClock.h"

#include <algorithm>

namespace tunelarke
{

void PlaybackClock::restart()
{
    m_offsets.clear();
    m_placed = false;
}

void PlaybackClock::report(std::int64_t heardFrame, std::int64_t currentAt)
{
    m_offsets.add(heardFrame - currentAt);
    // Judged once a report, not at every request for sound.
    if (m_offsets.count() >= kLeastReports) {
        m_offset = m_offsets.nearTop();
        m_placed = true;
    }
}

std::int64_t PlaybackClock::queuedBefore(std::int64_t writeIndex, std::int64_t now) const
{
    return std::max<std::int64_t>(0, writeIndex - (m_offset + now));
}

void PlaybackClock::wrote(std::int64_t frames, std::int64_t now)
{
    m_writtenFrames += frames;
    m_behind.store(now - m_writtenFrames, std::memory_order_relaxed);
    m_behindKnown.store(true, std::memory_order_release);
}

bool PlaybackClock::serverBehind(std::int64_t* frames) const
{
    if (!m_behindKnown.load(std::memory_order_acquire))
        return false;
    *frames = m_behind.load(std::memory_order_relaxed);
    return true;
}

}  // namespace tunelarke
