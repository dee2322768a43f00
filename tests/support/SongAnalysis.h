// Finding known sounds in what the program recorded or saved: a reference located and taken away
// block by block, and the distance between a song's marker and a click sung against it.
#pragma once

#include "engine/SoundBuffer.h"
#include "support/Signal.h"
#include "support/TestSources.h"
#include "support/TransportRig.h"
#include "widgets/WaveContent.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace tunelarke::test
{

inline constexpr double kClickHz = 6800.0;  // between the marker's harmonics
inline constexpr double kFramesPerMs = 44.1;

// Finds the reference in the signal: where a window of it from `from`, slid over lags
// 0…maxLag, fits best.
inline long find(const std::vector<float>& signal, const std::vector<float>& reference,
                 std::size_t from, std::size_t window, long maxLag)
{
    long best = 0;
    double bestScore = -1.0;
    for (long lag = 0; lag <= maxLag; ++lag) {
        double xy = 0;
        for (std::size_t i = from; i < from + window && i < reference.size(); ++i) {
            const long at = lag + long(i);
            if (at >= long(signal.size()))
                break;
            xy += double(signal[std::size_t(at)]) * reference[i];
        }
        if (xy > bestScore) {
            bestScore = xy;
            best = lag;
        }
    }
    return best;
}

// The reference found block by block around a lag: each block of the signal is matched at its own
// best lag within `slack` frames and the best-fitting copy of the reference there is taken away.
// Gives what is left and how alike signal and reference are over those blocks.
struct Fit {
    std::vector<float> rest;
    double correlation = 0.0;
};

inline Fit fitBlocks(const std::vector<float>& signal, const std::vector<float>& reference,
                     long lag, long slack)
{
    constexpr long kBlock = 4096;
    Fit fit{signal, 0.0};
    double sxy = 0, sxx = 0, syy = 0;
    for (long begin = std::max(0L, lag); begin + kBlock <= long(signal.size()); begin += kBlock) {
        double bestXy = -1e300, bestYy = 0;
        long best = lag;
        for (long l = lag - slack; l <= lag + slack; ++l) {
            if (begin - l < 0 || begin - l + kBlock > long(reference.size()))
                continue;
            double xy = 0, yy = 0;
            for (long i = 0; i < kBlock; ++i) {
                const double y = reference[std::size_t(begin - l + i)];
                xy += signal[std::size_t(begin + i)] * y;
                yy += y * y;
            }
            if (xy > bestXy) {
                bestXy = xy;
                bestYy = yy;
                best = l;
            }
        }
        if (bestYy <= 0)
            continue;
        double xx = 0;
        const double a = bestXy / bestYy;
        for (long i = 0; i < kBlock; ++i) {
            xx += double(signal[std::size_t(begin + i)]) * signal[std::size_t(begin + i)];
            fit.rest[std::size_t(begin + i)] -= float(a * reference[std::size_t(begin - best + i)]);
        }
        sxy += bestXy;
        sxx += xx;
        syy += bestYy;
    }
    fit.correlation = sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
    return fit;
}

inline std::vector<float> mono(const WaveContent& c)
{
    std::vector<float> out(c.frames());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = c.channels() == 2 ? 0.5f * (c.value(2 * i) + c.value(2 * i + 1)) : c.value(i);
    return out;
}

// The sample at which a tone of `hz` first reaches half its greatest level in `x`; -1 when it is
// not there at all.
inline long toneOnset(const std::vector<float>& x, double hz)
{
    constexpr std::size_t kWindow = 256, kHop = 16;
    std::vector<double> level;
    for (std::size_t at = 0; at + kWindow <= x.size(); at += kHop)
        level.push_back(toneAmplitude(x.data() + at, kWindow, hz));
    if (level.empty())
        return -1;
    const double top = *std::max_element(level.begin(), level.end());
    if (top < 1e-3)
        return -1;
    for (std::size_t i = 0; i < level.size(); ++i)
        if (level[i] >= 0.5 * top)
            return long(i * kHop + kWindow / 2);
    return -1;
}

// Milliseconds from the marker (at `markerHz`: a song in another key moves it) to the click in a
// recording; nullopt when either is missing.
inline std::optional<double> markerToClickMs(const std::vector<float>& x,
                                             double markerHz = kMarkerHz)
{
    const long marker = toneOnset(x, markerHz);
    const long click = toneOnset(x, kClickHz);
    if (marker < 0 || click < 0)
        return std::nullopt;
    return double(click - marker) / kFramesPerMs;
}

// A take buffer as it plays through its effects, rendered offline: its first channel.
inline std::vector<float> firstChannelAsPlayed(SoundBuffer& take)
{
    const std::vector<float> r = take.renderOffline(0);
    const auto channels = std::size_t(take.format().channels);
    std::vector<float> out(r.size() / channels);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = r[channels * i];
    return out;
}

}  // namespace tunelarke::test
