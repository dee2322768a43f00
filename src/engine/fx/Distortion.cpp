// Distortion: a gliding band-pass before and a low-pass after a soft clipper.
#include "Distortion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunelarke
{

void Distortion::prepareSound(double sampleRate, int channels, std::size_t)
{
    m_channels = std::clamp(channels, 1, 2);
    // This share is per kRedesignFrames frames, not per sample, because processSound() moves the
    // settings once per redesign.
    m_glide = glideShare(kSettingGlideSeconds, sampleRate, double(kRedesignFrames));
    m_retain = retainShare(kEffectGainGlideSeconds, sampleRate);
    resetSound();
}

void Distortion::resetSound()
{
    m_state = {};
}

void Distortion::applyRecord(const DistortionParameters& r, bool atOnce)
{
    // The order must match the indices design() reads: 0 edge, 1 centre, 2 bandwidth, 3 cutoff.
    m_target = {r.edge, r.postEqCenterFrequency, r.postEqBandwidth, r.preLowpassCutoff};
    // From decibels to a linear factor: -18 dB gives about 0.126.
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
    // Edge 15 gives a drive of 1.25. The 0.05 keeps the drive above zero at edge 0, where the norm
    // would otherwise divide by tanh(0); the norm brings a clipper input of 1 back to 1.
    m_drive = 0.05 + 8.0 * edge;
    m_driveNorm = 1.0 / std::tanh(m_drive);
    // Q = 1/sqrt(2): no bump at the cutoff. The band-pass peaks at 0 dB.
    m_lowpass = Biquad::lowPass(rate, std::min(m_now[3], 0.45 * rate), 1.0 / std::numbers::sqrt2);
    // Q is centre over width, so 2400 Hz over 2400 Hz gives 1. The 0.45 cap keeps the centre below
    // half the sample rate.
    m_bandpass =
        Biquad::bandPass(rate, std::min(m_now[1], 0.45 * rate), m_now[1] / std::max(1.0, m_now[2]));
}

void Distortion::processSound(float* frames, std::size_t count)  // real-time
{
    const int channels = m_channels;
    for (std::size_t done = 0; done < count;) {
        const bool gliding = m_now != m_target;
        if (gliding) {
            for (std::size_t i = 0; i < m_now.size(); ++i)
                glideTowards(m_now[i], m_target[i], m_glide);
            design();
        }
        // While settings glide, one filter design serves at most kRedesignFrames frames; once they
        // settle, a single pass takes the rest.
        const std::size_t n = gliding ? std::min(kRedesignFrames, count - done) : count - done;
        // Both channels replay this same gain line, so their balance holds.
        const float g0 = m_gain.now, gStep = m_gain.ramp(n, m_retain);
        const Biquad lp = m_lowpass, bp = m_bandpass;
        for (int c = 0; c < channels; ++c) {
            auto& s = m_state[std::size_t(c)];
            float* x = frames + done * std::size_t(channels) + std::size_t(c);
            for (std::size_t i = 0; i < n; ++i, x += channels) {
                const double low = lp.step(*x, s[0]);
                const double band = bp.step(std::tanh(m_drive * low) * m_driveNorm, s[1]);
                *x = static_cast<float>(band) * (g0 + gStep * float(i));
            }
        }
        done += n;
    }
}

}  // namespace tunelarke
