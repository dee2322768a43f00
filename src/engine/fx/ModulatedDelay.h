// Chorus and flanger: a delay line read at a swept delay, with feedback.
#pragma once

#include "DelayLine.h"
#include "Smoothing.h"
#include "SoundEffect.h"

#include <array>
#include <cstdint>
#include <tuple>

namespace tunelarke
{

// What chorus and flanger share: a delay swept by a low-frequency oscillator, fed back and
// mixed with the dry sound.
struct ModulatedDelayParameters {
    float wetDryMix = 50.0f;    // %, 0 … 100
    float depth = 10.0f;        // %, 0 … 100: the sweep, as a share of the delay either way
    float feedback = 25.0f;     // %, -99 … 99
    float frequency = 1.1f;     // Hz, 0 … 10: speed of the sweep
    std::int32_t waveform = 1;  // 0 triangle, 1 sine
    float delay = 16.0f;        // ms: the middle of the sweep
    std::int32_t phase = 3;     // 0 … 4: -180°, -90°, 0°, 90°, 180° between left and right

    // The fields in the order of kFields, for reading and writing them by number.
    static constexpr std::tuple kMembers{
        &ModulatedDelayParameters::wetDryMix, &ModulatedDelayParameters::depth,
        &ModulatedDelayParameters::feedback,  &ModulatedDelayParameters::frequency,
        &ModulatedDelayParameters::waveform,  &ModulatedDelayParameters::delay,
        &ModulatedDelayParameters::phase};
};

struct ChorusParameters : ModulatedDelayParameters {
    static constexpr std::array<EffectField, 7> kFields{{
        {"wetdrymix", 0.0, 100.0, 50.0},
        {"depth", 0.0, 100.0, 10.0},
        {"feedback", -99.0, 99.0, 25.0},
        {"frequency", 0.0, 10.0, 1.1},
        {"waveform", 0.0, 1.0, 1.0},
        {"delay", 0.0, 20.0, 16.0},
        {"phase", 0.0, 4.0, 3.0},
    }};
};

struct FlangerParameters : ModulatedDelayParameters {
    static constexpr std::array<EffectField, 7> kFields{{
        {"wetdrymix", 0.0, 100.0, 50.0},
        {"depth", 0.0, 100.0, 100.0},
        {"feedback", -99.0, 99.0, -50.0},
        {"frequency", 0.0, 10.0, 0.25},
        {"waveform", 0.0, 1.0, 1.0},
        {"delay", 0.0, 4.0, 2.0},
        {"phase", 0.0, 4.0, 2.0},
    }};
    FlangerParameters()
    {
        depth = 100.0f;
        feedback = -50.0f;
        frequency = 0.25f;
        delay = 2.0f;
        phase = 2;
    }
};

// A delay swept between delay × (1 - depth) and delay × (1 + depth) (never under one sample) by a
// triangle or sine wave at the set frequency, the right channel's sweep the set phase away from
// the left's; feedback goes round the swept delay, and the output mixes dry and swept sound by the
// wet/dry share. Changes glide: the middle, the depth, the wave's shape and the phase move over
// about 20 ms, and the sweep's own phase never jumps.
template <typename Record> class ModulatedDelay : public EffectWithRecord<Record>
{
  protected:
    explicit ModulatedDelay(double maxDelayMs) : m_maxDelayMs(maxDelayMs) {}
    void prepareSound(double sampleRate, int channels, std::size_t maxFrames) override;
    void resetSound() override;
    void applyRecord(const Record& record, bool atOnce) override;
    void processSound(float* frames, std::size_t count) override;

  private:
    void run(float* frames, std::size_t count);  // real-time
    double lfo(double cycle) const;              // -1 … 1 for a phase in cycles

    const double m_maxDelayMs;
    int m_channels = 1;
    std::array<DelayLine, 2> m_lines;
    double m_cycle = 0.0;  // the left sweep's phase, in cycles
    double m_step = 0.0;   // cycles per sample
    // Gliding settings: now and wanted.
    double m_centre = 0, m_centreTarget = 0;  // samples
    double m_depth = 0, m_depthTarget = 0;    // share of the centre
    double m_sine = 1, m_sineTarget = 1;      // 1 sine … 0 triangle
    double m_offset = 0, m_offsetTarget = 0;  // cycles between left and right
    double m_glide = 0.001;
    GlidingGain m_wet, m_feedback;
    float m_retain = 0.999f;
};

class Chorus final : public ModulatedDelay<ChorusParameters>
{
  public:
    static constexpr const char* kClass = "GUID_DSFX_STANDARD_CHORUS";
    static constexpr const char* kInterface = "IID_DirectSoundFXChorus";
    Chorus() : ModulatedDelay(20.0) {}  // UI thread
    // Its names (see SoundEffect). Any thread.
    QString classText() const override { return QString::fromLatin1(kClass); }
    QString interfaceText() const override { return QString::fromLatin1(kInterface); }
};

class Flanger final : public ModulatedDelay<FlangerParameters>
{
  public:
    static constexpr const char* kClass = "GUID_DSFX_STANDARD_FLANGER";
    static constexpr const char* kInterface = "IID_DirectSoundFXFlanger";
    Flanger() : ModulatedDelay(4.0) {}  // UI thread
    // Its names (see SoundEffect). Any thread.
    QString classText() const override { return QString::fromLatin1(kClass); }
    QString interfaceText() const override { return QString::fromLatin1(kInterface); }
};

extern template class ModulatedDelay<ChorusParameters>;
extern template class ModulatedDelay<FlangerParameters>;

}  // namespace tunelarke
