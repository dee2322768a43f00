// The MP3 player on the offline engine: what it answers with no song, what a load resets, the
// 1 kHz conformance stream at every rate and across rate changes, files at other rates, how soon a
// new rate is heard and where the song stands, the fade of a stop and the rewind, a second load,
// and every broken or odd file getting an answer.
#include "engine/modDirectShow.h"
#include "engine/SoundStream.h"
#include "support/OfflineEngine.h"
#include "support/Signal.h"
#include "support/TestData.h"
#include "support/TestSources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

constexpr double kRate = 44100.0;

struct Rig {
    QTemporaryDir dir;
    OfflineEngine offline;
    modDirectShow player{*offline.engine};

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Writes an MP3 song of one tone and loads it.
    bool loadTone(const char* name, double frequency, double seconds)
    {
        return writeMp3(path(name), sine(frequency, 0.5, seconds)) && player.LoadMP3(path(name));
    }
    // Loads the song at `path` and plays it in that key at that rate.
    bool play(const QString& path, int key, float rate)
    {
        return player.LoadMP3(path) && player.SetKey(key) && player.SetPlayBackSpeed(rate)
               && player.PlayMP3();
    }
    // Renders until the song has ended, or `limitSeconds` have passed.
    void renderToEnd(double limitSeconds)
    {
        for (double t = 0.0; t < limitSeconds; t += 0.1) {
            if (player.sourceId() && offline.engine->isFinished(player.sourceId()))
                return;
            offline.renderMs(100.0);
        }
    }
};

// A tone of `frequency` and then another, as one signal.
std::vector<float> twoTones(double first, double firstSeconds, double second, double seconds)
{
    std::vector<float> x = sine(first, 0.5, firstSeconds);
    const std::vector<float> rest = sine(second, 0.5, seconds);
    x.insert(x.end(), rest.begin(), rest.end());
    return x;
}

