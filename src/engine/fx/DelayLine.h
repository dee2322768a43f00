// A delay line that effects read and write a block at a time, and the fade that moves its read
// point without a jump.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace tunelarke
{

// A delay line of floats on a power-of-two ring, whose first kBlock samples are mirrored past
// its end, so that any kBlock samples in a row can be read in place. Sized by resize()
// (allocates); everything else is real-time. Blocks no longer than the delay never read what
// they write, so effects move whole blocks at a time and keep their arithmetic in plain arrays.
class DelayLine
{
  public:
    static constexpr std::size_t kBlock = 256;  // the longest block read or written at once

    // Room for delays up to maxDelay; clears it. UI thread (allocates).
    void resize(std::size_t maxDelay)
    {
        std::size_t size = 1;
        while (size < maxDelay + kBlock + 1)
            size <<= 1;
        m_size = size;
        m_buffer.assign(size + kBlock, 0.0f);
        m_mask = size - 1;
        m_write = 0;
    }
    void clear() { std::fill(m_buffer.begin(), m_buffer.end(), 0.0f); }  // real-time
    // The longest delay it can hold. Any thread.
    std::size_t capacity() const { return m_size > kBlock ? m_size - kBlock : 0; }
    // The sample written `delay` writes ago (1 … maxDelay). // real-time
    float read(std::size_t delay) const { return m_buffer[(m_write - delay) & m_mask]; }
    void write(float x)  // real-time
    {
        m_buffer[m_write] = x;
        if (m_write < kBlock)
            m_buffer[m_write + m_size] = x;
        m_write = (m_write + 1) & m_mask;
    }
    // The samples starting `delay` writes ago, oldest first, in place; count <= kBlock.
    // real-time
    const float* at(std::size_t delay) const
    {
        return m_buffer.data() + ((m_write - delay) & m_mask);
    }
    void readBlock(std::size_t delay, float* dst, std::size_t count) const  // real-time
    {
        std::copy_n(at(delay), count, dst);
    }
    void writeBlock(const float* src, std::size_t count)  // real-time, count <= kBlock
    {
        std::memcpy(m_buffer.data() + m_write, src, count * sizeof(float));
        // Keep the mirror: whatever lands in the first kBlock samples (directly or past the
        // end) is in both places.
        const std::size_t end = m_write + count;
        if (m_write < kBlock)
            std::copy_n(src, std::min(count, kBlock - m_write), m_buffer.data() + m_size + m_write);
        if (end > m_size)
            std::copy_n(m_buffer.data() + m_size, end - m_size, m_buffer.data());
        m_write = end & m_mask;
    }

  private:
    std::vector<float> m_buffer{0.0f};
    std::size_t m_size = 0;
    std::size_t m_mask = 0;
    std::size_t m_write = 0;
};

// Moves the read point of a delay line without a jump: while a change of delay is new, the sound
// at the new delay fades in over the sound at the old one, linearly over the fade's length.
class DelayCrossfade
{
  public:
    // The fade's length. Any thread, before the sound runs.
    void setLength(double seconds, double sampleRate)
    {
        m_step = static_cast<float>(1.0 / (seconds * sampleRate));
    }
    // A new delay: faded in from now on, or at once. Real-time.
    void begin(bool atOnce) { m_fade = atOnce ? 1.0f : 0.0f; }
    // `count` samples (at most DelayLine::kBlock) of `line` at `delay`, faded in over those at
    // `oldDelay` while a fade runs. Real-time.
    void read(const DelayLine& line, std::size_t delay, std::size_t oldDelay, float* dst,
              std::size_t count) const
    {
        line.readBlock(delay, dst, count);
        if (m_fade >= 1.0f)
            return;
        const float* older = line.at(oldDelay);
        for (std::size_t n = 0; n < count; ++n) {
            const float fade = std::min(1.0f, m_fade + m_step * float(n));
            dst[n] = fade * dst[n] + (1.0f - fade) * older[n];
        }
    }
    // The fade moves on by `count` samples, once every line of the block is read. Real-time.
    void advance(std::size_t count)
    {
        if (m_fade < 1.0f)
            m_fade = std::min(1.0f, m_fade + m_step * float(count));
    }

  private:
    float m_fade = 1.0f;  // 0 → 1 while a new delay fades in
    float m_step = 0.002f;
};

}  // namespace tunelarke
