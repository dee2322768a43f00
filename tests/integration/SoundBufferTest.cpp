// A sound buffer with the voice effects on the private test sound server: heard on the output's
// monitor with the reverb's tail after the voice ends, and silent at the lowest volume.
#include "engine/SoundBuffer.h"
#include "engine/AudioEngine.h"
#include "engine/fx/WavesReverb.h"
#include "support/Signal.h"
#include "support/TakeFile.h"
#include "support/TestPulse.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

TEST(SoundBufferOnServer, TheVoiceIsHeardWithItsReverbTailAndVolumeMinus10000IsSilence)
{
    REQUIRE_TEST_PULSE();
    VoiceOnServer voice("voice.wav", 0.3, 0.5, 4);
    ASSERT_TRUE(voice.ready());
    auto& engine = voice.server.engine;
    auto& monitor = voice.server.monitor;
    const QString& path = voice.path;
    std::int32_t result = 0;
    auto buffer = SoundBuffer::CreateSoundBufferFromFile(
        *engine, path, SoundBuffer::kCtrlFx | SoundBuffer::kCtrlVolume, &result);
    ASSERT_NE(buffer, nullptr) << result;
    ASSERT_EQ(
        buffer->SetFX({EffectDescription{0, QString::fromLatin1(WavesReverb::kClass)}}, nullptr),
        kSoundOk);
    std::shared_ptr<SoundEffect> effect;
    ASSERT_EQ(buffer->GetObjectInPath(QString::fromLatin1(WavesReverb::kClass), 0,
                                      QString::fromLatin1(WavesReverb::kInterface), &effect),
              kSoundOk);
    ASSERT_EQ(dynamic_cast<WavesReverb&>(*effect).SetAllParameters({0, 0, 2000, 0.5f}), kSoundOk);

    collectCapture(*monitor, 200);  // what was heard before
    ASSERT_EQ(buffer->Play(0), kSoundOk);
    const std::vector<float> heard = collectCapture(*monitor, 1800).first;
    const long onset = firstAbove(heard, 0.05f);
    ASSERT_GE(onset, 0) << "the voice was not heard";
    ASSERT_GT(heard.size(), std::size_t(onset) + 44100);
    const double voiceLevel = medianRms(heard.data() + onset, 22050);
    // From 100 to 500 ms after the voice ends, the hall still sounds, a little softer.
    const double tailLevel = medianRms(heard.data() + onset + 22050 + 4410, 17640);
    EXPECT_GT(toDb(tailLevel / voiceLevel), -20.0) << "no reverb tail after the voice";
    EXPECT_LT(toDb(tailLevel / voiceLevel), 0.0);

    // At -10000 nothing at all is heard.
    buffer->Stop();
    ASSERT_EQ(buffer->SetCurrentPosition(0), kSoundOk);
    ASSERT_EQ(buffer->SetVolume(-10000), kSoundOk);
    collectCapture(*monitor, 300);
    ASSERT_EQ(buffer->Play(0), kSoundOk);
    const std::vector<float> silent = collectCapture(*monitor, 1000).first;
    ASSERT_GT(silent.size(), 22050u);
    EXPECT_LT(rms(silent), 1e-6);
    buffer.reset();
}