// A tone that glides from 500 Hz up by 100 Hz a second: the frequency heard tells the file's time.
std::vector<float> glide(double seconds)
{
    std::vector<float> x(std::size_t(seconds * kRate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        x[i] = float(0.5 * std::sin(2.0 * std::numbers::pi * (500.0 * t + 50.0 * t * t)));
    }
    return x;
}

// The file time the glide is at around sample `at` of what was heard.
double glideTime(const std::vector<float>& heard, long at)
{
    const std::size_t n = 882;  // 20 ms
    return (estimateFrequency(heard.data() + at - long(n / 2), n) - 500.0) / 100.0;
}

double largestStep(const float* x, std::size_t n)
{
    double worst = 0.0;
    for (std::size_t i = 1; i < n; ++i)
        worst = std::max(worst, double(std::fabs(x[i] - x[i - 1])));
    return worst;
}

// No step between samples larger than a sine of `highestHz` at the level the stretch begins with
// has, and no 10 ms on the way more than `dipDb` below that level.
void expectSeamless(const std::vector<float>& x, std::size_t from, std::size_t to, double highestHz,
                    double dipDb)
{
    const double steady = rms(x.data() + from, 4410);
    const double sineStep =
        2.0 * std::sin(std::numbers::pi * highestHz / kRate) * steady * std::sqrt(2.0);
    EXPECT_LE(largestStep(x.data() + from, to - from), 1.1 * sineStep);
    for (std::size_t at = from; at + 441 <= to; at += 441)
        if (toDb(rms(x.data() + at, 441) / steady) <= dipDb) {
            ADD_FAILURE() << "10 ms at " << at << " dip below " << dipDb << " dB";
            return;
        }
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

}  // namespace

TEST(Mp3Player, WithNoSongItPlaysNothingAndTheSettersChangeNothing)
{
    Rig r;
    EXPECT_FALSE(r.player.PlayMP3());
    EXPECT_FALSE(r.player.StopMP3());
    EXPECT_TRUE(r.player.SetPlayBackSpeed(1.5f));
    EXPECT_TRUE(r.player.SetPlayBackVolume(-50));
    EXPECT_TRUE(r.player.TerminateEngine());
    EXPECT_EQ(r.player.rate(), 1.0);
    EXPECT_EQ(r.player.volume(), 0);
    EXPECT_EQ(r.offline.engine->sourceCount(), 0);

    // A failed load leaves it so, and keeps the reason with the path.
    EXPECT_FALSE(r.player.LoadMP3(r.path("missing.mp3")));
    EXPECT_TRUE(r.player.loadError().contains(QStringLiteral("missing.mp3")));
    EXPECT_FALSE(r.player.hasSong());
    EXPECT_FALSE(r.player.PlayMP3());
    EXPECT_FALSE(r.player.StopMP3());
    EXPECT_TRUE(r.player.SetPlayBackSpeed(0.5f));
    EXPECT_TRUE(r.player.SetPlayBackVolume(-10));
    EXPECT_EQ(r.offline.engine->sourceCount(), 0);
}

TEST(Mp3Player, ALoadStartsAtFullVolumeCentredAtTheFilesSpeedFromTheStart)
{
    Rig r;
    ASSERT_TRUE(r.loadTone("tone.mp3", 440.0, 2.0));
    ASSERT_TRUE(r.player.SetPlayBackSpeed(1.5f));
    ASSERT_TRUE(r.player.SetPlayBackVolume(-20));
    ASSERT_TRUE(r.player.PlayMP3());
    r.offline.renderMs(500.0);
    EXPECT_GT(r.player.position(), 0.5);
    ASSERT_TRUE(r.player.LoadMP3(r.path("tone.mp3")));
    EXPECT_EQ(r.player.rate(), 1.0);
    EXPECT_EQ(r.player.volume(), 0);
    EXPECT_EQ(r.player.balance(), 0);
    EXPECT_EQ(r.player.position(), 0.0);
    EXPECT_TRUE(r.player.loadError().isEmpty());
}

TEST(Mp3Player, RefusesRatesAndVolumesOutsideItsRange)
{
    Rig r;
    ASSERT_TRUE(r.loadTone("tone.mp3", 440.0, 1.0));
    for (const float rate : {0.49f, 2.21f, 0.0f, -1.0f, NAN, INFINITY})
        EXPECT_FALSE(r.player.SetPlayBackSpeed(rate)) << rate;
    for (const int level : {1, -251, 100})
        EXPECT_FALSE(r.player.SetPlayBackVolume(level)) << level;
    EXPECT_EQ(r.player.rate(), 1.0);
    EXPECT_EQ(r.player.volume(), 0);
    EXPECT_TRUE(r.player.SetPlayBackSpeed(0.5f));
    EXPECT_TRUE(r.player.SetPlayBackSpeed(2.2f));
    EXPECT_FLOAT_EQ(float(r.player.rate()), 2.2f);
    EXPECT_TRUE(r.player.SetPlayBackVolume(-250));
    EXPECT_EQ(r.player.volume(), -10000);
    EXPECT_TRUE(r.player.SetPlayBackVolume(0));
    EXPECT_EQ(r.player.volume(), 0);
}

// The volume holds for every play until the next load, and the balance lowers one side by its
// hundredths of a decibel.
TEST(Mp3Player, TheVolumeHoldsFromPlayToPlay)
{
    Rig r;
    ASSERT_TRUE(r.loadTone("tone.mp3", 1000.0, 3.0));
    ASSERT_TRUE(r.player.PlayMP3());
    r.offline.renderMs(500.0);
    ASSERT_TRUE(r.player.SetPlayBackVolume(-50));  // -20 dB while it plays
    r.offline.renderMs(500.0);
    ASSERT_TRUE(r.player.StopMP3());
    ASSERT_TRUE(r.player.PlayMP3());  // and again after a stop
    r.offline.renderMs(500.0);
    const auto [left, right] = r.offline.output();
    const double full = rms(left.data() + 11025, 8820);
    EXPECT_NEAR(toDb(rms(left.data() + 33075, 8820) / full), -20.0, 0.1);
    EXPECT_NEAR(toDb(rms(left.data() + left.size() - 11025, 8820) / full), -20.0, 0.1);

    EXPECT_FLOAT_EQ(modDirectShow::volumeGain(-2000), 0.1f);
    EXPECT_FLOAT_EQ(modDirectShow::engineBalance(0), 0.0f);
    EXPECT_FLOAT_EQ(modDirectShow::engineBalance(2000), 0.9f);    // the left 20 dB down
    EXPECT_FLOAT_EQ(modDirectShow::engineBalance(-2000), -0.9f);  // the right
    EXPECT_NEAR(modDirectShow::engineBalance(-10000), -1.0f, 1e-4f);
}

// The song starts at the engine frame it is given, and says when it really started when that
// frame had passed: what the transport places the take against.
TEST(Mp3Player, StartsAtTheFrameItIsGiven)
{
    Rig r;
    ASSERT_TRUE(r.loadTone("tone.mp3", 1000.0, 1.0));
    r.offline.renderMs(100.0);
    const std::int64_t at = r.offline.engine->engineFrame() + 4410;
    ASSERT_TRUE(r.player.PlayMP3(at));
    EXPECT_EQ(r.player.firstFrame(), -1);
    r.offline.renderMs(200.0);
    EXPECT_EQ(r.player.firstFrame(), at);
    ASSERT_TRUE(r.player.PlayMP3(at + 100000)) << "it runs: nothing changes";
    EXPECT_EQ(r.player.firstFrame(), at);
    ASSERT_TRUE(r.player.StopMP3());
    const std::int64_t now = r.offline.engine->engineFrame();
    ASSERT_TRUE(r.player.PlayMP3(now - 4410));
    r.offline.renderMs(100.0);
    EXPECT_EQ(r.player.firstFrame(), now);
}

// The conformance stream's 1 kHz sine played whole at each rate: the file's own sound at 1.0, and
// at the others the same pitch over a length the rate sets.
TEST(Mp3Player, TheSineStreamKeepsItsPitchAtEveryRate)
{
    REQUIRE_TESTDATA();
    const QString file = testDataPath(QStringLiteral("audio/mp3/mm__layer3__sin1k0db.mp3"));
    int fileRate = 0;
    const std::vector<float> decoded = readMono(file, &fileRate);
    ASSERT_EQ(fileRate, 44100);
    const auto [d0, d1] = extent(decoded, 0.01f);  // -40 dB
    ASSERT_GT(d1 - d0, 44100 * 8);
    const double fileLength = double(d1 - d0);
    const std::size_t mid = std::size_t(d0 + d1) / 2;
    const double fileLevel = rms(decoded.data() + mid - 22050, 44100);

    struct Case {
        float rate;
        double lengthTolerance;  // share of the expected length
        double pitchTolerance;   // Hz
    };
    for (const Case c : {Case{1.0f, 441.0 / (44100 * 8.28), 1.0}, Case{0.5f, 0.01, 2.0},
                         Case{1.5f, 0.01, 2.0}, Case{2.2f, 0.01, 2.0}}) {
        SCOPED_TRACE(c.rate);
        Rig r;
        ASSERT_TRUE(r.player.LoadMP3(file)) << qPrintable(r.player.loadError());
        ASSERT_TRUE(r.player.SetPlayBackSpeed(c.rate));
        ASSERT_TRUE(r.player.PlayMP3());
        r.renderToEnd(20.0);
        EXPECT_EQ(r.player.underruns(), 0u);
        const auto [left, right] = r.offline.output();
        const auto [h0, h1] = extent(left, 0.01f);
        ASSERT_GE(h0, 0);
        EXPECT_NEAR(double(h1 - h0) / (fileLength / c.rate), 1.0, c.lengthTolerance);
        const std::size_t hmid = std::size_t(h0 + h1) / 2;
        EXPECT_NEAR(medianFrequency(left.data() + hmid - 22050, 44100, 10), 1000.0,
                    c.pitchTolerance);
        if (c.rate == 1.0f) {
            EXPECT_NEAR(toDb(rms(left.data() + hmid - 22050, 44100) / fileLevel), 0.0, 0.5);
        }
    }
}

// The key moves the pitch by its semitones, to within a cent, at every rate, and leaves the
// length to the rate.
TEST(Mp3Player, TheKeyMovesThePitchBySemitonesAtEveryRate)
{
    Rig r;
    ASSERT_TRUE(writeMp3(r.path("a440.mp3"), sine(440.0, 0.5, 3.0)));
    for (const int key : {SoundStream::kMinKey, -3, 3, SoundStream::kMaxKey}) {
        for (const float rate : {0.5f, 1.0f, 2.2f}) {
            SCOPED_TRACE(testing::Message() << "key " << key << ", rate " << rate);
            Rig k;
            ASSERT_TRUE(k.play(r.path("a440.mp3"), key, rate));
            k.renderToEnd(10.0);
            EXPECT_EQ(k.player.underruns(), 0u);
            const auto [left, right] = k.offline.output();
            const auto [h0, h1] = extent(left, 0.01f);
            ASSERT_GE(h0, 0);
            EXPECT_NEAR(double(h1 - h0) / (3.0 * kRate / rate), 1.0, 0.01);
            const double expected = 440.0 * std::pow(2.0, key / 12.0);
            const std::size_t mid = std::size_t(h0 + h1) / 2;
            const std::size_t span = std::size_t(0.8 * double(h1 - h0) / 2);
            const double heard = medianFrequency(left.data() + mid - span / 2, span, 10);
            EXPECT_NEAR(1200.0 * std::log2(heard / expected), 0.0, 1.0) << heard << " Hz";
        }
    }
}

TEST(Mp3Player, RefusesKeysOutsideItsRangeAndALoadStartsInTheSongsOwnKey)
{
    Rig r;
    EXPECT_TRUE(r.player.SetKey(3)) << "no song: nothing to change";
    EXPECT_EQ(r.player.key(), 0);
    ASSERT_TRUE(r.loadTone("tone.mp3", 440.0, 1.0));
    for (const int key : {SoundStream::kMinKey - 1, SoundStream::kMaxKey + 1, 12, -100})
        EXPECT_FALSE(r.player.SetKey(key)) << key;
    EXPECT_EQ(r.player.key(), 0);
    EXPECT_TRUE(r.player.SetKey(SoundStream::kMinKey));
    EXPECT_EQ(r.player.key(), -6);
    EXPECT_TRUE(r.player.SetKey(SoundStream::kMaxKey));
    EXPECT_EQ(r.player.key(), 6);
    ASSERT_TRUE(r.player.LoadMP3(r.path("tone.mp3")));
    EXPECT_EQ(r.player.key(), 0);
}

// A change of key while the song plays, across the song's own key too: no click and no dip, the
// new pitch on its way within 100 ms and there once the glide has played (50 ms). Before it is
// heard, what was read ahead plays out: what the ring keeps ready (30 ms and a chunk of 10 ms) and
// what the key's resampler holds (a few milliseconds). The reader keeps no more than that ready,
// however fast its thread runs.
TEST(Mp3Player, AKeyChangeWhileItPlaysIsSeamless)
{
    Rig r;
    ASSERT_TRUE(r.loadTone("tone.mp3", 440.0, 5.0));
    ASSERT_TRUE(r.player.PlayMP3());
    std::vector<std::pair<long, int>> changes;  // frame, key
    for (const int key : {3, -6, 6, 0}) {
        r.offline.renderMs(1000.0);
        changes.emplace_back(long(r.offline.engine->engineFrame()), key);
        ASSERT_TRUE(r.player.SetKey(key));
    }
    r.offline.renderMs(1000.0);
    EXPECT_EQ(r.player.underruns(), 0u);
    const auto [left, right] = r.offline.output();
    const auto [h0, h1] = extent(left, 0.01f);
    ASSERT_GE(h0, 0);
    const std::size_t from = std::size_t(h0) + 441, to = std::size_t(changes.back().first) + 22050;
    ASSERT_LT(to, left.size());
    // The highest key gives the largest step between samples a sine has.
    expectSeamless(left, from, to, 440.0 * std::pow(2.0, 0.5), -1.5);
    double before = 440.0;
    for (const auto& [frame, key] : changes) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        const double expected = 440.0 * std::pow(2.0, key / 12.0);
        // On its way within 100 ms (10 ms heard from 90 ms on), there from 150 ms.
        const std::size_t moving = std::size_t(frame) + std::size_t(0.09 * kRate);
        EXPECT_GT(std::abs(estimateFrequency(left.data() + moving, 441) - before), 1.0);
        const std::size_t there = std::size_t(frame) + std::size_t(0.15 * kRate);
        EXPECT_NEAR(estimateFrequency(left.data() + there, 4410), expected, 1.0);
        before = expected;
    }
}

