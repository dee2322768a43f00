// Distortion: a gliding band-pass before and a low-pass after a soft clipper.
#pragma once

#include "Biquad.h"
#include "Smoothing.h"
#include "SoundEffect.h"

#include <array>
#include <tuple>

namespace tunelarke
{

struct DistortionParameters {
    float gain = -18.0f;                    // dB, -60 … 0: level after the distortion
    float edge = 15.0f;                     // %, 0 … 100: how hard the sound is driven
    float postEqCenterFrequency = 2400.0f;  // Hz, 100 … 8000: the band kept after it
    float postEqBandwidth = 2400.0f;        // Hz, 100 … 8000: that band's width
    float preLowpassCutoff = 8000.0f;       // Hz, 100 … 8000: highs taken off before it

    static constexpr std::array<EffectField, 5> kFields{{
        {"gain", -60.0, 0.0, -18.0},
        {"edge", 0.0, 100.0, 15.0},
        {"posteqcenterfrequency", 100.0, 8000.0, 2400.0},
        {"posteqbandwidth", 100.0, 8000.0, 2400.0},
        {"prelowpasscutoff", 100.0, 8000.0, 8000.0},
    }};
    // The fields in the order of kFields, for reading and writing them by number.
    static constexpr std::tuple kMembers{&DistortionParameters::gain, &DistortionParameters::edge,
                                         &DistortionParameters::postEqCenterFrequency,
                                         &DistortionParameters::postEqBandwidth,
                                         &DistortionParameters::preLowpassCutoff};
};

// Distortion: a low-pass takes the highs off, the sound is driven into a soft clipper (harder as
// the edge rises, so more harmonics), a band-pass keeps the band set by the post-EQ, and the
// result comes out at the set gain. Changes glide over about 20 ms.
class Distortion final : public EffectWithRecord<DistortionParameters>
{
  public:
    static constexpr const char* kClass = "GUID_DSFX_STANDARD_DISTORTION";
    static constexpr const char* kInterface = "IID_DirectSoundFXDistortion";

    // Its names (see SoundEffect). Any thread.

    QString classText() const override { return QString::fromLatin1(kClass); }
    QString interfaceText() const override { return QString::fromLatin1(kInterface); }

  protected:
    void prepareSound(double sampleRate, int channels, std::size_t maxFrames) override;
    void resetSound() override;
    void applyRecord(const DistortionParameters& record, bool atOnce) override;
    void processSound(float* frames, std::size_t count) override;

  private:
    void design();  // real-time: filters and drive from the settings now

    int m_channels = 1;
    // Settings now and wanted.
    std::array<double, 4> m_now{}, m_target{};  // edge, centre, bandwidth, cutoff
    double m_glide = 0.1;                       // per redesign
    double m_drive = 1.0, m_driveNorm = 1.0;    // clipper: tanh(drive x) / tanh(drive)
    Biquad m_lowpass, m_bandpass;
    std::array<std::array<Biquad::State, 2>, 2> m_state{};  // per channel: low-pass, band-pass
    GlidingGain m_gain;
    float m_retain = 0.999f;
};

}  // namespace tunelarke
