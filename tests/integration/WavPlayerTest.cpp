// The wave recorder/editor on the private test sound server: it records the microphone, lists the
// server's inputs, records what the program plays from the output's monitor, and is heard.
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "platform/RecordingInput.h"
#include "support/Signal.h"
#include "support/TestPulse.h"
#include "support/TestSources.h"
#include "widgets/NCTWavPlayer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Members are destroyed in reverse order, so the player goes first, then the input and the engine
// it was built on. Keep the player last.
struct Rig {
    std::unique_ptr<AudioEngine> engine;
    RecordingInput input;
    std::unique_ptr<NCTWavPlayer> wave;

    bool start()
    {
        SoundError error;
        engine = createPulseEngine(&error);
        if (!engine)
            return false;
        wave = std::make_unique<NCTWavPlayer>(*engine, input);
        // LastSource() is the highest index, not a count: 2 means at least three entries are
        // listed. Waiting here keeps a test from searching a list that is still being filled.
        return waitUntil([&] { return wave->LastSource() >= 2; });
    }
    // Selects the input source whose name contains `part`; false when there is none.
    bool selectSource(const QString& part)
    {
        // SourceName() answers for the current index, so the search has to move the selection
        // along. When nothing matches, the index is left on the last source.
        for (int i = 0; i <= wave->LastSource(); ++i) {
            wave->setSourceIndex(i);
            if (wave->SourceName().contains(part)) {
                wave->setSourceSelected(true);
                return true;
            }
        }
        return false;
    }
    void pass(int ms)
    {
        // The condition never holds, so the wait lasts its full time and its result means nothing.
        waitUntil([] { return false; }, ms);
    }
};

}  // namespace

TEST(WavPlayerOnServer, RecordsTheMicrophone)
{
    REQUIRE_TEST_PULSE();
    Rig r;
    ASSERT_TRUE(r.start());
    r.wave->NewWave(1, 44100);
    ASSERT_TRUE(r.wave->Record()) << r.wave->errorText().toStdString();
    r.pass(300);
    const std::vector<float> voice = voiceNoise(0.3, 1.0, 21);
    MicFeed feed;
    ASSERT_TRUE(feed.playSignal(voice));
    // 300 ms before the feed and 1700 ms from here make about 2 s of recording, enough for the
    // one-second voice and for the 1.8 s (79380 samples) required below.
    r.pass(1700);
    r.wave->Stop();
    const std::vector<float> heard = r.wave->content().values();
    EXPECT_GT(heard.size(), 44100u * 18 / 10);
    const long onset = firstAbove(heard, 0.05f);
    ASSERT_GE(onset, 0) << "the recording holds no voice";
    // The threshold may be crossed a little after the noise really begins, so the match is sought
    // 64 samples to either side.
    EXPECT_GT(align(heard, voice, onset - 64, onset + 64).correlation, 0.9);
}

TEST(WavPlayerOnServer, ListsTheInputsAndRecordsWhatTheProgramPlaysFromTheMonitor)
{
    REQUIRE_TEST_PULSE();
    Rig r;
    ASSERT_TRUE(r.start());
    // The output's monitor is among the sources, by its description.
    ASSERT_TRUE(r.selectSource(QStringLiteral("Monitor of Tunelarke Test Output")));
    EXPECT_EQ(r.input.sourceName(), testSinkMonitor());

    r.wave->NewWave(2, 44100);
    ASSERT_TRUE(r.wave->Record()) << r.wave->errorText().toStdString();
    // The tone starts after the recording does, so that its onset is in the take.
    const auto tone = r.engine->addSource(std::make_shared<ToneSource>(880.0, 0.5f));
    r.pass(1200);
    r.wave->Stop();
    r.engine->removeSource(tone);
    const std::vector<float> stereo = r.wave->content().values();
    std::vector<float> left;
    // A stereo recording is interleaved: indexes 0, 2, 4 are the left channel.
    for (std::size_t i = 0; i < stereo.size(); i += 2)
        left.push_back(stereo[i]);
    const long onset = firstAbove(left, 0.1f);
    ASSERT_GE(onset, 0) << "nothing of what the program played was recorded";
    ASSERT_GT(left.size(), static_cast<std::size_t>(onset) + 22050);
    // Skips 50 ms of onset and measures 400 ms: 2205 + 17640 = 19845 samples, within the 22050
    // just checked.
    EXPECT_NEAR(medianFrequency(left.data() + onset + 2205, 17640), 880.0, 2.0);
}

TEST(WavPlayerOnServer, WhatItPlaysIsHeard)
{
    REQUIRE_TEST_PULSE();
    Rig r;
    ASSERT_TRUE(r.start());
    SoundError error;
    // Opened before Play() so that the start of the tone is not missed.
    auto monitor = r.engine->openCapture(testSinkMonitor(), &error);
    ASSERT_NE(monitor, nullptr) << error.text.toStdString();
    r.wave->NewWave(1, 44100);
    // A tone of its own: recorded nowhere, written and read back through a file.
    QTemporaryDir dir;
    ASSERT_TRUE(writeMono(dir.filePath(QStringLiteral("tone.wav")), sine(550.0, 0.5, 1.0)));
    ASSERT_TRUE(r.wave->OpenFile(dir.filePath(QStringLiteral("tone.wav"))));
    r.wave->Play();
    std::vector<float> heard;
    std::vector<float> block(4096);
    // The condition is there for its side effect: each poll appends what the monitor has, and
    // false keeps it polling for 1300 ms. That outlasts the one-second tone, so the player must
    // have stopped by itself at the end.
    waitUntil(
        [&] {
            const std::size_t n = monitor->read(block.data(), block.size());
            heard.insert(heard.end(), block.begin(), block.begin() + n);
            return false;
        },
        1300);
    const long onset = firstAbove(heard, 0.1f);
    ASSERT_GE(onset, 0) << "the content was not heard";
    ASSERT_GT(heard.size(), static_cast<std::size_t>(onset) + 22050);
    EXPECT_NEAR(medianFrequency(heard.data() + onset + 2205, 17640), 550.0, 2.0);
    EXPECT_FALSE(r.wave->isPlaying());
}
