// Sound buffers on the null backend: loading, the effects chain and its rules, playing, position,
// status and volume, checked on what the engine writes out.
#include "engine/SoundBuffer.h"
#include "engine/fx/Compressor.h"
#include "engine/fx/Echo.h"
#include "engine/fx/ParamEq.h"
#include "engine/fx/WavesReverb.h"
#include "support/OfflineEngine.h"
#include "support/Signal.h"
#include "support/TakeFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

constexpr int kRate = 44100;

// Owns the directory the test sounds are written to. QTemporaryDir deletes it when the object
// goes, so it must outlive every load from it.
struct Files {
    QTemporaryDir dir;
    // Length and seed are both part of the name, so sounds that differ in either do not overwrite
    // each other: 1.0 and 5 give voice-1-5.wav.
    QString voice(double seconds, unsigned seed = 5)
    {
        const QString path = dir.filePath(QStringLiteral("voice-%1-%2.wav").arg(seconds).arg(seed));
        writePcm16(path, toPcm16(noise(0.3, seconds, seed)));
        return path;
    }
};

const QString kReverb = QString::fromLatin1(WavesReverb::kClass);
const QString kEq = QString::fromLatin1(ParamEq::kClass);
const QString kEcho = QString::fromLatin1(Echo::kClass);
const QString kCompressor = QString::fromLatin1(Compressor::kClass);

// Builds the chain in the order given, a class named twice giving two separate effects. The first
// field of each description is left at 0.
std::vector<EffectDescription> chainOf(std::initializer_list<QString> classes)
{
    std::vector<EffectDescription> out;
    for (const QString& c : classes)
        out.push_back(EffectDescription{0, c});
    return out;
}

// Each flag unlocks its own calls: without kCtrlFx SetFX is refused, without kCtrlVolume SetVolume
// is. Most tests need both.
constexpr std::uint32_t kFxVolume = SoundBuffer::kCtrlFx | SoundBuffer::kCtrlVolume;

}  // namespace

TEST(SoundBuffer, LoadsAnyWavAs16BitAt44100WithItsChannels)
{
    OfflineEngine o;
    Files f;
    std::int32_t result = -1;
    const std::vector<float> voice = noise(0.3, 1.0, 2);
    const QString mono = f.dir.filePath(QStringLiteral("mono16.wav"));
    writePcm16(mono, toPcm16(voice));
    auto b = SoundBuffer::CreateSoundBufferFromFile(*o.engine, mono, kFxVolume, &result);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(result, kSoundOk);
    EXPECT_EQ(b->format().channels, 1);
    EXPECT_EQ(b->format().samplesPerSec, 44100u);
    EXPECT_EQ(b->format().bitsPerSample, 16);
    EXPECT_EQ(b->format().blockAlign, 2);
    // One second of mono: 44100 frames of 2 bytes each.
    EXPECT_EQ(b->sizeBytes(), 88200);
    const std::vector<float> back = b->renderOffline(0);
    ASSERT_EQ(back.size(), voice.size());
    // Spot checks at a stride that keeps the test short. The tolerance is one step of a 16-bit
    // sample, the most that storing the sound in 16 bits may cost here.
    for (std::size_t i = 0; i < back.size(); i += 997)
        EXPECT_NEAR(back[i], voice[i], 1.0 / 32768.0);

    // A float WAV at 22050 Hz: its second lasts a second at 44100 Hz.
    const QString slow = f.dir.filePath(QStringLiteral("mono-float-22050.wav"));
    writeMono(slow, sine(440.0, 0.5, 1.0, 22050), 22050);
    b = SoundBuffer::CreateSoundBufferFromFile(*o.engine, slow, kFxVolume, &result);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(double(b->sizeBytes()), 88200.0, 4.0);
    // The pitch shows that the sound was really resampled: the same 22050 samples merely
    // relabelled as 44100 Hz would come out at 880 Hz and last half as long.
    EXPECT_NEAR(estimateFrequency(b->renderOffline(0)), 440.0, 1.0);

    // A float WAV at 44100 Hz: rounded to 16 bits, and what lies beyond full scale clipped.
    const QString loud = f.dir.filePath(QStringLiteral("mono-float-44100.wav"));
    std::vector<float> loudSamples{0.5f, -0.25f, 1.5f, -1.5f, 0.4f / 32768.0f, 1.5f / 32768.0f};
    // 6615 frames are 0.15 s at 44100 Hz, the shortest length accepted with kCtrlFx.
    loudSamples.resize(6615, 0.0f);  // long enough to carry effects
    ASSERT_TRUE(writeMono(loud, loudSamples));
    b = SoundBuffer::CreateSoundBufferFromFile(*o.engine, loud, kFxVolume, &result);
    ASSERT_NE(b, nullptr);
    const std::vector<float> rounded = b->renderOffline(0);
    // Full scale is 32768 steps, but the highest 16-bit value is 32767, so 1.5 clips to
    // 32767/32768 while -1.5 reaches -1.0 exactly. The last two show rounding to the nearest step:
    // 0.4 of a step becomes 0 and 1.5 steps become 2.
    const std::vector<float> expected{0.5f,  -0.25f, 32767.0f / 32768.0f,
                                      -1.0f, 0.0f,   2.0f / 32768.0f};
    EXPECT_EQ(std::vector<float>(rounded.begin(), rounded.begin() + 6), expected);

    // One path that nothing was written to and one that is no WAV: both must give a null buffer as
    // well as the error code.
    for (const QString& bad :
         {f.dir.filePath(QStringLiteral("missing.wav")), QStringLiteral("/etc/hostname")}) {
        EXPECT_EQ(SoundBuffer::CreateSoundBufferFromFile(*o.engine, bad, kFxVolume, &result),
                  nullptr);
        EXPECT_EQ(result, kSoundFail);
    }
}

