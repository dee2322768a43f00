#pragma once

#include "engine/AudioSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace tunelarke::test
{

// A steady sine on both channels.
class ToneSource final : public AudioSource
{
  public:
    ToneSource(double frequencyHz, float amplitude)
        : m_step(2.0 * std::numbers::pi * frequencyHz / 44100.0), m_amplitude(amplitude)
    {
    }
    std::size_t render(float* out, std::size_t frames) override
    {
        for (std::size_t i = 0; i < frames; ++i) {
            const float v = m_amplitude * static_cast<float>(std::sin(m_phase));
            m_phase += m_step;
            out[2 * i] = out[2 * i + 1] = v;
        }
        return frames;
    }

  private:
    double m_phase = 0.0;
    double m_step;
    float m_amplitude;
};

// Plays mono samples once on both channels, then ends.
class SamplesSource final : public AudioSource
{
  public:
    explicit SamplesSource(std::vector<float> samples) : m_samples(std::move(samples)) {}
    std::size_t render(float* out, std::size_t frames) override
    {
        std::size_t i = 0;
        for (; i < frames && m_at < m_samples.size(); ++i, ++m_at)
            out[2 * i] = out[2 * i + 1] = m_samples[m_at];
        return i;
    }

  private:
    std::vector<float> m_samples;
    std::size_t m_at = 0;
};

// Calls `onRender` from the audio thread at every block, then plays silence.
class CallbackSource final : public AudioSource
{
  public:
    explicit CallbackSource(std::function<void()> onRender) : m_onRender(std::move(onRender)) {}
    std::size_t render(float* out, std::size_t frames) override
    {
        m_onRender();
        std::fill(out, out + 2 * frames, 0.0f);
        return frames;
    }

  private:
    std::function<void()> m_onRender;
};

// Lets the UI thread's events run until `done` holds or timeoutMs passes; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Power of one frequency in a signal (Goertzel), as an amplitude of a sine.
inline double toneAmplitude(const float* x, std::size_t n, double frequencyHz, int rate = 44100)
{
    const double w = 2.0 * std::numbers::pi * frequencyHz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / n;
}

// The largest second difference: a sine of frequency f and amplitude A stays under
// A·(2πf/rate)²; a click (a jump in level or phase) stands far above it.
inline double largestSecondDifference(const float* x, std::size_t n)
{
    double worst = 0.0;
    for (std::size_t i = 1; i + 1 < n; ++i)
        worst = std::max(worst, std::fabs(double(x[i + 1]) - 2.0 * x[i] + x[i - 1]));
    return worst;
}

}  // namespace tunelarke::test
