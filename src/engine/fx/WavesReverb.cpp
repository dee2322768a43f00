// Reverb: diffusers and a network of damped feedback loops, every gain gliding.
#include "WavesReverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunelarke
{

namespace
{

// Loop lengths at 44100 Hz: mutually prime, 25 to 45 ms, so the modes of the hall are dense and
// no echo stands out.
constexpr std::array<int, WavesReverb::kLines> kLoopDelays{1109, 1259, 1361, 1487,
                                                           1607, 1733, 1871, 1997};
constexpr std::array<int, 4> kDiffuserDelays{151, 223, 331, 443};
constexpr float kDiffusion = 0.62f;
// Signs of each line in the left and right outputs: the two sides hear different mixes, so
// the tail is wide; the mono output uses the left one.
constexpr std::array<float, WavesReverb::kLines> kLeft{1, -1, 1, -1, 1, -1, 1, -1};
constexpr std::array<float, WavesReverb::kLines> kRight{1, 1, -1, -1, 1, 1, -1, -1};

// The pole b of a one-pole low-pass (1-b)/(1 - b z^-1) whose squared response where cos(w) = c1 is
// r2 times the one where cos(w) = c2 (r2 > 1). With c1 = 1 (0 Hz, where the response is 1) it is
// the pole whose squared response at c2 is 1 / r2.
double onePolePole(double r2, double c1, double c2)
{
    const double a = (r2 * c1 - c2) / (r2 - 1.0);
    return a - std::sqrt(std::max(0.0, a * a - 1.0));
}

float dbToGain(double db)
{
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

}  // namespace

void WavesReverb::prepareSound(double sampleRate, int channels, std::size_t)
{
    m_channels = std::clamp(channels, 1, 2);
    const double scale = sampleRate / 44100.0;
    for (int i = 0; i < kLines; ++i) {
        m_loops[i].delay =
            std::max<std::size_t>(1, std::size_t(std::lround(kLoopDelays[i] * scale)));
        m_loops[i].line.resize(m_loops[i].delay);
    }
    for (std::size_t i = 0; i < m_diffusers.size(); ++i) {
        m_diffusers[i].delay =
            std::max<std::size_t>(1, std::size_t(std::lround(kDiffuserDelays[i] * scale)));
        m_diffusers[i].line.resize(m_diffusers[i].delay);
    }
    m_retain = retainShare(kEffectGainGlideSeconds, sampleRate);
    m_chunk = 128;
    for (const Diffuser& d : m_diffusers)
        m_chunk = std::min(m_chunk, d.delay);
    resetSound();
}

void WavesReverb::resetSound()
{
    for (Loop& l : m_loops) {
        l.line.clear();
        l.state = 0.0f;
    }
    for (Diffuser& d : m_diffusers)
        d.line.clear();
}

void WavesReverb::applyRecord(const ReverbParameters& r, bool atOnce)
{
    const double rate = sampleRate();
    const double t500 = std::max(1e-6, r.reverbTime / 1000.0);
    const double t8k = t500 * r.highFreqRtRatio;
    const double c1 = std::cos(2.0 * std::numbers::pi * 500.0 / rate);
    const double c2 = std::cos(2.0 * std::numbers::pi * std::min(8000.0, 0.45 * rate) / rate);
    double energy = 0.0;
    for (Loop& l : m_loops) {
        // Each pass round the loop must lose 60 dB per reverb time: at 500 Hz by the reverb
        // time, at 8 kHz by ratio × that.
        const double seconds = double(l.delay) / rate;
        const double g500 = std::pow(10.0, -3.0 * seconds / t500);
        const double g8k = std::pow(10.0, -3.0 * seconds / t8k);
        // A one-pole low-pass k(1-b)/(1 - b z^-1) meeting both gains, scaled to g500 at 500 Hz.
        // Its gain is highest at 0 Hz, where it is k: that must stay below 1 or the loop grows
        // without end. So the pole may not be so large that k exceeds kLowest, which lets the
        // lowest notes ring at most half as long again as the reverb time; beyond that the high
        // end dies as fast as one pole allows.
        double b = 0.0;
        const double ratio = g500 / std::max(g8k, 1e-30);
        if (ratio > 1.0 + 1e-9) {
            const double r2 = std::min(ratio * ratio, 0.999 * (1.0 - c2) / (1.0 - c1));
            b = onePolePole(r2, c1, c2);
            const double kLowest = std::pow(g500, 1.0 / 1.5);
            const double q = g500 / kLowest;  // the least response at 500 Hz that keeps k there
            b = std::min(b, onePolePole(1.0 / (q * q), 1.0, c1));
        }
        const double response500 = (1.0 - b) / std::sqrt(1.0 - 2.0 * b * c1 + b * b);
        const double k = g500 / std::max(response500, 1e-30);
        l.gain.target = static_cast<float>(k * (1.0 - b));
        l.pole.target = static_cast<float>(b);
        if (atOnce) {
            l.gain.now = l.gain.target;
            l.pole.now = l.pole.target;
        }
        // What one line gives back of a unit input over all its passes.
        energy += g500 * g500 / (1.0 - g500 * g500);
    }
    // Scale the tail so that its energy equals the input's, whatever the reverb time.
    const double tailScale = std::min(100.0, std::sqrt(double(kLines) / std::max(energy, 1e-9)));
    m_in.target = dbToGain(r.inGain);
    m_wet.target = dbToGain(r.reverbMix) * static_cast<float>(tailScale) * 0.35355339f;
    if (atOnce) {
        m_in.now = m_in.target;
        m_wet.now = m_wet.target;
    }
}

void WavesReverb::processSound(float* frames, std::size_t count)  // real-time
{
    run(frames, count);
}

TUNELARKE_VECTOR_CLONES
void WavesReverb::run(float* frames, std::size_t count)  // real-time
{
    constexpr std::size_t kMax = 128;
    const int channels = m_channels;
    float x[kMax], left[kMax], right[kMax], delayed[kMax];
    float lines[kLines][kMax];
    for (std::size_t done = 0; done < count;) {
        const std::size_t m = std::min({count - done, m_chunk, kMax});
        float* frame = frames + done * std::size_t(channels);
        // The input, mono, at the input gain.
        const float in = m_in.now;
        const float inStep = m_in.ramp(m, m_retain);
        if (channels == 2)
            for (std::size_t n = 0; n < m; ++n)
                x[n] = (in + inStep * float(n)) * 0.5f * (frame[2 * n] + frame[2 * n + 1]);
        else
            for (std::size_t n = 0; n < m; ++n)
                x[n] = (in + inStep * float(n)) * frame[n];
        // Diffusion: all-pass filters smear it into many small echoes.
        for (Diffuser& d : m_diffusers) {
            const float* back = d.line.at(d.delay);
            for (std::size_t n = 0; n < m; ++n) {
                const float v = x[n] + kDiffusion * back[n];
                x[n] = back[n] - kDiffusion * v;
                delayed[n] = v;
            }
            d.line.writeBlock(delayed, m);
        }
        // The loops: what comes round, damped, is heard and mixed back in with the input. The
        // eight damping filters run side by side, so their recursions overlap in the processor.
        // A gain and pole moving in straight lines keep the filter's gain between its old and new
        // values at every frequency: a glide never makes the loop gain.
        float gain[kLines], gainStep[kLines], pole[kLines], poleStep[kLines], s[kLines];
        const float* back[kLines];
        for (int i = 0; i < kLines; ++i) {
            Loop& l = m_loops[i];
            back[i] = l.line.at(l.delay);
            gain[i] = l.gain.now;
            gainStep[i] = l.gain.ramp(m, m_retain);
            pole[i] = l.pole.now;
            poleStep[i] = l.pole.ramp(m, m_retain);
            s[i] = l.state;
        }
        for (std::size_t n = 0; n < m; ++n)
            for (int i = 0; i < kLines; ++i) {
                s[i] = gain[i] * back[i][n] + pole[i] * s[i];
                gain[i] += gainStep[i];
                pole[i] += poleStep[i];
                lines[i][n] = s[i];
            }
        for (int i = 0; i < kLines; ++i)
            m_loops[i].state = s[i];
        for (std::size_t n = 0; n < m; ++n) {
            left[n] = 0.0f;
            right[n] = 0.0f;
        }
        for (int i = 0; i < kLines; ++i)
            for (std::size_t n = 0; n < m; ++n) {
                left[n] += kLeft[i] * lines[i][n];
                right[n] += kRight[i] * lines[i][n];
            }
        // Orthogonal mixing of the eight loops (Hadamard, energy kept).
        for (int span = 1; span < kLines; span <<= 1)
            for (int i = 0; i < kLines; i += 2 * span)
                for (int j = i; j < i + span; ++j)
                    for (std::size_t n = 0; n < m; ++n) {
                        const float a = lines[j][n], b = lines[j + span][n];
                        lines[j][n] = a + b;
                        lines[j + span][n] = a - b;
                    }
        for (int i = 0; i < kLines; ++i) {
            const float sign = (i & 1) ? -1.0f : 1.0f;
            for (std::size_t n = 0; n < m; ++n)
                lines[i][n] = 0.35355339f * lines[i][n] + sign * x[n];
            m_loops[i].line.writeBlock(lines[i], m);
        }
        // The tail joins the dry sound, which passes untouched.
        const float wet = m_wet.now;
        const float wetStep = m_wet.ramp(m, m_retain);
        if (channels == 2) {
            for (std::size_t n = 0; n < m; ++n) {
                frame[2 * n] += (wet + wetStep * float(n)) * left[n];
                frame[2 * n + 1] += (wet + wetStep * float(n)) * right[n];
            }
        } else {
            for (std::size_t n = 0; n < m; ++n)
                frame[n] += (wet + wetStep * float(n)) * left[n];
        }
        done += m;
    }
}

}  // namespace tunelarke
