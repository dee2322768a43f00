// Compressor: a 5 ms peak level steers a gain that acts ahead of the pre-delayed sound.
#pragma once

#include "DelayLine.h"
#include "SoundEffect.h"

#include <array>
#include <tuple>
#include <vector>

namespace tunelarke
{

struct CompressorParameters {
    float gain = 0.0f;         // dB, -60 … 60: make-up gain after compression
    float attack = 10.0f;      // ms, 0.01 … 500: time constant of the gain going down
    float release = 200.0f;    // ms, 50 … 3000: time constant of the gain coming back
    float threshold = -20.0f;  // dB (of full scale), -60 … 0
    float ratio = 3.0f;        // 1 … 100: input dB over the threshold per output dB
    float predelay = 4.0f;     // ms, 0 … 4: look-ahead

    static constexpr std::array<EffectField, 6> kFields{{
        {"gain", -60.0, 60.0, 0.0},
        {"attack", 0.01, 500.0, 10.0},
        {"release", 50.0, 3000.0, 200.0},
        {"threshold", -60.0, 0.0, -20.0},
        {"ratio", 1.0, 100.0, 3.0},
        {"predelay", 0.0, 4.0, 4.0},
    }};
    // The fields in the order of kFields, for reading and writing them by number.
    static constexpr std::tuple kMembers{
        &CompressorParameters::gain,    &CompressorParameters::attack,
        &CompressorParameters::release, &CompressorParameters::threshold,
        &CompressorParameters::ratio,   &CompressorParameters::predelay};
};

// A compressor: the peak level over the last 5 ms, above the threshold, is brought down by the
// ratio; the gain follows with the attack and release time constants, and the sound is delayed
// by the pre-delay so that the gain is already down when a loud attack comes out.
class Compressor final : public EffectWithRecord<CompressorParameters>
{
  public:
    static constexpr const char* kClass = "GUID_DSFX_STANDARD_COMPRESSOR";
    static constexpr const char* kInterface = "IID_DirectSoundFXCompressor";

    // Its names (see SoundEffect). Any thread.

    QString classText() const override { return QString::fromLatin1(kClass); }
    QString interfaceText() const override { return QString::fromLatin1(kInterface); }
    // The look-ahead: the pre-delay holds the whole sound back.
    std::int64_t signalDelayFrames() const override;

  protected:
    void prepareSound(double sampleRate, int channels, std::size_t maxFrames) override;
    void resetSound() override;
    void applyRecord(const CompressorParameters& record, bool atOnce) override;
    void processSound(float* frames, std::size_t count) override;

  private:
    void run(float* frames, std::size_t count);  // real-time
    static constexpr std::size_t kStep = 8;      // samples per gain computation
    static constexpr std::size_t kChunk = 128;   // samples processed at a time

    int m_channels = 1;
    std::array<DelayLine, 2> m_delay;
    std::size_t m_predelay = 0, m_oldPredelay = 0;  // samples
    DelayCrossfade m_crossfade;                     // a new pre-delay fades in over the old one
    // Peaks of the last steps, for the 5 ms peak level.
    std::vector<float> m_peaks;
    std::size_t m_peakAt = 0;
    float m_level = 0.0f;  // the largest of m_peaks
    float m_stepPeak = 0.0f;
    std::size_t m_stepFill = 0;
    float m_reduction = 0.0f;  // dB of gain reduction now
    float m_gainNow = 1.0f, m_gainNext = 1.0f;
    float m_makeup = 0.0f;     // dB, as set
    float m_makeupNow = 0.0f;  // dB, on its way there
    float m_glide = 0.01f;     // per-step share of the way
    float m_threshold = -20.0f;
    float m_slope = 2.0f / 3.0f;              // 1 - 1/ratio
    float m_attack = 0.0f, m_release = 0.0f;  // per-step smoothing coefficients
};

}  // namespace tunelarke
