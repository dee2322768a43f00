// The delay measurement, on a null engine whose microphone hears its output through a made-up
// room: a known delay, echoes and noise.
#include "engine/RoundTrip.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

using Verdict = RoundTripResult::Verdict;

// A room: the direct sound `delay` frames late at `gain`, then a ringing tail of echoes from 5 ms
// to 300 ms that dies away (about 7 dB under the direct sound in all); steady noise of `noiseRms`.
NullBackendOptions room(std::int64_t delay, float gain, double noiseRms, bool echoes = true)
{
    NullBackendOptions o;
    o.realtime = false;
    if (gain != 0.0f) {
        o.room.push_back({delay, gain});
        for (int k = 0; echoes && k < 60; ++k)
            o.room.push_back(
                {delay + 220 + k * 216, float((k % 2 ? -0.2 : 0.2) * gain * std::exp(-k / 10.0))});
    }
    if (noiseRms > 0.0) {
        o.captureSignal = noise(noiseRms * std::sqrt(3.0), 2.0, 7);
        o.loopCapture = true;
    }
    return o;
}

RoundTripResult measure(const NullBackendOptions& options, const QString& input = QString())
{
    auto engine = createNullEngine(options);
    RoundTripProbe probe(*engine);
    if (!probe.start(input))
        return probe.result();
    return probe.wait();
}

}  // namespace

TEST(RoundTrip, FindsAKnownDelayThroughEchoesAndNoiseToAFrame)
{
    // The sound comes back at half the level it was played; the noise is 30 dB under it.
    const double returned = 0.5 * RoundTrip::kLevel;
    for (const std::int64_t delay : {0, 1, 441, 6615, 11025}) {
        SCOPED_TRACE(delay);
        const RoundTripResult r = measure(room(delay, 0.5f, returned * std::pow(10.0, -30 / 20.0)));
        ASSERT_TRUE(r.ok()) << r.why.toStdString();
        EXPECT_NEAR(r.frames, double(delay), 1.0);
        EXPECT_NEAR(r.firstFrames, r.secondFrames, RoundTrip::kAgreeFrames);
        EXPECT_NEAR(r.snrDb, 30.0, 3.0);
        EXPECT_NEAR(r.ms(), delay / 44.1, 0.03);
    }
}

TEST(RoundTrip, RefusesWhatItCannotMeasureAndSaysWhy)
{
    const double returned = 0.5 * RoundTrip::kLevel;
    struct Case {
        const char* name;
        NullBackendOptions options;
        QString input;
        Verdict verdict;
    };
    const Case cases[] = {
        // The signal 40 dB under the room's noise.
        {"buried", room(441, 0.005f, returned), {}, Verdict::TooNoisy},
        // 15 dB above the noise: found, but not clearly enough.
        {"noisy", room(441, 0.5f, returned * std::pow(10.0, -15 / 20.0)), {}, Verdict::TooNoisy},
        // Nothing comes back, in a quiet room and in a silent one.
        {"quiet room", room(0, 0.0f, 0.0005), {}, Verdict::NoSignal},
        {"silence", room(0, 0.0f, 0.0), {}, Verdict::NoSignal},
        // The program's own output as the input: it hears everything at once.
        {"own output", room(0, 0.5f, 0.0), AudioEngine::ownOutputName(), Verdict::NothingToMeasure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoundTripResult r = measure(c.options, c.input);
        EXPECT_EQ(int(r.verdict), int(c.verdict)) << r.why.toStdString();
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.why, RoundTrip::reasonText(c.verdict));
    }
    EXPECT_TRUE(RoundTrip::reasonText(Verdict::NoSignal).contains(QStringLiteral("volume up")));
}

// The two halves of the signal must agree: a delay that changed between them (a microphone moved,
// a server that changed its buffering) is no measurement.
TEST(RoundTrip, TwoHalvesThatDisagreeAreNoMeasurement)
{
    const std::vector<float>& s = RoundTrip::signal();
    const std::int64_t playedAt = 5000;
    for (const std::int64_t shift : {0, 3, 10, 200}) {
        SCOPED_TRACE(shift);
        std::vector<float> captured(std::size_t(playedAt + s.size() + 50000), 0.0f);
        const std::int64_t delay = 300;
        const std::size_t second = std::size_t(RoundTrip::kBurstFrames + RoundTrip::kPauseFrames);
        for (std::size_t i = 0; i < s.size(); ++i)
            captured[std::size_t(playedAt + delay) + i + (i >= second ? std::size_t(shift) : 0)] +=
                0.3f * s[i];
        const RoundTripResult r = RoundTrip::analyse(captured, 0, playedAt);
        if (double(shift) <= RoundTrip::kAgreeFrames) {
            ASSERT_TRUE(r.ok()) << r.why.toStdString();
            EXPECT_NEAR(r.frames, double(delay) + shift / 2.0, 0.6);
        } else {
            EXPECT_EQ(int(r.verdict), int(Verdict::Disagree));
        }
        EXPECT_NEAR(r.firstFrames, double(delay), 0.5);
        EXPECT_NEAR(r.secondFrames, double(delay + shift), 0.5);
    }
}

// The delays looked for run from a little early (a server that overstates its latency) to a
// second late: both ends are found, and a signal beyond them is not mistaken for one inside.
TEST(RoundTrip, TheEndsOfTheSearchAreFoundAndBeyondThemNothing)
{
    const std::vector<float>& s = RoundTrip::signal();
    const std::int64_t playedAt = 5000;
    struct Case {
        std::int64_t delay;
        bool found;
    };
    for (const Case c :
         {Case{RoundTrip::kEarliestFrames + 5, true}, Case{RoundTrip::kLatestFrames - 5, true},
          Case{RoundTrip::kLatestFrames + 2000, false}}) {
        SCOPED_TRACE(c.delay);
        std::vector<float> captured(std::size_t(playedAt + s.size() + 100000), 0.0f);
        for (std::size_t i = 0; i < s.size(); ++i)
            captured[std::size_t(playedAt + c.delay) + i] += 0.3f * s[i];
        const RoundTripResult r = RoundTrip::analyse(captured, 0, playedAt);
        EXPECT_EQ(r.ok(), c.found) << r.why.toStdString();
        if (c.found) {
            EXPECT_NEAR(r.frames, double(c.delay), 0.5);
        }
    }
}

// A signal turned upside down on its way (a speaker or microphone wired the other way round) is
// found as well as the right way up.
TEST(RoundTrip, APolarityTurnedOnTheWayIsFoundAlike)
{
    const RoundTripResult r = measure(room(2000, -0.5f, 0.001));
    ASSERT_TRUE(r.ok()) << r.why.toStdString();
    EXPECT_NEAR(r.frames, 2000.0, 1.0);
}
