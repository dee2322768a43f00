// Echo: a delay line per side, its feedback bounded, its delay changes crossfaded.
#pragma once

#include "DelayLine.h"
#include "Smoothing.h"
#include "SoundEffect.h"

#include <array>
#include <cstdint>
#include <tuple>

namespace tunelarke
{

struct EchoParameters {
    float wetDryMix = 50.0f;    // %, 0 … 100: share of the echoes in the output
    float feedback = 50.0f;     // %, 0 … 100: each repeat's level relative to the one before
    float leftDelay = 500.0f;   // ms, 1 … 2000
    float rightDelay = 500.0f;  // ms, 1 … 2000
    std::int32_t panDelay = 0;  // 1: the repeats swap sides each time

    static constexpr std::array<EffectField, 5> kFields{{
        {"wetdrymix", 0.0, 100.0, 50.0},
        {"feedback", 0.0, 100.0, 50.0},
        {"leftdelay", 1.0, 2000.0, 500.0},
        {"rightdelay", 1.0, 2000.0, 500.0},
        {"pandelay", 0.0, 1.0, 0.0},
    }};
    // The fields in the order of kFields, for reading and writing them by number.
    static constexpr std::tuple kMembers{&EchoParameters::wetDryMix, &EchoParameters::feedback,
                                         &EchoParameters::leftDelay, &EchoParameters::rightDelay,
                                         &EchoParameters::panDelay};
};

// Echo: the sound comes back after the delay, exact to the sample, and again and again, each
// repeat the feedback share of the one before; the output mixes dry and echoed sound by the
// wet/dry share. A mono sound echoes after the left delay.
class Echo final : public EffectWithRecord<EchoParameters>
{
  public:
    static constexpr const char* kClass = "GUID_DSFX_STANDARD_ECHO";
    static constexpr const char* kInterface = "IID_DirectSoundFXEcho";

    // Its names (see SoundEffect). Any thread.

    QString classText() const override { return QString::fromLatin1(kClass); }
    QString interfaceText() const override { return QString::fromLatin1(kInterface); }

  protected:
    void prepareSound(double sampleRate, int channels, std::size_t maxFrames) override;
    void resetSound() override;
    void applyRecord(const EchoParameters& record, bool atOnce) override;
    void processSound(float* frames, std::size_t count) override;

  private:
    void run(float* frames, std::size_t count);  // real-time
    int m_channels = 1;
    std::array<DelayLine, 2> m_lines;
    // Delays in samples now and before the last change: a change crossfades between the two
    // over 10 ms.
    std::array<std::size_t, 2> m_delay{1, 1}, m_oldDelay{1, 1};
    DelayCrossfade m_crossfade;
    bool m_pan = false;
    GlidingGain m_wet, m_feedback;
    float m_retain = 0.999f;  // per-sample glide of the gains
};

}  // namespace tunelarke
