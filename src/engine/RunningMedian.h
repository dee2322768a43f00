// The middle of the last few values of a figure that now and then goes astray.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace tunelarke
{

// Keeps the last N values told and gives their middle (or their near top): a value that a
// minority of stray ones (a late callback, a report taken at an awkward moment) does not move.
// Fixed size, no allocation: real-time safe. One thread.
template <std::size_t N> class RunningMedian
{
  public:
    void add(std::int64_t value)  // real-time
    {
        m_values[m_next] = value;
        m_next = (m_next + 1) % N;
        m_count = std::min(m_count + 1, N);
    }
    void clear() { m_next = m_count = 0; }  // real-time
    bool empty() const { return m_count == 0; }
    std::size_t count() const { return m_count; }
    // The middle of the values held; 0 when there are none. // real-time
    std::int64_t middle() const { return ranked(m_count / 2); }
    // The second largest of the values held (the largest while there is one): the top that one
    // stray value does not move; 0 when there are none. // real-time
    std::int64_t nearTop() const { return ranked(m_count > 1 ? m_count - 2 : 0); }

  private:
    // The value of rank `k` (0 the smallest) among those held.
    std::int64_t ranked(std::size_t k) const
    {
        if (m_count == 0)
            return 0;
        std::array<std::int64_t, N> v = m_values;
        const auto at = v.begin() + std::ptrdiff_t(k);
        std::nth_element(v.begin(), at, v.begin() + std::ptrdiff_t(m_count));
        return *at;
    }

    std::array<std::int64_t, N> m_values{};
    std::size_t m_next = 0, m_count = 0;
};

}  // namespace tunelarke
