// Effects run one after another on the same sound, and the sound's tail after it ends.
#pragma once

#include "SoundEffect.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tunelarke
{

// Effects in order, run one after the other on the same sound, and the test of whether their
// tail still sounds once the sound has ended. Built and changed on the UI thread while nothing
// plays it; process() and tailSounding() are real-time.
class EffectChain
{
  public:
    // A tail has died away once it stays below -100 dB for this long (frames at 44100 Hz)…
    static constexpr std::int64_t kQuietFrames = 44100 / 5;
    // …and never lasts longer than this (an echo with full feedback never dies away).
    static constexpr std::int64_t kLongestTail = 12 * 44100;
    // The longest block an effect of the chain is prepared for.
    static constexpr std::size_t kMaxBlock = 256;

    // UI thread, while nothing plays the chain.
    void setEffects(std::vector<std::shared_ptr<SoundEffect>> effects)
    {
        m_effects = std::move(effects);
    }
    // UI thread.
    const std::vector<std::shared_ptr<SoundEffect>>& effects() const { return m_effects; }

    // Clears every effect's memory and starts a new sound. Audio thread (real-time).
    void reset()
    {
        for (const auto& e : m_effects)
            e->reset();
        m_tail = 0;
        m_quiet = 0;
    }
    // Audio thread (real-time).
    void process(float* frames, std::size_t count)
    {
        for (const auto& e : m_effects)
            e->process(frames, count);
    }
    // After the sound's end: takes note of `count` frames of tail; false once it has died away.
    // Audio thread (real-time).
    bool tailSounding(const float* frames, std::size_t count, int channels)
    {
        const std::size_t samples = count * std::size_t(channels);
        for (std::size_t i = 0; i < samples && m_quiet < kQuietFrames * channels; ++i)
            m_quiet = (frames[i] < 1e-5f && frames[i] > -1e-5f) ? m_quiet + 1 : 0;
        m_tail += std::int64_t(count);
        return !m_effects.empty() && m_quiet < kQuietFrames * channels && m_tail < kLongestTail;
    }

    // Runs `frames` frames of `channels` interleaved channels in place through the chain, of
    // which the first `sound` are the sound's own: after the sound's end the rest is silence into
    // the chain, its tail. Returns how many frames to keep: all of them while the tail still
    // sounds, else the sound's own. Blocks of any length; the effects see at most kMaxBlock
    // frames at a time. Audio thread (real-time).
    std::size_t render(float* block, std::size_t sound, std::size_t frames, int channels)
    {
        const auto width = static_cast<std::size_t>(channels);
        std::fill(block + sound * width, block + frames * width, 0.0f);
        for (std::size_t done = 0; done < frames; done += kMaxBlock)
            process(block + done * width, std::min(kMaxBlock, frames - done));
        if (sound < frames && tailSounding(block + sound * width, frames - sound, channels))
            return frames;
        return sound;
    }

  private:
    std::vector<std::shared_ptr<SoundEffect>> m_effects;
    std::int64_t m_tail = 0;
    std::int64_t m_quiet = 0;  // samples in a row below -100 dB
};

}  // namespace tunelarke
