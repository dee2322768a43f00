#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace tunelarke {

// A delay line of floats on a power-of-two ring, whose first kBlock samples are mirrored past
// its end, so that any kBlock samples in a row can be read in place. Sized by resize()
// (allocates); everything else is real-time. Blocks no longer than the delay never read what
// they write, so effects move whole blocks at a time and keep their arithmetic in plain arrays.
class DelayLine {
  public:
    static constexpr std::size_t kBlock = 256;  // the longest block read or written at once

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
    // The longest delay it can hold.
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

// A gain that glides to its target, stepped once per block and ramped linearly inside it, so
// changes never click and the inner loops stay plain.
struct GlidingGain {
    float now = 1.0f;
    float target = 1.0f;
    // The per-sample increment over a block of `count` samples, given the share of the distance
    // left after one sample; `now` ends the block moved by count × increment. // real-time
    float ramp(std::size_t count, float retain)
    {
        if (count == 0 || now == target)
            return 0.0f;
        const float left = std::pow(retain, float(count));
        const float increment = (target - now) * (1.0f - left) / float(count);
        now = std::abs(target - now) * left < 1e-6f ? target : now + increment * float(count);
        return increment;
    }
};

}  // namespace tunelarke
