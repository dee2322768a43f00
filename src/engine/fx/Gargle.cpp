// Gargle: the sound times a gliding square or triangle wave.
#include "Gargle.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace tunelarke
{

void Gargle::prepareSound(double sampleRate, int channels, std::size_t)
{
    m_channels = std::clamp(channels, 1, 2);
    m_glide = glideShare(kSettingGlideSeconds, sampleRate);
    resetSound();
}

void Gargle::resetSound()
{
    m_cycle = 0.0;
}

void Gargle::applyRecord(const GargleParameters& r, bool atOnce)
{
    m_step = double(r.rateHz) / sampleRate();
    m_squareTarget = r.waveShape == 1 ? 1.0 : 0.0;
    if (atOnce)
        m_square = m_squareTarget;
}

void Gargle::processSound(float* frames, std::size_t count)  // real-time
{
    const int channels = m_channels;
    for (std::size_t n = 0; n < count; ++n) {
        glideStep(m_square, m_squareTarget, m_glide);
        // Triangle: up in the first half of the cycle, down in the second. Square: full in the
        // first half, nothing in the second.
        const double triangle = m_cycle < 0.5 ? 2.0 * m_cycle : 2.0 - 2.0 * m_cycle;
        const double square = m_cycle < 0.5 ? 1.0 : 0.0;
        const auto level = static_cast<float>(m_square * square + (1.0 - m_square) * triangle);
        m_cycle += m_step;
        if (m_cycle >= 1.0)
            m_cycle -= 1.0;
        for (int c = 0; c < channels; ++c)
            frames[n * std::size_t(channels) + std::size_t(c)] *= level;
    }
}

}  // namespace tunelarke