// One change of rate a second: no dip, no click, no wobble of the pitch where the rate changes.
TEST(Mp3Player, RateChangesAreSeamless)
{
    REQUIRE_TESTDATA();
    Rig r;
    ASSERT_TRUE(
        r.player.LoadMP3(testDataPath(QStringLiteral("audio/mp3/mm__layer3__sin1k0db.mp3"))));
    ASSERT_TRUE(r.player.PlayMP3());
    for (const float rate : {2.2f, 0.5f, 1.5f, 1.0f}) {
        r.offline.renderMs(1000.0);
        ASSERT_TRUE(r.player.SetPlayBackSpeed(rate));
    }
    r.offline.renderMs(1000.0);
    EXPECT_EQ(r.player.underruns(), 0u);
    const auto [left, right] = r.offline.output();
    const auto [h0, h1] = extent(left, 0.01f);
    ASSERT_GE(h0, 0);
    ASSERT_GE(h1, h0 + long(4.9 * kRate)) << "it plays on through every change";
    const std::size_t from = std::size_t(h0) + 441, to = std::size_t(h0) + std::size_t(4.9 * kRate);
    expectSeamless(left, from, to, 1000.0, -1.0);
    for (std::size_t at = from; at + 882 <= to; at += 441)
        ASSERT_NEAR(estimateFrequency(left.data() + at, 882), 1000.0, 5.0) << "20 ms at " << at;
}

