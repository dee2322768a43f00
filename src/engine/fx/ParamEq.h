// Parametric equaliser: one peaking band whose centre, width and gain glide.
#pragma once

#include "Biquad.h"
#include "SoundEffect.h"

#include <array>
#include <tuple>

namespace tunelarke
{

struct ParamEqParameters {
    float center = 8000.0f;   // Hz, 80 … 16000 and at most a third of the sample rate
    float bandwidth = 12.0f;  // semitones, 1 … 36
    float gain = 0.0f;        // dB, -15 … 15

    static constexpr std::array<EffectField, 3> kFields{{
        {"center", 80.0, 16000.0, 8000.0},
        {"bandwidth", 1.0, 36.0, 12.0},
        {"gain", -15.0, 15.0, 0.0},
    }};
    // The fields in the order of kFields, for reading and writing them by number.
    static constexpr std::tuple kMembers{&ParamEqParameters::center, &ParamEqParameters::bandwidth,
                                         &ParamEqParameters::gain};
};

// One band of a parametric equaliser: a constant-Q peaking filter whose gain at the centre is
// the setting and which reaches half that gain (in dB) a half bandwidth either side.
class ParamEq final : public EffectWithRecord<ParamEqParameters>
{
  public:
    static constexpr const char* kClass = "GUID_DSFX_STANDARD_PARAMEQ";
    static constexpr const char* kInterface = "IID_DirectSoundFXParamEq";

    // Its names (see SoundEffect). Any thread.

    QString classText() const override { return QString::fromLatin1(kClass); }
    QString interfaceText() const override { return QString::fromLatin1(kInterface); }

  protected:
    bool acceptable(const ParamEqParameters& record) const override;
    void prepareSound(double sampleRate, int channels, std::size_t maxFrames) override;
    void resetSound() override;
    void applyRecord(const ParamEqParameters& record, bool atOnce) override;
    void processSound(float* frames, std::size_t count) override;

  private:
    int m_channels = 1;
    // Settings now and wanted: a change glides over about 20 ms, the filter redesigned every
    // few samples on the way.
    double m_center = 8000, m_bandwidth = 12, m_gain = 0;
    double m_centerTarget = 8000, m_bandwidthTarget = 12, m_gainTarget = 0;
    double m_glide = 0.1;  // fraction of the way covered per redesign
    Biquad m_filter;
    std::array<Biquad::State, 2> m_state{};  // per channel
};

}  // namespace tunelarke
