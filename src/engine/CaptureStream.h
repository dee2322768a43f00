// Captured sound on its way from the backend to a reader: a ring of frames with engine-clock
// stamps.
#pragma once

#include "SpscRing.h"

#include <atomic>
#include <cstdint>

namespace tunelarke
{

// Sound captured from one input device: float frames (mono, or interleaved stereo) at 44100 Hz in
// a lock-free ring, each block stamped with the engine frame at which it reached the microphone, so
// that a recording can be placed against the music the singer heard. The backend's capture thread
// produces; one reader thread (usually the UI) consumes.
class CaptureStream
{
  public:
    // UI thread.
    explicit CaptureStream(std::size_t capacityFrames, int channels = 1);

    int channels() const { return m_channels; }  // any thread
    // Copies up to maxFrames captured frames (maxFrames × channels floats) into dst; returns how
    // many frames. Reader thread.
    std::size_t read(float* dst, std::size_t maxFrames);
    // Frames waiting to be read. Reader thread.
    std::size_t available() const
    {
        return m_samples.readable() / static_cast<std::size_t>(m_channels);
    }
    // The engine frame at which the next frame that read() returns reached the microphone, or -1
    // when nothing has been captured yet. Reader thread.
    std::int64_t nextReadEngineFrame();
    // Frames lost because the reader fell behind by more than the ring holds. Any thread.
    std::uint64_t droppedFrames() const { return m_dropped.load(std::memory_order_relaxed); }
    // Holes the sound server left in the capture, each filled with silence in its place, and
    // the frames they held. Any thread.
    std::uint64_t gaps() const { return m_gaps.load(std::memory_order_relaxed); }
    std::uint64_t lostFrames() const { return m_lostFrames.load(std::memory_order_relaxed); }
    // How long a sound takes from the microphone to the program, in milliseconds, as the server
    // says. (A real server's backend then holds it CaptureTimeline::kHoldFrames more, to find the
    // holes the server left; the stamps are right either way.) Any thread.
    double latencyMs() const { return m_latencyMs.load(std::memory_order_relaxed); }

    // Captured frames, the first heard at the given engine frame. Audio thread.
    void pushCaptured(const float* frames, std::size_t count, std::int64_t engineFrameOfFirst);
    // Silence in place of frames the input did not give. Audio thread.
    void pushSilence(std::size_t frames, std::int64_t engineFrameOfFirst);
    // A hole of `frames` frames: silence in its place, counted. Audio thread.
    void fillGap(std::size_t frames, std::int64_t engineFrameOfFirst);
    // Counts a hole whose silence comes in with the captured sound. Audio thread.
    void noteGap(std::size_t frames);
    void setLatencyMs(double ms)
    {
        m_latencyMs.store(ms, std::memory_order_relaxed);
    }  // audio thread

  private:
    struct Stamp {
        std::uint64_t index = 0;        // position among the stored frames
        std::int64_t engineFrame = -1;  // engine frame of that stored frame
    };
    void stamp(std::int64_t engineFrame);  // real-time

    int m_channels;
    SpscRing<float> m_samples;
    SpscRing<Stamp> m_stamps;
    std::uint64_t m_written = 0;  // producer only
    std::uint64_t m_read = 0;     // reader only
    Stamp m_current;              // reader only: the stamp in force at m_read
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<double> m_latencyMs{0.0};
    std::atomic<std::uint64_t> m_gaps{0};
    std::atomic<std::uint64_t> m_lostFrames{0};
};

}  // namespace tunelarke