TEST(Mp3Player, FilesAtOtherRatesPlayAtTheirPitch)
{
    for (const int rate : {32000, 48000}) {
        SCOPED_TRACE(rate);
        Rig r;
        ASSERT_TRUE(writeMp3(r.path("tone.mp3"), sine(1000.0, 0.5, 2.0, rate), rate));
        ASSERT_TRUE(r.player.LoadMP3(r.path("tone.mp3")));
        ASSERT_TRUE(r.player.PlayMP3());
        r.renderToEnd(5.0);
        const auto [left, right] = r.offline.output();
        const auto [h0, h1] = extent(left, 0.01f);
        ASSERT_GT(h1 - h0, 44100);
        EXPECT_NEAR(double(h1 - h0), 2.0 * kRate, 0.02 * kRate);
        EXPECT_NEAR(medianFrequency(left.data() + (h0 + h1) / 2 - 22050, 44100, 10), 1000.0, 2.0);
    }
}

// The glide says where in the file each moment heard comes from: a new rate takes hold within
// 300 ms of sound, and the position the player reports is where the sound heard comes from.
TEST(Mp3Player, ANewRateIsHeardSoonAndThePositionFollowsTheSound)
{
    Rig r;
    ASSERT_TRUE(writeMp3(r.path("glide.mp3"), glide(10.0)));
    ASSERT_TRUE(r.player.LoadMP3(r.path("glide.mp3")));
    ASSERT_TRUE(r.player.PlayMP3());
    std::vector<std::pair<long, double>> reported;  // frame rendered, position said then
    for (int i = 0; i < 20; ++i) {
        r.offline.renderMs(100.0);
        reported.emplace_back(long(r.offline.engine->engineFrame()), r.player.position());
    }
    const long change = long(r.offline.engine->engineFrame());
    ASSERT_TRUE(r.player.SetPlayBackSpeed(2.0f));
    for (int i = 0; i < 30; ++i) {
        r.offline.renderMs(100.0);
        reported.emplace_back(long(r.offline.engine->engineFrame()), r.player.position());
    }
    EXPECT_EQ(r.player.underruns(), 0u);
    const auto [left, right] = r.offline.output();
    const long first = r.player.firstFrame();
    ASSERT_GE(first, 0);

    // From 300 ms of sound after the change the glide runs twice as fast.
    const long from = change + long(0.3 * kRate), to = change + long(2.5 * kRate);
    ASSERT_LT(to, long(left.size()) - 441);
    const double speed =
        (glideTime(left, to) - glideTime(left, from)) / (double(to - from) / kRate);
    EXPECT_NEAR(speed, 2.0, 0.04);
    // Before the change it ran at its own speed.
    EXPECT_NEAR(glideTime(left, change - 441) - glideTime(left, first + 4410),
                double(change - 441 - first - 4410) / kRate, 0.02);

    // The position matches the sound at every moment it was asked, at either rate.
    for (const auto& [frame, seconds] : reported) {
        if (frame - first < 2205 || (frame > change && frame < change + long(0.3 * kRate))
            || glideTime(left, frame - 441) > 9.5)
            continue;
        // The glide is read over the last 20 ms, whose middle is 10 ms of sound before the frame.
        const double rate = frame > change ? 2.0 : 1.0;
        const double heard = glideTime(left, frame - 441) + 0.01 * rate;
        EXPECT_NEAR(seconds, heard, 0.03) << "at frame " << frame;
    }
}

