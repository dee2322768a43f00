// The CPU time this process has used, for the tool's benchmarks.
#pragma once

#include <sys/resource.h>

namespace tunelarke {

// CPU seconds (user and system) this process has used so far.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace tunelarke
