#pragma once

#include "SoundEffect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tunelarke {

// Effects in order, run one after the other on the same sound, and the test of whether their
// tail still sounds once the sound has ended. Built and changed on the UI thread while nothing
// plays it; process() and tailSounding() are real-time.
class EffectChain {
  public:
    // A tail has died away once it stays below -100 dB for this long (frames at 44100 Hz)…
    static constexpr std::int64_t kQuietFrames = 44100 / 5;
    // …and never lasts longer than this (an echo with full feedback never dies away).
    static constexpr std::int64_t kLongestTail = 12 * 44100;

    void setEffects(std::vector<std::shared_ptr<SoundEffect>> effects)
    {
        m_effects = std::move(effects);
    }
    const std::vector<std::shared_ptr<SoundEffect>>& effects() const { return m_effects; }
    bool empty() const { return m_effects.empty(); }

    // Clears every effect's memory and starts a new sound.
    void reset()  // real-time
    {
        for (const auto& e : m_effects)
            e->reset();
        m_tail = 0;
        m_quiet = 0;
    }
    void process(float* frames, std::size_t count)  // real-time
    {
        for (const auto& e : m_effects)
            e->process(frames, count);
    }
    // After the sound's end: takes note of `count` frames of tail; false once it has died away.
    bool tailSounding(const float* frames, std::size_t count, int channels)  // real-time
    {
        const std::size_t samples = count * std::size_t(channels);
        for (std::size_t i = 0; i < samples && m_quiet < kQuietFrames * channels; ++i)
            m_quiet = (frames[i] < 1e-5f && frames[i] > -1e-5f) ? m_quiet + 1 : 0;
        m_tail += std::int64_t(count);
        return !m_effects.empty() && m_quiet < kQuietFrames * channels && m_tail < kLongestTail;
    }

  private:
    std::vector<std::shared_ptr<SoundEffect>> m_effects;
    std::int64_t m_tail = 0;
    std::int64_t m_quiet = 0;  // samples in a row below -100 dB
};

}  // namespace tunelarke