// In another key the position the player reports is still where the sound heard comes from.
TEST(Mp3Player, ThePositionFollowsTheSoundInAnyKey)
{
    Rig r;
    ASSERT_TRUE(writeMp3(r.path("glide.mp3"), glide(6.0)));
    for (const int key : {SoundStream::kMinKey, SoundStream::kMaxKey}) {
        for (const float rate : {1.0f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << "key " << key << ", rate " << rate);
            Rig k;
            ASSERT_TRUE(k.play(r.path("glide.mp3"), key, rate));
            std::vector<std::pair<long, double>> reported;
            for (int i = 0; i < 25; ++i) {
                k.offline.renderMs(100.0);
                reported.emplace_back(long(k.offline.engine->engineFrame()), k.player.position());
            }
            const auto [left, right] = k.offline.output();
            const long first = k.player.firstFrame();
            ASSERT_GE(first, 0);
            const double ratio = std::pow(2.0, key / 12.0);
            // The glide heard in this key is that many times higher than in the file.
            const auto fileTime = [&](long at) {
                const std::size_t n = 882;
                return (estimateFrequency(left.data() + at - long(n / 2), n) / ratio - 500.0)
                       / 100.0;
            };
            int checked = 0;
            for (const auto& [frame, seconds] : reported) {
                if (frame - first < 4410 || seconds > 5.5)
                    continue;
                EXPECT_NEAR(seconds, fileTime(frame - 441) + 0.01 * rate, 0.03) << "at " << frame;
                ++checked;
            }
            EXPECT_GT(checked, 10);
        }
    }
}

