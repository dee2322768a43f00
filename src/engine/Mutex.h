// The program's lock, which reports being taken on the audio thread.
#pragma once

#include "RealtimeThread.h"

#include <mutex>

namespace tunelarke
{

// The program's lock: a std::mutex that reports being taken on the audio thread, which must
// never wait for another thread. Use it with std::lock_guard, std::unique_lock and
// std::condition_variable_any.
class Mutex
{
  public:
    // Any thread but the audio thread.
    void lock()
    {
        realtime::checkNotAudioThread("took a lock");
        m_mutex.lock();
    }
    bool try_lock()
    {
        realtime::checkNotAudioThread("took a lock");
        return m_mutex.try_lock();
    }
    void unlock() { m_mutex.unlock(); }

  private:
    std::mutex m_mutex;
};

}  // namespace tunelarke
