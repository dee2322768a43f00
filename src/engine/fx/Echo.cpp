// Echo: a delay line per side, its feedback bounded, its delay changes crossfaded.
#include "Echo.h"

#include <algorithm>
#include <cmath>

namespace tunelarke
{

namespace
{

// What goes back round the delay line. Below full scale it is the exact sum, so repeats stay
// sample-exact; above, it bends softly towards twice full scale. At feedback 100 the repeats
// never end, and a voice that keeps coming in would otherwise pile up without bound.
inline float boundedRepeat(float v)  // real-time
{
    const float a = std::abs(v);
    if (a <= 1.0f)
        return v;
    return std::copysign(1.0f + std::tanh(a - 1.0f), v);
}

}  // namespace

void Echo::prepareSound(double sampleRate, int channels, std::size_t)
{
    m_channels = std::clamp(channels, 1, 2);
    const auto longest = static_cast<std::size_t>(std::ceil(2000.0 * sampleRate / 1000.0)) + 1;
    for (DelayLine& l : m_lines)
        l.resize(longest);
    m_crossfade.setLength(0.01, sampleRate);
    m_retain = retainShare(kEffectGainGlideSeconds, sampleRate);
    resetSound();
}

void Echo::resetSound()
{
    for (DelayLine& l : m_lines)
        l.clear();
}

void Echo::applyRecord(const EchoParameters& r, bool atOnce)
{
    const std::array<std::size_t, 2> wanted{
        std::max<std::size_t>(1, std::size_t(std::lround(r.leftDelay * sampleRate() / 1000.0))),
        std::max<std::size_t>(1, std::size_t(std::lround(r.rightDelay * sampleRate() / 1000.0)))};
    if (wanted != m_delay) {
        m_oldDelay = atOnce ? wanted : m_delay;
        m_delay = wanted;
        m_crossfade.begin(atOnce);
    }
    m_pan = r.panDelay == 1;
    m_wet.target = r.wetDryMix / 100.0f;
    m_feedback.target = r.feedback / 100.0f;
    if (atOnce) {
        m_wet.now = m_wet.target;
        m_feedback.now = m_feedback.target;
    }
}

void Echo::processSound(float* frames, std::size_t count)  // real-time
{
    run(frames, count);
}

TUNELARKE_VECTOR_CLONES
void Echo::run(float* frames, std::size_t count)  // real-time
{
    constexpr std::size_t kMax = 128;
    const int channels = m_channels;
    float echoed[2][kMax], back[2][kMax];
    for (std::size_t done = 0; done < count;) {
        // No longer than the shortest delay: the block never hears itself.
        std::size_t m = std::min(count - done, kMax);
        for (int c = 0; c < channels; ++c)
            m = std::min({m, m_delay[c], m_oldDelay[c]});
        float* frame = frames + done * std::size_t(channels);
        for (int c = 0; c < channels; ++c)
            m_crossfade.read(m_lines[c], m_delay[c], m_oldDelay[c], echoed[c], m);
        m_crossfade.advance(m);
        const float wet0 = m_wet.now, wetStep = m_wet.ramp(m, m_retain);
        const float fb0 = m_feedback.now, fbStep = m_feedback.ramp(m, m_retain);
        for (int c = 0; c < channels; ++c) {
            // With pan delay each repeat goes round the other side's line.
            const float* returning = echoed[m_pan && channels == 2 ? 1 - c : c];
            float fb = fb0, wet = wet0;
            for (std::size_t n = 0; n < m; ++n, fb += fbStep, wet += wetStep) {
                const float dry = frame[n * std::size_t(channels) + std::size_t(c)];
                back[c][n] = boundedRepeat(dry + fb * returning[n]);
                frame[n * std::size_t(channels) + std::size_t(c)] =
                    dry + wet * (echoed[c][n] - dry);
            }
            m_lines[c].writeBlock(back[c], m);
        }
        done += m;
    }
}

}  // namespace tunelarke
