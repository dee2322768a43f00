// The steady clock in nanoseconds, for stamping blocks.
#pragma once

#include <chrono>
#include <cstdint>

namespace tunelarke
{

// Nanoseconds on the steady clock: for timing blocks and waits, never the time of day. Any thread.
inline std::int64_t steadyNanos()  // real-time
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace tunelarke