TEST(SoundBuffer, ABufferWithEffectsHoldsAtLeast150Ms)
{
    OfflineEngine o;
    Files f;
    struct Case {
        double seconds;
        std::uint32_t flags;
        std::int32_t result;
    };
    // The limit is tried from both sides, and the third case shows that it hangs on kCtrlFx: the
    // same 0.149 s is accepted with volume control alone.
    for (const Case c :
         {Case{0.149, kFxVolume, kSoundBufferTooSmall}, Case{0.150, kFxVolume, kSoundOk},
          Case{0.149, SoundBuffer::kCtrlVolume, kSoundOk}}) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, flags " << c.flags);
        std::int32_t result = -1;
        auto fromFile =
            SoundBuffer::CreateSoundBufferFromFile(*o.engine, f.voice(c.seconds), c.flags, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(fromFile != nullptr, c.result == kSoundOk);
        // Rounded, not cut off: 0.150 s must come to 6615 frames, or 13230 bytes, and a product a
        // hair under that would otherwise lose a frame and fall below the limit. 0.149 s gives
        // 6571 frames.
        const auto bytes = static_cast<std::int64_t>(std::lround(c.seconds * kRate)) * 2;
        auto silent = SoundBuffer::CreateSoundBuffer(*o.engine, c.flags, bytes,
                                                     WaveFormat::pcm(1, 44100, 16), &result);
        EXPECT_EQ(result, c.result);
    }
}

