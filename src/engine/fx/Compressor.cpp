// Compressor: a 5 ms peak level steers a gain that acts ahead of the pre-delayed sound.
#include "Compressor.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace tunelarke
{

void Compressor::prepareSound(double sampleRate, int channels, std::size_t)
{
    m_channels = std::clamp(channels, 1, 2);
    const auto longest =
        static_cast<std::size_t>(std::ceil(4.0 * sampleRate / 1000.0)) + kChunk + 1;
    for (DelayLine& d : m_delay)
        d.resize(longest);
    const auto window = static_cast<std::size_t>(std::ceil(0.005 * sampleRate / double(kStep)));
    m_peaks.assign(std::max<std::size_t>(1, window), 0.0f);
    resetSound();
}

void Compressor::resetSound()
{
    for (DelayLine& d : m_delay)
        d.clear();
    std::fill(m_peaks.begin(), m_peaks.end(), 0.0f);
    m_peakAt = 0;
    m_level = 0.0f;
    m_stepPeak = 0.0f;
    m_stepFill = 0;
    m_reduction = 0.0f;
    m_makeupNow = m_makeup;
    m_gainNow = m_gainNext = std::pow(10.0f, m_makeup / 20.0f);
}

std::int64_t Compressor::signalDelayFrames() const
{
    CompressorParameters r;
    GetAllParameters(&r);
    return std::lround(r.predelay * 44100.0 / 1000.0);
}

void Compressor::applyRecord(const CompressorParameters& r, bool atOnce)
{
    const double stepsPerMs = sampleRate() / 1000.0 / double(kStep);
    m_attack = static_cast<float>(1.0 - std::exp(-1.0 / std::max(1e-3, r.attack * stepsPerMs)));
    m_release = static_cast<float>(1.0 - std::exp(-1.0 / std::max(1e-3, r.release * stepsPerMs)));
    m_threshold = r.threshold;
    m_slope = 1.0f - 1.0f / r.ratio;
    m_makeup = r.gain;
    m_glide = static_cast<float>(glideShare(0.01, 1000.0 * stepsPerMs));
    const auto predelay = static_cast<std::size_t>(std::lround(r.predelay * sampleRate() / 1000.0));
    if (predelay != m_predelay) {
        // A new pre-delay fades in over the old one (10 ms), so the sound does not jump.
        m_oldPredelay = atOnce ? predelay : m_predelay;
        m_predelay = predelay;
        m_crossfade.begin(atOnce);
    }
    m_crossfade.setLength(0.01, sampleRate());
    if (atOnce) {
        m_makeupNow = m_makeup;
        m_gainNow = m_gainNext = std::pow(10.0f, (m_makeup - m_reduction) / 20.0f);
    }
}

void Compressor::processSound(float* frames, std::size_t count)  // real-time
{
    run(frames, count);
}

TUNELARKE_VECTOR_CLONES
void Compressor::run(float* frames, std::size_t count)  // real-time
{
    const int channels = m_channels;
    float in[2][kChunk], gains[kChunk];
    for (std::size_t done = 0; done < count;) {
        const std::size_t m = std::min(count - done, kChunk);
        float* frame = frames + done * std::size_t(channels);
        for (int c = 0; c < channels; ++c)
            for (std::size_t n = 0; n < m; ++n)
                in[c][n] = frame[n * std::size_t(channels) + std::size_t(c)];
        // The gain: a new value every few samples, from the peak level of the last 5 ms, and
        // interpolated in between so that it moves smoothly.
        for (std::size_t n = 0; n < m; ++n) {
            float peak = std::abs(in[0][n]);
            if (channels == 2)
                peak = std::max(peak, std::abs(in[1][n]));
            m_stepPeak = std::max(m_stepPeak, peak);
            if (++m_stepFill == kStep) {
                const float leaving = m_peaks[m_peakAt];
                m_peaks[m_peakAt] = m_stepPeak;
                if (++m_peakAt == m_peaks.size())
                    m_peakAt = 0;
                // The window's peak, looked for again only when the old peak leaves it.
                if (m_stepPeak >= m_level) {
                    m_level = m_stepPeak;
                } else if (leaving >= m_level) {
                    m_level = 0.0f;
                    for (const float p : m_peaks)
                        m_level = std::max(m_level, p);
                }
                m_stepPeak = 0.0f;
                m_stepFill = 0;
                const float levelDb = 6.0205999f * std::log2(std::max(m_level, 1e-9f));  // 20 log10
                const float wanted = std::max(0.0f, (levelDb - m_threshold) * m_slope);
                m_reduction +=
                    (wanted - m_reduction) * (wanted > m_reduction ? m_attack : m_release);
                m_gainNow = m_gainNext;
                glideStep(m_makeupNow, m_makeup, m_glide);  // a new make-up gain glides in
                m_gainNext = std::exp2((m_makeupNow - m_reduction) * 0.16609640f);  // 10^(dB/20)
            }
            gains[n] =
                m_gainNow + (m_gainNext - m_gainNow) * (float(m_stepFill) * (1.0f / float(kStep)));
        }
        // The sound, delayed by the pre-delay: the gain acts ahead of it.
        for (int c = 0; c < channels; ++c) {
            m_delay[c].writeBlock(in[c], m);
            m_crossfade.read(m_delay[c], m_predelay + m, m_oldPredelay + m, in[c], m);
            for (std::size_t n = 0; n < m; ++n)
                frame[n * std::size_t(channels) + std::size_t(c)] = gains[n] * in[c][n];
        }
        m_crossfade.advance(m);
        done += m;
    }
}

}  // namespace tunelarke
