// A lock-free ring for one producer thread and one consumer thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace tunelarke
{

// A lock-free ring of T for exactly one producer thread and one consumer thread. The storage is
// allocated once, in the constructor; push and pop never allocate, lock or block.
template <typename T> class SpscRing
{
  public:
    explicit SpscRing(std::size_t capacity) : m_buffer(capacity + 1), m_size(capacity + 1) {}

    std::size_t capacity() const { return m_size - 1; }  // any thread

    // Writes up to n items; returns how many fit. Producer thread (real-time).
    std::size_t push(const T* items, std::size_t n)
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t tail = m_tail.load(std::memory_order_acquire);
        const std::size_t free = (tail + m_size - head - 1) % m_size;
        const std::size_t count = n < free ? n : free;
        for (std::size_t i = 0, at = head; i < count; ++i) {
            m_buffer[at] = items[i];
            at = at + 1 == m_size ? 0 : at + 1;
        }
        m_head.store((head + count) % m_size, std::memory_order_release);
        return count;
    }
    bool push(const T& item) { return push(&item, 1) == 1; }  // producer thread

    // Reads up to n items; returns how many were read. Consumer thread (real-time).
    std::size_t pop(T* items, std::size_t n)
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        const std::size_t head = m_head.load(std::memory_order_acquire);
        const std::size_t used = (head + m_size - tail) % m_size;
        const std::size_t count = n < used ? n : used;
        for (std::size_t i = 0, at = tail; i < count; ++i) {
            items[i] = m_buffer[at];
            at = at + 1 == m_size ? 0 : at + 1;
        }
        m_tail.store((tail + count) % m_size, std::memory_order_release);
        return count;
    }
    bool pop(T& item) { return pop(&item, 1) == 1; }  // consumer thread

    // The oldest item without removing it; false when empty. Consumer side.
    bool peek(T& item) const
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return false;
        item = m_buffer[tail];
        return true;
    }

    // Room for items (exact on the producer side, a lower bound elsewhere). // real-time
    std::size_t writable() const
    {
        const std::size_t head = m_head.load(std::memory_order_acquire);
        const std::size_t tail = m_tail.load(std::memory_order_acquire);
        return (tail + m_size - head - 1) % m_size;
    }

    // Items waiting to be read (exact on the consumer side, a lower bound elsewhere).
    std::size_t readable() const
    {
        const std::size_t head = m_head.load(std::memory_order_acquire);
        const std::size_t tail = m_tail.load(std::memory_order_acquire);
        return (head + m_size - tail) % m_size;
    }

  private:
    std::vector<T> m_buffer;
    const std::size_t m_size;
    alignas(64) std::atomic<std::size_t> m_head{0};  // written by the producer
    alignas(64) std::atomic<std::size_t> m_tail{0};  // written by the consumer
};

}  // namespace tunelarke
