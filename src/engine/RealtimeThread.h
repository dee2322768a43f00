// The audio thread's contract, checked: which thread is the audio thread, and what it must not do.
#pragma once

namespace tunelarke::realtime
{

// The audio thread's contract: while it runs the engine's callback it never allocates or frees
// memory, never takes a lock and never does I/O. A thread marks the stretch in which it plays
// that part with an AudioThreadScope; the program's own locks (Mutex) check the mark, and the
// test builds' allocation guard does too, reporting through the handler.

// True while the calling thread is inside an AudioThreadScope. // real-time
bool inAudioThread() noexcept;

// Marks the calling thread as the audio thread for its lifetime (nests). // real-time
class AudioThreadScope
{
  public:
    AudioThreadScope() noexcept;
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

  private:
    bool m_previous;
};

// Lifts the mark for a stretch that is the backend's own business and may block, such as the
// sound server's library writing a block. // real-time
class OutsideAudioThreadScope
{
  public:
    OutsideAudioThreadScope() noexcept;
    ~OutsideAudioThreadScope();
    OutsideAudioThreadScope(const OutsideAudioThreadScope&) = delete;
    OutsideAudioThreadScope& operator=(const OutsideAudioThreadScope&) = delete;

  private:
    bool m_previous;
};

// What happens when the contract is broken; `what` says how ("allocated memory"). The program
// ignores it (nullptr, the default); the tests abort with the message.
using ViolationHandler = void (*)(const char* what) noexcept;
void setViolationHandler(ViolationHandler handler) noexcept;
// Calls the handler when the calling thread is the audio thread. // real-time
void checkNotAudioThread(const char* what) noexcept;

}  // namespace tunelarke::realtime
