// The audio thread's contract, enforced: in every test binary, memory allocated or freed or a lock
// of the program's taken inside the engine's callback ends the test with a message. Here: the
// guard itself, and every kind of source run under it with the commands that reach the audio
// thread (MIDI seeks, tempo, transposition, controllers; sound buffers with each effect and
// settings changed while they play; capture).
#include "engine/Mutex.h"
#include "engine/SoundBuffer.h"
#include "engine/fx/SoundEffect.h"
#include "engine/midi/MidiPlayer.h"
#include "support/OfflineEngine.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/TakeFile.h"
#include "support/TestSources.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Breaks the contract in its render, as a careless source would.
class AllocatingSource final : public AudioSource
{
  public:
    std::size_t render(float* out, std::size_t frames) override
    {
        m_history.push_back(frames);  // grows: allocates on the audio thread
        std::fill(out, out + 2 * frames, 0.0f);
        return frames;
    }

  private:
    std::vector<std::size_t> m_history;
};

class LockingSource final : public AudioSource
{
  public:
    std::size_t render(float* out, std::size_t frames) override
    {
        std::lock_guard lock(m_lock);
        std::fill(out, out + 2 * frames, 0.0f);
        return frames;
    }

  private:
    Mutex m_lock;
};

// A song that reaches the synthesiser every way a file can: programs and banks, controllers,
// a registered parameter, bends, pressure, a GS reset and a tuning message, and notes all along.
std::vector<std::uint8_t> busySong()
{
    TrackBuilder t;
    t.tempo(0, 500000);
    t.event(0, {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    // A single-note tuning change (universal real-time, MIDI tuning, note change).
    t.event(0, {0xF0, 0x0A, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 60, 61, 0, 0, 0xF7});
    t.event(0, {0xB0, 0, 1}).event(0, {0xC0, 24});
    t.event(0, {0xB0, 101, 0}).event(0, {0xB0, 100, 0}).event(0, {0xB0, 6, 7});
    for (int i = 0; i < 40; ++i) {
        t.event(0, {std::uint8_t(0x90 | (i % 3)), std::uint8_t(48 + i % 24), 90});
        t.event(60, {0xB0, 1, std::uint8_t(i * 3 % 128)});
        t.event(30, {0xE0, 0, std::uint8_t(i * 5 % 128)});
        t.event(30, {0xD0, std::uint8_t(i % 128)});
        t.event(30, {std::uint8_t(0x80 | (i % 3)), std::uint8_t(48 + i % 24), 0});
        t.event(0, {0x99, 36, 100}).event(50, {0x89, 36, 0});
    }
    t.endOfTrack(200);
    return smf(0, 500, {t});
}

}  // namespace

TEST(AudioThreadContractDeathTest, ASourceThatAllocatesOrLocksFailsItsTest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            OfflineEngine o;
            o.engine->addSource(std::make_shared<AllocatingSource>());
            o.renderMs(100);
        },
        "Audio thread contract broken: the audio thread allocated memory");
    EXPECT_DEATH(
        {
            OfflineEngine o;
            o.engine->addSource(std::make_shared<LockingSource>());
            o.renderMs(10);
        },
        "Audio thread contract broken: the audio thread took a lock");
}

TEST(AudioThreadContract, EverySourceKeepsItWhileCommandsReachIt)
{
    QTemporaryDir dir;
    NullBackendOptions options;
    options.captureSignal = sine(330.0, 0.3, 1.0);
    options.loopCapture = true;
    OfflineEngine o(options);
    AudioEngine& e = *o.engine;

    // The MIDI player, driven from the UI side while it plays.
    auto player = std::make_shared<MidiPlayer>(MidiSong::fromFile(MidiFile::parse(busySong())),
                                               sharedSoundFont(), e);
    ASSERT_TRUE(player->ok());
    e.addSource(player);
    player->play();
    o.renderMs(300);
    const std::function<void()> commands[] = {
        [&] { player->seek(4000); },
        [&] { player->setSpeed(1.7); },
        [&] { player->setTranspose(5); },
        [&] { player->sendControlChange(0, 91, 100); },
        [&] { player->setChannelGain(1, 0.3f); },
        [&] { player->setChannelMute(2, true); },
        [&] { player->pause(); },
        [&] { player->play(); },
        [&] { player->seek(500); },
        [&] { player->setOutputGain(0.5f, 0.8f); },
    };
    for (const auto& command : commands) {
        command();
        o.renderMs(120);
    }

    // A sound buffer with each of the eight effects, its settings changed while it plays.
    const QString voice = dir.filePath(QStringLiteral("voice.wav"));
    ASSERT_TRUE(writePcm16(voice, toPcm16(noise(0.3, 1.0, 3))));
    for (const char* name : {"wavesreverb", "parameq", "echo", "compressor", "chorus", "flanger",
                             "gargle", "distortion"}) {
        SCOPED_TRACE(name);
        std::int32_t result = 0;
        auto buffer = SoundBuffer::CreateSoundBufferFromFile(
            e, voice, SoundBuffer::kCtrlFx | SoundBuffer::kCtrlVolume, &result);
        ASSERT_TRUE(buffer);
        const QString classText = effectClassForName(QString::fromLatin1(name));
        std::vector<std::int32_t> results;
        ASSERT_EQ(buffer->SetFX({EffectDescription{0, classText}}, &results), kSoundOk);
        std::shared_ptr<SoundEffect> effect;
        ASSERT_EQ(buffer->GetObjectInPath(classText, 0,
                                          createSoundEffect(classText)->interfaceText(), &effect),
                  kSoundOk);
        ASSERT_EQ(buffer->Play(0), kSoundOk);
        o.renderMs(100);
        for (std::size_t i = 0; i < effect->fieldCount(); ++i)
            effect->setFieldValue(i, effect->field(i).max);
        buffer->SetVolume(-600);
        o.renderMs(200);
        buffer->Stop();
        o.renderMs(20);
    }

    // Capture from the virtual microphone while all of that plays.
    SoundError error;
    auto capture = e.openCapture(QString(), &error);
    ASSERT_TRUE(capture) << error.text.toStdString();
    o.renderMs(300);
    std::vector<float> heard(capture->available());
    capture->read(heard.data(), heard.size());
    e.closeCapture(capture);
    EXPECT_NEAR(toDb(rms(heard.data(), heard.size())), toDb(0.3 / std::sqrt(2.0)), 1.0);

    const auto [left, right] = o.output();
    EXPECT_GT(rms(left.data(), left.size()), 1e-3) << "the sources were heard";
}
