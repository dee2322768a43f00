// Parametric equaliser: one peaking band whose centre, width and gain glide.
#include "ParamEq.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunelarke
{

bool ParamEq::acceptable(const ParamEqParameters& r) const
{
    // Above a third of the sample rate the band would fold over: refused, as the sound system does.
    return EffectWithRecord::acceptable(r) && r.center <= sampleRate() / 3.0;
}

void ParamEq::prepareSound(double sampleRate, int channels, std::size_t)
{
    m_channels = std::clamp(channels, 1, 2);
    // Settles within 20 ms: three time constants.
    m_glide = glideShare(0.02 / 3.0, sampleRate, double(kRedesignFrames));
    resetSound();
}

void ParamEq::resetSound()
{
    m_state = {};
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
    m_filter = Biquad::peaking(sampleRate(), m_center, m_bandwidth / 12.0, m_gain);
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
            double octave = std::log2(m_center);
            glideTowards(octave, std::log2(m_centerTarget), m_glide);
            m_center = octave == std::log2(m_centerTarget) ? m_centerTarget : std::exp2(octave);
            glideTowards(m_bandwidth, m_bandwidthTarget, m_glide);
            glideTowards(m_gain, m_gainTarget, m_glide);
            m_filter = Biquad::peaking(sampleRate(), m_center, m_bandwidth / 12.0, m_gain);
        }
        const std::size_t n = gliding ? std::min(kRedesignFrames, count - done) : count - done;
        if (!gliding && m_gain == 0.0) {
            // A band of 0 dB passes the sound unchanged: its filter is the identity.
            m_state = {};
            done += n;
            continue;
        }
        const Biquad filter = m_filter;
        for (int ch = 0; ch < channels; ++ch) {
            Biquad::State s = m_state[std::size_t(ch)];
            float* x = frames + done * std::size_t(channels) + std::size_t(ch);
            for (std::size_t i = 0; i < n; ++i, x += channels)
                *x = static_cast<float>(filter.step(*x, s));
            m_state[std::size_t(ch)] = s;
        }
        done += n;
    }
}

}  // namespace tunelarke
