// Chorus and flanger: a delay line read at a swept delay, with feedback.
#include "ModulatedDelay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunelarke
{

template <typename Record>
void ModulatedDelay<Record>::prepareSound(double sampleRate, int channels, std::size_t)
{
    // m_lines holds two delay lines, so the channel count, which is also the interleaving stride
    // in run(), must stay within 1 and 2.
    m_channels = std::clamp(channels, 1, 2);
    // The sweep reaches twice the middle delay at full depth.
    const auto longest =
        static_cast<std::size_t>(std::ceil(2.0 * m_maxDelayMs * sampleRate / 1000.0)) + 4;
    for (DelayLine& l : m_lines)
        l.resize(longest);
    m_glide = glideShare(kSettingGlideSeconds, sampleRate);  // settles in about 20 ms
    m_retain = retainShare(kEffectGainGlideSeconds, sampleRate);
    resetSound();
}

template <typename Record> void ModulatedDelay<Record>::resetSound()
{
    for (DelayLine& l : m_lines)
        l.clear();
    // The sweep restarts at its zero crossing, with the left delay at its middle; gliding settings
    // keep their values.
    m_cycle = 0.0;
}

template <typename Record> void ModulatedDelay<Record>::applyRecord(const Record& r, bool atOnce)
{
    const double rate = this->sampleRate();
    // The speed needs no glide: it only changes how fast m_cycle moves on, so the sweep continues
    // from where it is.
    m_step = r.frequency / rate;
    m_centreTarget = r.delay * rate / 1000.0;
    m_depthTarget = r.depth / 100.0;
    m_sineTarget = r.waveform == 1 ? 1.0 : 0.0;
    // Phase 0 … 4 becomes -0.5 … 0.5 cycles: phase 3 gives (-180 + 270) / 360 = 0.25.
    m_offsetTarget = (-180.0 + 90.0 * r.phase) / 360.0;
    m_wet.target = r.wetDryMix / 100.0f;
    m_feedback.target = r.feedback / 100.0f;
    if (atOnce) {
        m_centre = m_centreTarget;
        m_depth = m_depthTarget;
        m_sine = m_sineTarget;
        m_offset = m_offsetTarget;
        m_wet.now = m_wet.target;
        m_feedback.now = m_feedback.target;
    }
}

template <typename Record> double ModulatedDelay<Record>::lfo(double cycle) const
{
    // Floor also wraps negative phases, which a negative offset produces: -0.15 becomes 0.85,
    // where the triangle is -0.6.
    const double c = cycle - std::floor(cycle);
    // A triangle in step with the sine: 0 at the start, top at a quarter, bottom at three.
    const double triangle = c < 0.25 ? 4.0 * c : c < 0.75 ? 2.0 - 4.0 * c : 4.0 * c - 4.0;
    // A pure triangle gives the sine no weight, so its cost is skipped.
    const double sine = m_sine > 0.0 ? std::sin(2.0 * std::numbers::pi * c) : 0.0;
    return m_sine * sine + (1.0 - m_sine) * triangle;
}

template <typename Record>
void ModulatedDelay<Record>::processSound(float* frames, std::size_t count)  // real-time
{
    run(frames, count);
}

template <typename Record>
void ModulatedDelay<Record>::run(float* frames, std::size_t count)  // real-time
{
    const int channels = m_channels;
    const float wet0 = m_wet.now, wetStep = m_wet.ramp(count, m_retain);
    const float fb0 = m_feedback.now, fbStep = m_feedback.ramp(count, m_retain);
    // Interpolation also reads one sample past the whole delay, so the sweep has to stop short of
    // the capacity. Both lines are sized alike, so the first speaks for both.
    const double longest = double(m_lines[0].capacity()) - 2.0;
    for (std::size_t n = 0; n < count; ++n) {
        glideStep(m_centre, m_centreTarget, m_glide);
        glideStep(m_depth, m_depthTarget, m_glide);
        glideStep(m_sine, m_sineTarget, m_glide);
        glideStep(m_offset, m_offsetTarget, m_glide);
        m_cycle += m_step;
        if (m_cycle >= 1.0)
            m_cycle -= 1.0;
        const float wet = wet0 + wetStep * float(n), feedback = fb0 + fbStep * float(n);
        float* frame = frames + n * std::size_t(channels);
        for (int c = 0; c < channels; ++c) {
            // Both channels share one cycle and only the right adds the offset, so a mono sound
            // ignores the phase setting.
            const double sweep = lfo(m_cycle + (c == 1 ? m_offset : 0.0));
            const double d = std::clamp(m_centre * (1.0 + m_depth * sweep), 1.0, longest);
            // Between two samples: read both and interpolate.
            const auto whole = static_cast<std::size_t>(d);
            // A delay of 776.16 samples takes 0.84 of the sample 776 back and 0.16 of the one at
            // 777.
            const auto part = static_cast<float>(d - double(whole));
            const DelayLine& line = m_lines[std::size_t(c)];
            const float delayed = (1.0f - part) * line.read(whole) + part * line.read(whole + 1);
            const float x = frame[c];
            // The line is written after it is read, hence the minimum delay of one sample above.
            // It stores the input plus feedback, so the wet share never affects what goes round.
            m_lines[std::size_t(c)].write(x + feedback * delayed);
            frame[c] = x + wet * (delayed - x);
        }
    }
}

// The member templates are defined only in this source file and the header declares these
// instances extern, so another record type needs its own line here.
template class ModulatedDelay<ChorusParameters>;
template class ModulatedDelay<FlangerParameters>;

}  // namespace tunelarke
