// The CPU time and memory this process uses, for the tool's benchmarks.
#pragma once

#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace tunelarke
{

// CPU seconds (user and system) this process has used so far.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The memory this process holds now (its resident set), in MB.
inline double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Starts a new measure of the process's peak memory (Linux's high-water mark of the resident set).
inline void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The most memory the process held since the last resetPeakMemory() (or its start), in MB.
inline double peakResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(4096, '\n');
    }
    return residentMb();
}

}  // namespace tunelarke
