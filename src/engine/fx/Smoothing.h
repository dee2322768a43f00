// How settings and gains move to a new value without a click: one-pole glides, the gain that
// ramps block by block, and the cadence at which gliding filters are designed again.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tunelarke
{

// Time constants of the program's glides, in seconds.
inline constexpr double kMixGlideSeconds = 0.005;  // the engine's and the MIDI player's gains
inline constexpr double kEffectGainGlideSeconds =
    0.01;                                              // the effects' wet, feedback and level gains
inline constexpr double kSettingGlideSeconds = 0.007;  // an effect's shape: delays, depths, filters
// A filter whose settings glide is designed again every this many frames on the way.
inline constexpr std::size_t kRedesignFrames = 16;

// The share of the way to its target that a one-pole glide of time constant `seconds` covers in
// `steps` samples at `sampleRate`. Any thread.
inline double glideShare(double seconds, double sampleRate, double steps = 1.0)
{
    return 1.0 - std::exp(-steps / (seconds * sampleRate));
}

// The share of the way that such a glide leaves after one sample: what GlidingGain ramps with.
// Any thread.
inline float retainShare(double seconds, double sampleRate)
{
    return static_cast<float>(std::exp(-1.0 / (seconds * sampleRate)));
}

// One step of a one-pole glide. Real-time.
template <typename T> inline void glideStep(T& now, T target, T share)
{
    now += (target - now) * share;
}

// Moves a setting a share of the way to its target, and onto it once within 0.1 %: the settings
// of the filters glide this way, redesigned every few samples on the way. Real-time.
inline void glideTowards(double& now, double target, double share)
{
    now += (target - now) * share;
    if (std::abs(now - target) < 1e-3 * std::max(1.0, std::abs(target)))
        now = target;
}

// A gain that glides to its target, stepped once per block and ramped linearly inside it, so
// changes never click and the inner loops stay plain.
struct GlidingGain {
    float now = 1.0f;
    float target = 1.0f;
    // The per-sample increment over a block of `count` samples, given the share of the distance
    // left after one sample; `now` ends the block moved by count × increment. Real-time.
    float ramp(std::size_t count, float retain)
    {
        if (count == 0 || now == target)
            return 0.0f;
        const float left = std::pow(retain, float(count));
        const float increment = (target - now) * (1.0f - left) / float(count);
        now = std::abs(target - now) * left < 1e-6f ? target : now + increment * float(count);
        return increment;
    }
};

}  // namespace tunelarke