// A stop in the middle fades out quickly without a click, and the next play starts the file again.
TEST(Mp3Player, AStopFadesOutAndRewinds)
{
    Rig r;
    ASSERT_TRUE(writeMp3(r.path("two.mp3"), twoTones(440.0, 0.3, 1000.0, 1.0)));
    ASSERT_TRUE(r.player.LoadMP3(r.path("two.mp3")));
    ASSERT_TRUE(r.player.PlayMP3());
    r.offline.renderMs(100.0);
    const long stop = long(r.offline.engine->engineFrame());
    const long first = r.player.firstFrame();
    ASSERT_TRUE(r.player.StopMP3());
    EXPECT_EQ(r.player.position(), 0.0);
    r.offline.renderMs(100.0);
    r.offline.engine->drainEvents();
    EXPECT_EQ(r.offline.engine->sourceCount(), 0) << "the faded song has left the mix";
    const long again = long(r.offline.engine->engineFrame());
    ASSERT_TRUE(r.player.PlayMP3());
    r.offline.renderMs(200.0);
    const auto [left, right] = r.offline.output();

    const auto [h0, h1] = extent(left, 0.01f);
    ASSERT_GE(h0, 0);
    const double toneStep = largestStep(left.data() + h0 + 441, std::size_t(stop - h0 - 441));
    EXPECT_LE(largestStep(left.data() + stop - 441, 441 * 2), toneStep);
    for (long i = stop + 441; i < again; ++i)
        ASSERT_EQ(left[std::size_t(i)], 0.0f) << "silent 10 ms after the stop, at " << i;
    // Played again, it starts where the file starts: the 440 Hz tone.
    const long restart = r.player.firstFrame();
    ASSERT_GE(restart, again);
    const auto [a0, a1] = extent(std::vector<float>(left.begin() + restart, left.end()), 0.01f);
    ASSERT_GE(a0, 0);
    EXPECT_NEAR(a0, h0 - first, 64) << "from the file's first sound";
    EXPECT_NEAR(estimateFrequency(left.data() + restart + a0 + 441, 4410), 440.0, 2.0);
}

