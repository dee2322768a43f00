/*
 * Distorts interleaved sound in place: each channel passes a low-pass, a tanh curve, a band-pass
 * and a gain. applyRecord sets targets, and processSound moves the current values towards them,
 * calling design() for new coefficients at each step of the glide. prepareSound has to come before
 * processing, because the glide rates and the channel stride are set there.
 */
#include "Distortion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunelarke {

namespace {
constexpr std::size_t kRedesignFrames = 16;
}

void Distortion::prepareSound(double sampleRate, int channels, std::size_t)
{
    m_channels = std::clamp(channels, 1, 2);
    // The share of the remaining distance covered per step of kRedesignFrames, with a 7 ms time
    // constant: about 0.05 at 44100 Hz. The gain's m_retain is per sample instead.
    m_glide = 1.0 - std::exp(-double(kRedesignFrames) / (0.007 * sampleRate));
    m_retain = static_cast<float>(std::exp(-1.0 / (0.01 * sampleRate)));
    resetSound();
}

void Distortion::resetSound()
{
    for (auto& s : m_state)
        s = {0, 0, 0, 0};
}

void Distortion::applyRecord(const DistortionParameters& r, bool atOnce)
{
    // design() reads these by position, so the order here must match its indices.
    m_target = {r.edge, r.postEqCenterFrequency, r.postEqBandwidth, r.preLowpassCutoff};
    m_gain.target = static_cast<float>(std::pow(10.0, r.gain / 20.0));
    if (atOnce) {
        m_now = m_target;
        m_gain.now = m_gain.target;
    }
    design();
}

void Distortion::design()  // real-time
{
    const double rate = sampleRate();
    // The drive grows with the edge, so that every step up adds harmonics.
    const double edge = m_now[0] / 100.0;
    m_drive = 0.05 + 8.0 * edge;
    // Scales the curve so that an input of 1 still gives 1. Edge 0 leaves a drive of 0.05, nearly
    // a straight line and not a division by zero; edge 100 gives 8.05.
    m_driveNorm = 1.0 / std::tanh(m_drive);
    // Low-pass and band-pass of the audio-EQ cookbook (the band-pass peaks at 0 dB).
    const double wl = 2.0 * std::numbers::pi * std::min(m_now[3], 0.45 * rate) / rate;
    const double al = std::sin(wl) / std::numbers::sqrt2;  // Q = 1/sqrt(2): no bump at the cutoff
    const double cl = std::cos(wl), l0 = 1.0 + al;
    m_lowpass = {(1.0 - cl) / 2.0 / l0, (1.0 - cl) / l0, (1.0 - cl) / 2.0 / l0, -2.0 * cl / l0,
                 (1.0 - al) / l0};
    const double wb = 2.0 * std::numbers::pi * std::min(m_now[1], 0.45 * rate) / rate;
    // A centre of 4800 with a bandwidth of 2400 gives Q = 2; the floor of 1 keeps a zero bandwidth
    // from dividing.
    const double q = m_now[1] / std::max(1.0, m_now[2]);
    const double ab = std::sin(wb) / (2.0 * q), cb = std::cos(wb), b0 = 1.0 + ab;
    m_bandpass = {ab / b0, 0.0, -ab / b0, -2.0 * cb / b0, (1.0 - ab) / b0};
}

void Distortion::processSound(float* frames, std::size_t count)  // real-time
{
    const int channels = m_channels;
    for (std::size_t done = 0; done < count;) {
        const bool gliding = m_now != m_target;
        if (gliding) {
            for (std::size_t i = 0; i < m_now.size(); ++i) {
                m_now[i] += (m_target[i] - m_now[i]) * m_glide;
                // The glide only creeps closer, so it snaps once within a thousandth (8 Hz for a
                // target of 8000); equality then ends the redesigns.
                if (std::abs(m_now[i] - m_target[i]) < 1e-3 * std::max(1.0, std::abs(m_target[i])))
                    m_now[i] = m_target[i];
            }
            design();
        }
        // While gliding, 40 frames run as 16, 16 and 8; once settled, the rest goes in one piece.
        const std::size_t n = gliding ? std::min(kRedesignFrames, count - done) : count - done;
        // g0 must be read first, because ramp() moves m_gain.now to the end of the piece.
        const float g0 = m_gain.now, gStep = m_gain.ramp(n, m_retain);
        const Biquad lp = m_lowpass, bp = m_bandpass;
        for (int c = 0; c < channels; ++c) {
            auto& s = m_state[std::size_t(c)];
            float* x = frames + done * std::size_t(channels) + std::size_t(c);
            for (std::size_t i = 0; i < n; ++i, x += channels) {
                const double in = *x;
                const double low = lp.b0 * in + s[0];
                // Uses s[1] from the previous sample, so it must run before s[1] is replaced.
                s[0] = lp.b1 * in - lp.a1 * low + s[1];
                s[1] = lp.b2 * in - lp.a2 * low;
                const double driven = std::tanh(m_drive * low) * m_driveNorm;
                const double band = bp.b0 * driven + s[2];
                s[2] = bp.b1 * driven - bp.a1 * band + s[3];
                s[3] = bp.b2 * driven - bp.a2 * band;
                *x = static_cast<float>(band) * (g0 + gStep * float(i));
            }
        }
        done += n;
    }
}

}  // namespace tunelarke
