// Reverb: diffusers and a network of damped feedback loops, every gain gliding.
#pragma once

#include "DelayLine.h"
#include "Smoothing.h"
#include "SoundEffect.h"

#include <array>
#include <tuple>

namespace tunelarke
{

struct ReverbParameters {
    float inGain = 0.0f;             // dB, -96 … 0: level into the reverb
    float reverbMix = 0.0f;          // dB, -96 … 0: level of the tail (0 full, -96 none)
    float reverbTime = 1000.0f;      // ms, 0.001 … 3000: RT60 of the tail
    float highFreqRtRatio = 0.001f;  // 0.001 … 0.999: RT60 at 8 kHz over RT60 at 500 Hz

    static constexpr std::array<EffectField, 4> kFields{{
        {"ingain", -96.0, 0.0, 0.0},
        {"reverbmix", -96.0, 0.0, 0.0},
        {"reverbtime", 0.001, 3000.0, 1000.0},
        {"highfreqrtratio", 0.001, 0.999, 0.001},
    }};
    // The fields in the order of kFields, for reading and writing them by number.
    static constexpr std::tuple kMembers{&ReverbParameters::inGain, &ReverbParameters::reverbMix,
                                         &ReverbParameters::reverbTime,
                                         &ReverbParameters::highFreqRtRatio};
};

// The hall reverb: the dry sound passes untouched and a dense, smooth tail is added at the mix
// level. The tail comes from eight delay lines mixed by an orthogonal matrix, each damped so
// that the tail dies away in the reverb time at low frequencies and in ratio × that time at
// 8 kHz, fed through four diffusing all-pass filters. Its energy is the input's whatever the
// reverb time, so the mix level means the same for short and long halls.
class WavesReverb final : public EffectWithRecord<ReverbParameters>
{
  public:
    static constexpr const char* kClass = "GUID_DSFX_WAVES_REVERB";
    static constexpr const char* kInterface = "IID_DirectSoundFXWavesReverb";
    static constexpr int kLines = 8;

    // Its names (see SoundEffect). Any thread.

    QString classText() const override { return QString::fromLatin1(kClass); }
    QString interfaceText() const override { return QString::fromLatin1(kInterface); }

  protected:
    void prepareSound(double sampleRate, int channels, std::size_t maxFrames) override;
    void resetSound() override;
    void applyRecord(const ReverbParameters& record, bool atOnce) override;
    void processSound(float* frames, std::size_t count) override;

  private:
    void run(float* frames, std::size_t count);  // real-time
    struct Loop {
        DelayLine line;
        std::size_t delay = 1;
        // Damping filter y = k (1 - b) x + b y, as its gain k (1 - b) and pole b; both glide to
        // a new reverb time, so that a change never clicks.
        GlidingGain gain{0.0f, 0.0f};
        GlidingGain pole{0.0f, 0.0f};
        float state = 0.0f;
    };
    struct Diffuser {
        DelayLine line;
        std::size_t delay = 1;
    };

    int m_channels = 1;
    std::array<Loop, kLines> m_loops;
    std::array<Diffuser, 4> m_diffusers;
    GlidingGain m_in, m_wet;
    float m_retain = 0.999f;    // per-sample glide of the gains
    std::size_t m_chunk = 128;  // shorter than every delay: a chunk never reads what it writes
};

}  // namespace tunelarke
