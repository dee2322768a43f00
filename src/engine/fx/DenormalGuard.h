// Flushing denormal numbers to zero while sound is processed.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace tunelarke
{

// Flushes denormals to zero for the length of a scope: decaying tails (reverb, echo, filters)
// must not slow the audio thread down.
class DenormalGuard
{
  public:
    DenormalGuard()  // real-time
    {
#if defined(__SSE__) || defined(__x86_64__)
        m_saved = _mm_getcsr();
        _mm_setcsr(m_saved | 0x8040);  // flush-to-zero and denormals-are-zero
#endif
    }
    ~DenormalGuard()
    {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(m_saved);
#endif
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

  private:
    unsigned m_saved = 0;
};

}  // namespace tunelarke
