// The audio thread's contract, checked: which thread is the audio thread, and what it must not do.
#include "RealtimeThread.h"

#include <atomic>

namespace tunelarke::realtime
{

namespace
{
thread_local bool t_inAudioThread = false;
std::atomic<ViolationHandler> g_handler{nullptr};
}  // namespace

bool inAudioThread() noexcept
{
    return t_inAudioThread;
}

AudioThreadScope::AudioThreadScope() noexcept : m_previous(t_inAudioThread)
{
    t_inAudioThread = true;
}

AudioThreadScope::~AudioThreadScope()
{
    t_inAudioThread = m_previous;
}

OutsideAudioThreadScope::OutsideAudioThreadScope() noexcept : m_previous(t_inAudioThread)
{
    t_inAudioThread = false;
}

OutsideAudioThreadScope::~OutsideAudioThreadScope()
{
    t_inAudioThread = m_previous;
}

void setViolationHandler(ViolationHandler handler) noexcept
{
    g_handler.store(handler);
}

void checkNotAudioThread(const char* what) noexcept
{
    if (!t_inAudioThread)
        return;
    if (ViolationHandler handler = g_handler.load(std::memory_order_relaxed))
        handler(what);
}

}  // namespace tunelarke::realtime