TEST(SoundBuffer, SetFxReportsEachEffectAndGetObjectInPathFindsItByRank)
{
    OfflineEngine o;
    Files f;
    auto b = SoundBuffer::CreateSoundBufferFromFile(*o.engine, f.voice(1.0), kFxVolume, nullptr);
    ASSERT_NE(b, nullptr);
    std::vector<std::int32_t> results;
    // Two echoes on purpose, so that the lookups below have a second one of the same class to
    // find.
    ASSERT_EQ(b->SetFX(chainOf({kReverb, kEq, kEcho, kEcho, kCompressor}), &results), kSoundOk);
    EXPECT_EQ(results, (std::vector<std::int32_t>{2, 2, 2, 2, 2}));  // all in software

    std::shared_ptr<SoundEffect> first, second, none;
    ASSERT_EQ(b->GetObjectInPath(kEcho, 0, QStringLiteral("IID_DirectSoundFXEcho"), &first),
              kSoundOk);
    // The rank counts only effects of the class asked for, not places in the chain: the echoes
    // stand third and fourth but have ranks 0 and 1.
    ASSERT_EQ(b->GetObjectInPath(kEcho, 1, QStringLiteral("IID_DirectSoundFXEcho"), &second),
              kSoundOk);
    EXPECT_NE(first, second);
    EXPECT_EQ(b->GetObjectInPath(kEcho, 2, QStringLiteral("IID_DirectSoundFXEcho"), &none),
              kSoundObjectNotFound);
    // The echo exists at this rank but does not offer the compressor's interface, which is a
    // different error from finding no such effect.
    EXPECT_EQ(b->GetObjectInPath(kEcho, 0, QStringLiteral("IID_DirectSoundFXCompressor"), &none),
              kSoundNoInterface);
    std::shared_ptr<SoundEffect> reverb;
    ASSERT_EQ(
        b->GetObjectInPath(kReverb, 0, QStringLiteral("IID_DirectSoundFXWavesReverb"), &reverb),
        kSoundOk);
    ASSERT_NE(dynamic_cast<WavesReverb*>(reverb.get()), nullptr);
    // Lookups hand out the SoundEffect base, so the parameters of one kind are reached by casting
    // to its class.
    EXPECT_EQ(dynamic_cast<WavesReverb&>(*reverb).SetAllParameters({0, -10, 2000, 0.5f}), kSoundOk);

    // A class we lack fails the whole call and leaves the chain as it was.
    EXPECT_EQ(b->SetFX(chainOf({kEcho, QStringLiteral("GUID_DSFX_NO_SUCH_EFFECT")}), &results),
              kSoundClassNotRegistered);
    // There is still one result for each effect asked for, and they tell the two apart: 3 for the
    // echo, which was accepted in the chain above, and 5 for the class that is lacking.
    EXPECT_EQ(results, (std::vector<std::int32_t>{3, 5}));
    // Only the old chain has an echo at rank 1, since the refused one named a single echo. Finding
    // it proves that nothing was replaced.
    EXPECT_EQ(b->GetObjectInPath(kEcho, 1, QStringLiteral("IID_DirectSoundFXEcho"), &none),
              kSoundOk);

    // No effects at all.
    ASSERT_EQ(b->SetFX({}, &results), kSoundOk);
    // The results are replaced, not added to: the two entries of the refused call are gone.
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(b->GetObjectInPath(kReverb, 0, QStringLiteral("IID_DirectSoundFXWavesReverb"), &none),
              kSoundObjectNotFound);

    // Not while playing, and not on a buffer made without effects.
    ASSERT_EQ(b->Play(0), kSoundOk);
    EXPECT_EQ(b->SetFX(chainOf({kEcho}), &results), kSoundInvalidCall);
    b->Stop();
    EXPECT_EQ(b->SetFX(chainOf({kEcho}), &results), kSoundOk);
    auto plain = SoundBuffer::CreateSoundBufferFromFile(*o.engine, f.voice(1.0),
                                                        SoundBuffer::kCtrlVolume, nullptr);
    EXPECT_EQ(plain->SetFX(chainOf({kEcho}), &results), kSoundControlUnavailable);
}

