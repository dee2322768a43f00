// The sequencer on the private test sound server: the song is heard, its position follows the
// clock and what is heard, and pause, stop, seek and play-from act on what plays.
#include "engine/midi/Sequencer.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/midi/MidiPlayer.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/TestData.h"
#include "support/TestPulse.h"
#include "support/TestSources.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Twelve seconds at one tick a millisecond: a 300 ms piano note at the start of every second
// from 1 s on, silence before.
std::vector<std::uint8_t> metronomeSong()
{
    TrackBuilder t;
    t.tempo(0, 500000);
    std::uint32_t now = 0;
    for (std::uint32_t s = 1; s < 12; ++s) {
        t.event(s * 1000 - now, {0x90, 72, 110}).event(300, {0x80, 72, 0});
        now = s * 1000 + 300;
    }
    t.endOfTrack(12000 - now);
    return smf(0, 500, {t});
}

struct ServerRig {
    QTemporaryDir dir;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<Sequencer> sequencer;
    std::shared_ptr<CaptureStream> monitor;
    std::vector<float> heard;
    std::int64_t heardFirstFrame = -1;
    std::uint32_t id = 0;

    bool start(const QString& songPath = QString())
    {
        SoundError error;
        engine = createPulseEngine(&error);
        if (!engine)
            return false;
        sequencer = std::make_unique<Sequencer>(*engine, sharedSoundFont());
        monitor = engine->openCapture(testSinkMonitor(), &error);
        QString path = songPath;
        if (path.isEmpty()) {
            path = dir.filePath(QStringLiteral("metronome.mid"));
            writeBytes(path, metronomeSong());
        }
        return monitor && sequencer->open(path, id) == 0;
    }
    std::uint32_t position()
    {
        std::uint32_t ms = 0;
        sequencer->position(id, ms);
        return ms;
    }
    // Lets `ms` pass, keeping what the monitor hears; `each` runs every few milliseconds.
    void pass(int ms, const std::function<void()>& each = {})
    {
        std::vector<float> block(4096);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents();
            if (heardFirstFrame < 0 && monitor->available() > 0)
                heardFirstFrame = monitor->nextReadEngineFrame();
            const std::size_t n = monitor->read(block.data(), block.size());
            heard.insert(heard.end(), block.begin(), block.begin() + n);
            if (each)
                each();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

}  // namespace

TEST(SequencerOnServer, PositionFollowsTheClockAndWhatIsHeard)
{
    REQUIRE_TEST_PULSE();
    ServerRig r;
    ASSERT_TRUE(r.start());
    r.pass(300);  // the monitor runs

    struct Sample {
        std::int64_t heardFrame;
        double position;
        std::int64_t nanos;
    };
    std::vector<Sample> samples;
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    ASSERT_EQ(r.sequencer->play(r.id), 0u);
    r.pass(2600, [&] {
        samples.push_back({r.engine->heardFrame(), r.sequencer->player(r.id)->positionMs(), now()});
    });

    // Over two seconds the position advances with the clock that the listener hears: the
    // engine's heard frames (and within 7.5 % of the wall clock, which a busy machine may stall
    // for a tenth of a second at a time).
    const auto moving = std::find_if(samples.begin(), samples.end(),
                                     [](const Sample& s) { return s.position > 100; });
    ASSERT_NE(moving, samples.end());
    const auto later = std::find_if(moving, samples.end(), [&](const Sample& s) {
        return s.nanos - moving->nanos >= 2000000000LL;
    });
    ASSERT_NE(later, samples.end());
    const double heardMs = (later->heardFrame - moving->heardFrame) / 44.1;
    EXPECT_NEAR(later->position - moving->position, heardMs, 20.0);
    EXPECT_NEAR(later->position - moving->position, (later->nanos - moving->nanos) / 1e6, 150.0);

    // The notes due at 1000 and 2000 ms are heard when the position says so, within the output
    // latency (one of them at least: a stall of the machine may shift the other).
    ASSERT_GE(r.heardFirstFrame, 0);
    double best = 1e9;
    for (const double due : {1000.0, 2000.0}) {
        // The note's onset: the first loud sample after the silence before it.
        const auto from = static_cast<std::size_t>(
            std::max<std::int64_t>(0, moving->heardFrame - r.heardFirstFrame));
        std::size_t at = from + static_cast<std::size_t>((due - 700.0) * 44.1);
        if (at >= r.heard.size())
            continue;
        while (at < r.heard.size() && std::fabs(r.heard[at]) < 0.01f)
            ++at;
        if (at >= r.heard.size())
            continue;
        const std::int64_t onsetFrame = r.heardFirstFrame + static_cast<std::int64_t>(at);
        const auto sample = std::find_if(samples.begin(), samples.end(), [&](const Sample& s) {
            return s.heardFrame >= onsetFrame;
        });
        if (sample != samples.end())
            best = std::min(best, std::fabs(sample->position - due));
    }
    EXPECT_LT(best, r.engine->outputLatencyMs() + 10.0) << "the song was not heard in time";
}

TEST(SequencerOnServer, PauseHoldsStopRewindsAndPlayFromStartsThere)
{
    REQUIRE_TEST_PULSE();
    ServerRig r;
    ASSERT_TRUE(r.start());
    ASSERT_EQ(r.sequencer->play(r.id), 0u);
    r.pass(600);
    ASSERT_EQ(r.sequencer->pause(r.id), 0u);
    r.pass(50);
    const std::uint32_t held = r.position();
    EXPECT_GT(held, 400u);
    r.pass(400);
    EXPECT_EQ(r.position(), held);

    ASSERT_EQ(r.sequencer->stop(r.id), 0u);
    EXPECT_EQ(r.sequencer->seekToStart(r.id), 0u);
    EXPECT_EQ(r.position(), 0u);
    r.pass(100);
    EXPECT_EQ(r.position(), 0u);

    r.heard.clear();
    r.heardFirstFrame = -1;
    ASSERT_EQ(r.sequencer->playFrom(r.id, 10000), 0u);
    EXPECT_EQ(r.position(), 10000u);
    r.pass(500);
    EXPECT_NEAR(r.position(), 10500.0, 60.0);
    // The note at 10 s is heard at once, not a silent second later.
    ASSERT_GT(r.heard.size(), 44100u / 4);
    EXPECT_GT(rms(r.heard.data(), 44100 / 4), 0.005);
}

TEST(SequencerOnServer, ARealKaraokeSongIsHeard)
{
    REQUIRE_TEST_PULSE();
    REQUIRE_TESTDATA();
    ServerRig r;
    ASSERT_TRUE(r.start(testDataPath(QStringLiteral("kar/dmidiplayer__Negra_Sombra.kar"))));
    // Notes sounding at 20 s are not struck again; the next ones come within three seconds.
    ASSERT_EQ(r.sequencer->playFrom(r.id, 20000), 0u);
    r.pass(3000);
    ASSERT_GT(r.heard.size(), 44100u);
    EXPECT_GE(firstAbove(r.heard, 0.01f), 0) << "the song was not heard";
}
