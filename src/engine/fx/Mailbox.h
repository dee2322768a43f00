// A lock-free mailbox that hands an effect's new settings to the audio thread.
#pragma once

#include <atomic>

namespace tunelarke
{

// Hands the latest value from one writer thread to one reader thread without locks: a triple
// buffer. The reader sees each value at most once, always the newest, never a torn one.
template <typename T> class Mailbox
{
  public:
    // Writer side.
    void post(const T& value)
    {
        m_slots[m_write] = value;
        const int previous = m_shared.exchange(m_write | kFresh, std::memory_order_acq_rel);
        m_write = previous & kIndex;
    }
    // Reader side: true, with the newest value, when one was posted since the last take.
    // real-time
    bool take(T& value)
    {
        if ((m_shared.load(std::memory_order_acquire) & kFresh) == 0)
            return false;
        const int previous = m_shared.exchange(m_read, std::memory_order_acq_rel);
        m_read = previous & kIndex;
        value = m_slots[m_read];
        return true;
    }

  private:
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4;
    T m_slots[3]{};
    std::atomic<int> m_shared{1};
    int m_write = 0;  // writer only
    int m_read = 2;   // reader only
};

}  // namespace tunelarke
