#include "CaptureStream.h"

#include <algorithm>

namespace tunelarke {

CaptureStream::CaptureStream(std::size_t capacityFrames)
    : m_samples(capacityFrames), m_stamps(capacityFrames / 64 + 16)
{
}

void CaptureStream::stamp(std::int64_t engineFrame)  // real-time
{
    // When the stamp ring is full the reader extrapolates from the last stamp it has.
    m_stamps.push(Stamp{m_written, engineFrame});
}

void CaptureStream::pushCaptured(const float* mono, std::size_t frames,
                                 std::int64_t engineFrameOfFirst)  // real-time
{
    stamp(engineFrameOfFirst);
    const std::size_t stored = m_samples.push(mono, frames);
    m_written += stored;
    if (stored < frames)
        m_dropped.fetch_add(frames - stored, std::memory_order_relaxed);
}

void CaptureStream::pushSilence(std::size_t frames, std::int64_t engineFrameOfFirst)  // real-time
{
    static constexpr float kZeros[256] = {};
    while (frames > 0) {
        const std::size_t n = std::min<std::size_t>(frames, 256);
        pushCaptured(kZeros, n, engineFrameOfFirst);
        frames -= n;
        engineFrameOfFirst += static_cast<std::int64_t>(n);
    }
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
    const std::size_t n = m_samples.pop(dst, maxFrames);
    m_read += n;
    return n;
}

}  // namespace tunelarke