// A second song loaded while one plays replaces it whole: only the new song is heard, and the
// first one's reader is gone.
TEST(Mp3Player, ASecondLoadLeavesOnlyTheNewSong)
{
    Rig r;
    ASSERT_TRUE(writeMp3(r.path("a.mp3"), sine(440.0, 0.5, 3.0)));
    ASSERT_TRUE(writeMp3(r.path("b.mp3"), sine(1000.0, 0.5, 3.0)));
    const int idle = threadCount();
    ASSERT_TRUE(r.player.LoadMP3(r.path("a.mp3")));
    EXPECT_EQ(threadCount(), idle + 1);
    ASSERT_TRUE(r.player.PlayMP3());
    r.offline.renderMs(300.0);
    const long change = long(r.offline.engine->engineFrame());
    ASSERT_TRUE(r.player.LoadMP3(r.path("b.mp3")));
    EXPECT_EQ(threadCount(), idle + 1);
    ASSERT_TRUE(r.player.PlayMP3());
    r.offline.renderMs(500.0);
    r.player.TerminateEngine();
    EXPECT_EQ(threadCount(), idle);
    const auto [left, right] = r.offline.output();
    const float* after = left.data() + change + 4410;
    const double level = toneAmplitude(after, 8820, 1000.0);
    EXPECT_GT(level, 0.3);
    EXPECT_LT(toneAmplitude(after, 8820, 440.0), level * 1e-3);
}

// Every odd, broken or missing file gets an answer; those that load play to their end at the
// fastest rate.
TEST(Mp3Player, EveryBadOrOddFileGetsAnAnswer)
{
    Rig r;
    QStringList files;
    const QString folder = r.path("a folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    files << r.path("missing song.mp3") << folder;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(r.path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        files << f.fileName();
    };
    write("empty.mp3", {});
    write("text named.mp3", "This is not a song, only words.\n");
    ASSERT_TRUE(writeMp3(r.path("whole chanson é.mp3"), sine(1000.0, 0.5, 2.0)));
    QFile whole(r.path("whole chanson é.mp3"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    write("cut.mp3", bytes.left(bytes.size() / 2));
    files << whole.fileName();
    if (!testDataDir().isEmpty())
        for (const char* sub : {"audio/mp3", "audio/malformed"}) {
            const QDir dir(testDataPath(QString::fromLatin1(sub)));
            for (const QString& name : dir.entryList(QDir::Files))
                files << dir.filePath(name);
        }

    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Every MPEG stream decodes, the Layer II one too; the whole fixture does.
        const bool mustLoad =
            file.contains(QStringLiteral("audio/mp3/")) || file == whole.fileName();
        if (!r.player.LoadMP3(file)) {
            EXPECT_FALSE(mustLoad);
            EXPECT_FALSE(r.player.loadError().isEmpty());
            EXPECT_FALSE(r.player.PlayMP3());
            EXPECT_EQ(r.offline.engine->sourceCount(), 0);
            continue;
        }
        ASSERT_TRUE(r.player.SetPlayBackSpeed(2.2f));
        ASSERT_TRUE(r.player.PlayMP3());
        r.renderToEnd(120.0);
        EXPECT_TRUE(r.offline.engine->isFinished(r.player.sourceId())) << "it ends";
        EXPECT_TRUE(r.player.StopMP3());
    }
    r.player.TerminateEngine();
    EXPECT_EQ(r.offline.engine->sourceCount(), 0);

    // The cut file plays what it holds: about half of the whole.
    Rig cut;
    ASSERT_TRUE(cut.player.LoadMP3(r.path("cut.mp3")));
    ASSERT_TRUE(cut.player.PlayMP3());
    cut.renderToEnd(5.0);
    const auto [left, right] = cut.offline.output();
    const auto [c0, c1] = extent(left, 0.01f);
    EXPECT_NEAR(double(c1 - c0) / kRate, 1.0, 0.1);
}

// A file that can no longer be read while it plays ends where the reading stopped.
TEST(Mp3Player, AFileThatStopsBeingReadableEndsThere)
{
    Rig r;
    ASSERT_TRUE(r.loadTone("song.mp3", 1000.0, 10.0));
    ASSERT_TRUE(r.player.PlayMP3());
    r.offline.renderMs(500.0);
    ASSERT_TRUE(QFile::resize(r.path("song.mp3"), 0));
    r.renderToEnd(5.0);
    EXPECT_TRUE(r.offline.engine->isFinished(r.player.sourceId()));
    const auto [left, right] = r.offline.output();
    const auto [h0, h1] = extent(left, 0.01f);
    EXPECT_LT(double(h1 - h0) / kRate, 5.0);
    // Stopped, it cannot be read from its start any more: nothing plays.
    r.player.StopMP3();
    EXPECT_TRUE(r.player.PlayMP3());
    r.renderToEnd(1.0);
    EXPECT_TRUE(r.offline.engine->isFinished(r.player.sourceId()));
}
