#pragma once

#include "widgets/NCTWavPlayer.h"
#include "widgets/WaveContent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// A wave's samples as 16-bit values, for tests that compare what a file or a wave component holds
// exactly, and a file size limit for tests of a refused write.
namespace tunelarke::test
{

inline std::vector<int> asPcm16(const WaveContent& content)
{
    return std::vector<int>(content.samples().begin(), content.samples().end());
}

// The samples of a sound file as 16-bit values; empty when it cannot be read.
inline std::vector<int> fileSamples(const QString& path)
{
    WaveContent c;
    QString error;
    return c.load(path, &error) ? asPcm16(c) : std::vector<int>{};
}

// What a wave component holds, as 16-bit values.
inline std::vector<int> heldSamples(const NCTWavPlayer& nct)
{
    return asPcm16(nct.content());
}

// The samples scaled by a factor, rounded and clipped as 16-bit samples are.
inline std::vector<int> scaledPcm16(const std::vector<int>& in, double factor)
{
    std::vector<int> out;
    out.reserve(in.size());
    for (int v : in)
        out.push_back(static_cast<int>(std::clamp(std::lrint(v * factor), -32768L, 32767L)));
    return out;
}

// The largest difference between two sample lists of one length; a huge value when the lengths
// differ.
inline int largestDifference(const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.size() != b.size())
        return 1 << 30;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

}  // namespace tunelarke::test
