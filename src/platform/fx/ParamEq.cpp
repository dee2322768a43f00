/*
 * A single peaking filter runs over interleaved float sound, in place. applyRecord sets target
 * values, and processSound moves the current values towards them in short pieces, redesigning the
 * coefficients for each piece so that a change makes no click. prepareSound must run first, as it
 * fixes the channel count and the glide speed. The filter memory is kept per channel between
 * calls, so consecutive blocks join without a seam.
 */
#include "ParamEq.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tunelarke {

namespace {
constexpr std::size_t kRedesignFrames = 16;
}

bool ParamEq::acceptable(const ParamEqParameters& r) const
{
    // Above a third of the sample rate the band would fold over: refused, as the sound system does.
    return EffectWithRecord::acceptable(r) && r.center <= sampleRate() / 3.0;
}

void ParamEq::prepareSound(double sampleRate, int channels, std::size_t)
{
    m_channels = std::clamp(channels, 1, 2);
    const double redesignsPer20ms = 0.02 * sampleRate / double(kRedesignFrames);
    // Each redesign covers the fraction m_glide of the remaining distance. At 44100 Hz there are
    // about 55 redesigns in 20 ms, so the fraction is about 0.053 and some 5% of a change is left
    // after 20 ms.
    m_glide = 1.0 - std::exp(-1.0 / std::max(1.0, redesignsPer20ms / 3.0));
    resetSound();
}

void ParamEq::resetSound()
{
    for (auto& s : m_state)
        s = {0.0, 0.0};
}

ParamEq::Coefficients ParamEq::design(double center, double bandwidth, double gain) const
{
    // The peaking filter of the audio-EQ cookbook: bandwidth in octaves between the points of
    // half the gain, corrected for the warping of the bilinear transform.
    const double a = std::pow(10.0, gain / 40.0);
    const double w0 = 2.0 * std::numbers::pi * center / sampleRate();
    const double octaves = bandwidth / 12.0;
    // The division by sin(w0) needs w0 strictly between 0 and pi. The limit of a third of the
    // sample rate keeps w0 at or below 2*pi/3.
    const double alpha =
        std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / std::sin(w0));
    const double a0 = 1.0 + alpha / a;
    Coefficients c;
    c.b0 = (1.0 + alpha * a) / a0;
    c.b1 = -2.0 * std::cos(w0) / a0;
    c.b2 = (1.0 - alpha * a) / a0;
    c.a1 = c.b1;
    c.a2 = (1.0 - alpha / a) / a0;
    return c;
}

// Evaluates the current coefficients on the unit circle, so during a glide it gives the response
// of the moment, not of the target. At the centre it equals the gain: 6 dB gives 6.
double ParamEq::responseDb(double frequencyHz) const
{
    const std::complex<double> z1 =
        std::polar(1.0, -2.0 * std::numbers::pi * frequencyHz / sampleRate());
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h =
        (m_c.b0 + m_c.b1 * z1 + m_c.b2 * z2) / (1.0 + m_c.a1 * z1 + m_c.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

void ParamEq::applyRecord(const ParamEqParameters& r, bool atOnce)
{
    m_centerTarget = r.center;
    m_bandwidthTarget = r.bandwidth;
    m_gainTarget = r.gain;
    if (atOnce) {
        m_center = m_centerTarget;
        m_bandwidth = m_bandwidthTarget;
        m_gain = m_gainTarget;
    }
    // Without atOnce this redesigns from the old current values; processSound then does the
    // gliding.
    m_c = design(m_center, m_bandwidth, m_gain);
}

void ParamEq::processSound(float* frames, std::size_t count)  // real-time
{
    const int channels = m_channels;
    std::size_t done = 0;
    while (done < count) {
        const bool gliding = m_center != m_centerTarget || m_bandwidth != m_bandwidthTarget
                             || m_gain != m_gainTarget;
        if (gliding) {
            // The centre glides in octaves, so a sweep sounds even.
            const auto step = [this](double& now, double target, bool logScale) {
                if (logScale)
                    now = std::exp(std::log(now) + (std::log(target) - std::log(now)) * m_glide);
                else
                    now += (target - now) * m_glide;
                // An exponential approach may not land exactly on its target. Snapping within 0.1%
                // (1 Hz at 1000 Hz), or 0.001 for small targets, lets the inequality test above
                // end the glide.
                if (std::abs(now - target) < 1e-3 * std::max(1.0, std::abs(target)))
                    now = target;
            };
            step(m_center, m_centerTarget, true);
            step(m_bandwidth, m_bandwidthTarget, false);
            step(m_gain, m_gainTarget, false);
            m_c = design(m_center, m_bandwidth, m_gain);
        }
        const std::size_t n = gliding ? std::min(kRedesignFrames, count - done) : count - done;
        // With gain 0 the numerator and denominator are equal, so zeroed memory is what this
        // filter would hold, and a later glide starts from it.
        if (!gliding && m_gain == 0.0) {
            // A band of 0 dB passes the sound unchanged: its filter is the identity.
            m_state = {};
            done += n;
            continue;
        }
        const Coefficients c = m_c;
        for (int ch = 0; ch < channels; ++ch) {
            double s1 = m_state[ch][0], s2 = m_state[ch][1];
            // Starts at this channel's sample in frame "done" and strides over the other channel.
            float* x = frames + done * std::size_t(channels) + std::size_t(ch);
            for (std::size_t i = 0; i < n; ++i, x += channels) {
                const double in = *x;
                const double out = c.b0 * in + s1;
                s1 = c.b1 * in - c.a1 * out + s2;
                s2 = c.b2 * in - c.a2 * out;
                *x = static_cast<float>(out);
            }
            m_state[ch] = {s1, s2};
        }
        done += n;
    }
}

}  // namespace tunelarke