TEST(SoundBuffer, EffectsRunInChainOrder)
{
    OfflineEngine o;
    Files f;
    const QString path = f.voice(0.5, 9);
    // Sets the effects through the pointers after SetFX, because the chain creates its own effect
    // objects. Each class occurs once, so rank 0 finds it in either order.
    const auto chained = [&](std::initializer_list<QString> order) {
        auto b = SoundBuffer::CreateSoundBufferFromFile(*o.engine, path, kFxVolume, nullptr);
        EXPECT_EQ(b->SetFX(chainOf(order), nullptr), kSoundOk);
        std::shared_ptr<SoundEffect> e;
        b->GetObjectInPath(kEcho, 0, QStringLiteral("IID_DirectSoundFXEcho"), &e);
        // All echo and no dry sound, without feedback, 10 ms late on both sides: the voice comes
        // out shifted by 441 frames. Any level the compressor changes before or after that shift
        // then lands in a different place.
        dynamic_cast<Echo&>(*e).SetAllParameters({100, 0, 10, 10, 0});
        b->GetObjectInPath(kCompressor, 0, QStringLiteral("IID_DirectSoundFXCompressor"), &e);
        dynamic_cast<Compressor&>(*e).SetAllParameters({0, 1, 100, -30, 20, 0});
        return b->renderOffline(kRate);
    };
    // The same effects by hand, in the same order, in the engine's blocks.
    const auto byHand = [&](bool echoFirst) {
        Echo echo;
        Compressor comp;
        // Prepared for one channel and blocks of up to 256 frames, the largest size the loop below
        // hands to process().
        echo.prepare(kRate, 1, 256);
        comp.prepare(kRate, 1, 256);
        echo.SetAllParameters({100, 0, 10, 10, 0});
        comp.SetAllParameters({0, 1, 100, -30, 20, 0});
        std::vector<float> x = readMono(path);
        // A tenth of a second of silence behind the voice gives the echo's last 10 ms somewhere to
        // sound.
        x.resize(x.size() + 4410, 0.0f);
        for (std::size_t at = 0; at < x.size(); at += 256) {
            // The last block is shorter: 22050 + 4410 frames make 103 full blocks and one of 92.
            const std::size_t n = std::min<std::size_t>(256, x.size() - at);
            // The cast gives both branches the common base type; Echo and Compressor alone would
            // not fit one conditional expression.
            SoundEffect& a = echoFirst ? static_cast<SoundEffect&>(echo) : comp;
            SoundEffect& b = echoFirst ? static_cast<SoundEffect&>(comp) : echo;
            a.process(x.data() + at, n);
            b.process(x.data() + at, n);
        }
        return x;
    };
    const std::vector<float> echoThenComp = chained({kEcho, kCompressor});
    const std::vector<float> compThenEcho = chained({kCompressor, kEcho});
    const std::vector<float> expected = byHand(true);
    ASSERT_GE(echoThenComp.size(), 22050u);
    double worst = 0.0, differ = 0.0;
    // Compares the half second of voice plus the 441 frames by which the echo trails it. Both
    // chains are held against the echo-first result: one must match it, the other must not.
    for (std::size_t i = 0; i < 22050 + 441; ++i) {
        worst = std::max(worst, double(std::abs(echoThenComp[i] - expected[i])));
        differ = std::max(differ, double(std::abs(compThenEcho[i] - expected[i])));
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(differ, 0.01) << "the order should matter for these two";
}

TEST(SoundBuffer, PlaysFromItsPositionStopsWhereItGotAndReportsItsStatus)
{
    OfflineEngine o;
    Files f;
    auto b = SoundBuffer::CreateSoundBufferFromFile(*o.engine, f.voice(1.0), kFxVolume, nullptr);
    std::uint32_t status = 99;
    ASSERT_EQ(b->GetStatus(&status), kSoundOk);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(b->Play(0), kSoundOk);
    b->GetStatus(&status);
    EXPECT_EQ(status, SoundBuffer::kStatusPlaying);
    o.renderMs(250);
    std::int64_t position = -1;
    ASSERT_EQ(b->GetCurrentPosition(&position), kSoundOk);
    // A quarter of a second is 22050 bytes. The allowance is two blocks of 256 frames at 2 bytes
    // each, since the engine advances in blocks.
    EXPECT_NEAR(double(position), 0.25 * 88200, 2 * 256 * 2);
    // Positions are in bytes but must fall on a whole 2-byte frame.
    EXPECT_EQ(position % 2, 0);
    ASSERT_EQ(b->Stop(), kSoundOk);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    std::int64_t stopped = -1;
    b->GetCurrentPosition(&stopped);
    EXPECT_NEAR(double(stopped), double(position), 2 * 256 * 2) << "stopping keeps the place";
    // Played to the end it is stopped again, back at the start.
    b->Play(0);
    // About 750 ms are left after the stop, so 800 ms reach the end only if Play goes on from the
    // kept place; starting over would need a full second.
    o.renderMs(800);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    b->GetCurrentPosition(&position);
    EXPECT_EQ(position, 0);

    // Looping: round and round.
    EXPECT_EQ(b->SetCurrentPosition(88200 / 2), kSoundOk);
    // One frame past the end is refused, and the place set before it stays, as the looping
    // position checked below relies on starting at the half second.
    EXPECT_EQ(b->SetCurrentPosition(88200 + 2), kSoundInvalidParam);
    b->Play(SoundBuffer::kPlayLooping);
    b->GetStatus(&status);
    EXPECT_EQ(status, SoundBuffer::kStatusPlaying | SoundBuffer::kStatusLooping);
    o.renderMs(1250);  // half a second to the end, then 0.75 s round again
    b->GetCurrentPosition(&position);
    EXPECT_NEAR(double(position), 0.75 * 88200, 2 * 256 * 2);
    b->GetStatus(&status);
    EXPECT_EQ(status, SoundBuffer::kStatusPlaying | SoundBuffer::kStatusLooping);
    b->Stop();
}

TEST(SoundBuffer, VolumeInHundredthsOfADecibelDownToSilence)
{
    OfflineEngine o;
    Files f;
    const QString path = f.dir.filePath(QStringLiteral("tone.wav"));
    writePcm16(path, toPcm16(sine(1000.0, 0.5, 0.5)));
    auto full = SoundBuffer::CreateSoundBufferFromFile(*o.engine, path, kFxVolume, nullptr);
    auto quiet = SoundBuffer::CreateSoundBufferFromFile(*o.engine, path, kFxVolume, nullptr);
    auto silent = SoundBuffer::CreateSoundBufferFromFile(*o.engine, path, kFxVolume, nullptr);
    // -600 is -6.00 dB, about half the amplitude; -10000 is the bottom of the range and must give
    // true silence.
    EXPECT_EQ(quiet->SetVolume(-600), kSoundOk);
    EXPECT_EQ(silent->SetVolume(-10000), kSoundOk);
    // The range runs from -10000 to 0: one step beyond either end is refused, so a buffer can be
    // turned down but never up.
    EXPECT_EQ(full->SetVolume(1), kSoundInvalidParam);
    EXPECT_EQ(full->SetVolume(-10001), kSoundInvalidParam);
    // Starts at a value SetVolume refuses, so a GetVolume that wrote nothing would be noticed.
    std::int32_t volume = 1;
    EXPECT_EQ(quiet->GetVolume(&volume), kSoundOk);
    EXPECT_EQ(volume, -600);
    auto fixed =
        SoundBuffer::CreateSoundBufferFromFile(*o.engine, path, SoundBuffer::kCtrlFx, nullptr);
    EXPECT_EQ(fixed->SetVolume(-600), kSoundControlUnavailable);

    // One after the other on the engine clock: 0–0.5 s full, 1–1.5 s at -6 dB, 2–2.5 s silent.
    full->playAt(0, 0);
    quiet->playAt(0, kRate);
    silent->playAt(0, 2 * kRate);
    o.renderMs(3000);
    full.reset();  // buffers go before their engine
    quiet.reset();
    silent.reset();
    fixed.reset();
    const auto [left, right] = o.output();
    ASSERT_GE(left.size(), std::size_t(3 * kRate));
    // Measures 0.3 s from the middle of the half-second tone, clear of its start and end. A sine
    // of amplitude 0.5 has an RMS of 0.5/√2, about 0.354.
    const double level = rms(left.data() + 4410, 13230);
    EXPECT_NEAR(toDb(level / (0.5 / std::sqrt(2.0))), 0.0, 0.1);
    // The same stretch of the second tone, one second later, measured against the first so that
    // only the volume setting counts.
    EXPECT_NEAR(toDb(rms(left.data() + kRate + 4410, 13230) / level), -6.0, 0.1);
    EXPECT_LT(rms(left.data() + 2 * kRate, kRate / 2), 1e-7);
    // The gap between the first tone and the second must be empty; 10 frames are left for the
    // first to finish, and -1 means no sample rose above the limit.
    EXPECT_EQ(
        firstAbove(std::vector<float>(left.begin() + kRate / 2 + 10, left.begin() + kRate), 1e-6f),
        -1);
    // Looks one frame after the start, since a sine can be zero on its very first sample. With the
    // zero just before kRate this pins the start to the frame asked for.
    EXPECT_GT(std::abs(left[kRate + 1]), 0.0f) << "the second starts at its engine frame";
    EXPECT_EQ(left[kRate - 1], 0.0f);
}

TEST(SoundBuffer, TheEffectsTailSoundsAfterTheSoundEnds)
{
    OfflineEngine o;
    Files f;
    auto b = SoundBuffer::CreateSoundBufferFromFile(*o.engine, f.voice(0.5), kFxVolume, nullptr);
    ASSERT_EQ(b->SetFX(chainOf({kReverb}), nullptr), kSoundOk);
    std::shared_ptr<SoundEffect> e;
    ASSERT_EQ(b->GetObjectInPath(kReverb, 0, QStringLiteral("IID_DirectSoundFXWavesReverb"), &e),
              kSoundOk);
    // A reverb time of 1000 ms at full mix: long enough to be heard well after the half-second
    // voice, short enough to be gone by the end of the test.
    dynamic_cast<WavesReverb&>(*e).SetAllParameters({0, 0, 1000, 0.5f});
    b->Play(0);
    o.renderMs(400);
    EXPECT_FALSE(b->onlyTailSounds()) << "its own sound still plays";
    // Now 0.9 s in, 0.4 s after the voice has ended: the status still says playing, and
    // onlyTailSounds() is what tells the tail from the sound itself.
    o.renderMs(500);
    std::uint32_t status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, SoundBuffer::kStatusPlaying) << "still sounding: the tail";
    EXPECT_TRUE(b->onlyTailSounds());
    o.renderMs(3000);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u) << "the tail has died away";
    b.reset();
    const auto [left, right] = o.output();
    const double voice = rms(left.data(), kRate / 2);
    // A tenth of a second of tail, starting 0.1 s after the voice ends so that none of the voice
    // itself is measured.
    const double tail = rms(left.data() + kRate / 2 + 4410, 4410);
    EXPECT_GT(toDb(tail / voice), -20.0);
    // From 3 to 3.5 s, within the 3.9 s rendered, at least 2.5 s after the voice: the output must
    // have faded, not just the status changed.
    EXPECT_LT(rms(left.data() + 3 * kRate, kRate / 2), 1e-4);
}
