// Captured sound on its way from the backend to a reader: the ring and its stamps.
#include "CaptureStream.h"

#include <algorithm>

namespace tunelarke
{

CaptureStream::CaptureStream(std::size_t capacityFrames, int channels)
    : m_channels(channels < 1 ? 1 : channels),
      m_samples(capacityFrames * static_cast<std::size_t>(m_channels)),
      m_stamps(capacityFrames / 64 + 16)
{
}

void CaptureStream::stamp(std::int64_t engineFrame)  // real-time
{
    // When the stamp ring is full the reader extrapolates from the last stamp it has.
    m_stamps.push(Stamp{m_written, engineFrame});
}

void CaptureStream::pushCaptured(const float* frames, std::size_t count,
                                 std::int64_t engineFrameOfFirst)  // real-time
{
    stamp(engineFrameOfFirst);
    const auto channels = static_cast<std::size_t>(m_channels);
    // Whole frames only, so that the channels never slip.
    const std::size_t fit = std::min(count, m_samples.writable() / channels);
    m_samples.push(frames, fit * channels);
    m_written += fit;
    if (fit < count)
        m_dropped.fetch_add(count - fit, std::memory_order_relaxed);
}

void CaptureStream::pushSilence(std::size_t frames, std::int64_t engineFrameOfFirst)  // real-time
{
    static constexpr float kZeros[512] = {};
    const std::size_t chunk = 512 / static_cast<std::size_t>(m_channels);
    while (frames > 0) {
        const std::size_t n = std::min(frames, chunk);
        pushCaptured(kZeros, n, engineFrameOfFirst);
        frames -= n;
        engineFrameOfFirst += static_cast<std::int64_t>(n);
    }
}

void CaptureStream::fillGap(std::size_t frames, std::int64_t engineFrameOfFirst)  // real-time
{
    noteGap(frames);
    pushSilence(frames, engineFrameOfFirst);
}

void CaptureStream::noteGap(std::size_t frames)  // real-time
{
    m_gaps.fetch_add(1, std::memory_order_relaxed);
    m_lostFrames.fetch_add(frames, std::memory_order_relaxed);
}

std::int64_t CaptureStream::nextReadEngineFrame()
{
    Stamp next;
    while (m_stamps.peek(next) && next.index <= m_read) {
        m_current = next;
        m_stamps.pop(next);
    }
    if (m_current.engineFrame < 0)
        return -1;
    return m_current.engineFrame + static_cast<std::int64_t>(m_read - m_current.index);
}

std::size_t CaptureStream::read(float* dst, std::size_t maxFrames)
{
    nextReadEngineFrame();  // brings the stamp in force up to date before m_read moves on
    const auto channels = static_cast<std::size_t>(m_channels);
    const std::size_t n = m_samples.pop(dst, maxFrames * channels) / channels;
    m_read += n;
    return n;
}

}  // namespace tunelarke
