// A second-order filter section and its designs.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunelarke
{

// A second-order filter section in transposed direct form II, with the designs of the audio-EQ
// cookbook. Designing and stepping are real-time.
struct Biquad {
    struct State {
        double s1 = 0.0, s2 = 0.0;
    };

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    double step(double in, State& s) const  // real-time
    {
        const double out = b0 * in + s.s1;
        s.s1 = b1 * in - a1 * out + s.s2;
        s.s2 = b2 * in - a2 * out;
        return out;
    }

    // A peak (or dip) of gainDb at the centre, reaching half that gain `octaves` wide, corrected
    // for the warping of the bilinear transform. Any thread.
    static Biquad peaking(double rate, double centre, double octaves, double gainDb)
    {
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w = 2.0 * std::numbers::pi * centre / rate;
        const double alpha =
            std::sin(w) * std::sinh(std::log(2.0) / 2.0 * octaves * w / std::sin(w));
        const double a0 = 1.0 + alpha / a;
        return {(1.0 + alpha * a) / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha * a) / a0,
                -2.0 * std::cos(w) / a0, (1.0 - alpha / a) / a0};
    }
    // Any thread.
    static Biquad lowPass(double rate, double cutoff, double q)
    {
        const double w = 2.0 * std::numbers::pi * cutoff / rate;
        const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
        return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0,
                (1.0 - alpha) / a0};
    }
    // 0 dB at the centre. Any thread.
    static Biquad bandPass(double rate, double centre, double q)
    {
        const double w = 2.0 * std::numbers::pi * centre / rate;
        const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
        return {alpha / a0, 0.0, -alpha / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    }
};

}  // namespace tunelarke
