// Gargle: the sound times a gliding square or triangle wave.
#pragma once

#include "SoundEffect.h"

#include <array>
#include <cstdint>
#include <tuple>

namespace tunelarke
{

struct GargleParameters {
    std::int32_t rateHz = 20;    // 1 … 1000: how often the level goes up and down
    std::int32_t waveShape = 0;  // 0 triangle, 1 square

    static constexpr std::array<EffectField, 2> kFields{{
        {"ratehz", 1.0, 1000.0, 20.0},
        {"waveshape", 0.0, 1.0, 0.0},
    }};
    // The fields in the order of kFields, for reading and writing them by number.
    static constexpr std::tuple kMembers{&GargleParameters::rateHz, &GargleParameters::waveShape};
};

// Gargle: the sound's level goes from nothing to full and back at the set rate, in a triangle
// (evenly up and down) or a square (on half the time, off the other half). A change of shape
// blends from one to the other over about 20 ms; a change of rate keeps the wave's phase.
class Gargle final : public EffectWithRecord<GargleParameters>
{
  public:
    static constexpr const char* kClass = "GUID_DSFX_STANDARD_GARGLE";
    static constexpr const char* kInterface = "IID_DirectSoundFXGargle";

    // Its names (see SoundEffect). Any thread.

    QString classText() const override { return QString::fromLatin1(kClass); }
    QString interfaceText() const override { return QString::fromLatin1(kInterface); }

  protected:
    void prepareSound(double sampleRate, int channels, std::size_t maxFrames) override;
    void resetSound() override;
    void applyRecord(const GargleParameters& record, bool atOnce) override;
    void processSound(float* frames, std::size_t count) override;

  private:
    int m_channels = 1;
    double m_cycle = 0.0;                         // phase of the wave, in cycles
    double m_step = 0.0;                          // cycles per sample
    double m_square = 0.0, m_squareTarget = 0.0;  // 0 triangle … 1 square
    double m_glide = 0.001;
};

}  // namespace tunelarke
