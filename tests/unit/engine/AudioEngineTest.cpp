// The engine on the null backend: mixing, the clock, scheduling, gains, events and capture,
// checked on what the engine writes to its output file.
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/midi/Sequencer.h"
#include "support/OfflineEngine.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/TestSources.h"

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

std::vector<float> constant(float value, std::size_t frames)
{
    return std::vector<float>(frames, value);
}

}  // namespace

TEST(AudioEngine, MixesSourcesWithTheirGainAndBalance)
{
    OfflineEngine o;
    AudioEngine& e = *o.engine;
    ASSERT_TRUE(e.isRunning()) << e.startError().text.toStdString();
    EXPECT_FALSE(e.isReal());

    AudioEngine::SourceOptions leftOnly;
    leftOnly.balance = -1.0f;
    leftOnly.gain = 0.5f;
    ASSERT_NE(e.addSource(std::make_shared<SamplesSource>(constant(0.4f, 4000)), leftOnly), 0);
    ASSERT_NE(e.addSource(std::make_shared<SamplesSource>(constant(0.1f, 4000))), 0);
    ASSERT_TRUE(e.renderOffline(3000));
    EXPECT_EQ(e.engineFrame(), 3000);

    const auto [left, right] = o.output();
    ASSERT_EQ(left.size(), 3000u);
    for (std::size_t i = 0; i < left.size(); i += 97) {
        EXPECT_NEAR(left[i], 0.4f * 0.5f + 0.1f, 1e-6) << i;
        EXPECT_NEAR(right[i], 0.1f, 1e-6) << i;
    }
}

TEST(AudioEngine, StartsAndStopsASourceAtTheExactEngineFrame)
{
    const struct {
        std::int64_t start, stop;
    } cases[] = {{0, 256}, {1000, 1300}, {257, 4000}, {2048, 2049}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        OfflineEngine o;
        AudioEngine& e = *o.engine;
        bool finishedSignal = false;
        const auto event = e.createEvent([&] { finishedSignal = true; });
        AudioEngine::SourceOptions options;
        options.startFrame = c.start;
        options.stopFrame = c.stop;
        options.finishedEvent = event;
        const auto id =
            e.addSource(std::make_shared<SamplesSource>(constant(0.25f, 100000)), options);
        e.renderOffline(5000);
        EXPECT_TRUE(e.isFinished(id));
        EXPECT_EQ(e.framesRendered(id), c.stop - c.start);
        e.drainEvents();
        EXPECT_TRUE(finishedSignal);

        const auto [left, right] = o.output();
        ASSERT_EQ(left.size(), 5000u);
        EXPECT_EQ(firstAbove(left, 0.1f), c.start);
        EXPECT_EQ(left[c.stop - 1], 0.25f);
        EXPECT_EQ(left[c.stop], 0.0f);
        if (c.start > 0) {
            EXPECT_EQ(left[c.start - 1], 0.0f);
        }
    }
}

TEST(AudioEngine, ASourceThatRunsOutFinishesAndSignalsOnce)
{
    OfflineEngine o;
    AudioEngine& e = *o.engine;
    int signalCount = 0;
    AudioEngine::SourceOptions options;
    options.finishedEvent = e.createEvent([&] { ++signalCount; });
    const auto id = e.addSource(std::make_shared<SamplesSource>(constant(0.5f, 300)), options);
    e.renderOffline(1000);
    e.drainEvents();
    e.renderOffline(1000);
    e.drainEvents();
    EXPECT_TRUE(e.isFinished(id));
    EXPECT_EQ(e.framesRendered(id), 300);
    EXPECT_EQ(signalCount, 1);
    // Freewheeling, nothing waits to be heard: the heard position is what was rendered.
    EXPECT_EQ(e.heardPosition(id), 300);
}

TEST(AudioEngine, GainAndBalanceChangesDoNotClick)
{
    OfflineEngine o;
    AudioEngine& e = *o.engine;
    const float amplitude = 0.5f;
    const auto id = e.addSource(std::make_shared<ToneSource>(1000.0, amplitude));
    e.renderOffline(2000);
    e.setGain(id, 0.1f);
    e.renderOffline(2000);
    e.setGain(id, 1.0f);
    e.setBalance(id, 1.0f);
    e.renderOffline(2000);
    e.setGain(id, 0.0f);
    e.renderOffline(3000);

    const auto [left, right] = o.output();
    const double sineBound = amplitude * std::pow(2.0 * std::numbers::pi * 1000.0 / 44100.0, 2);
    EXPECT_LT(largestSecondDifference(left.data(), left.size()), 1.2 * sineBound);
    EXPECT_LT(largestSecondDifference(right.data(), right.size()), 1.2 * sineBound);
    // And the changes took effect: quiet at gain 0.1, left silent with balance right, all silent.
    EXPECT_NEAR(toneAmplitude(left.data() + 3000, 882, 1000.0), 0.05, 0.005);
    EXPECT_NEAR(toneAmplitude(right.data() + 5000, 882, 1000.0), 0.5, 0.01);
    EXPECT_LT(toneAmplitude(left.data() + 5000, 882, 1000.0), 0.005);
    EXPECT_LT(rms(right.data() + 8000, 1000), 1e-4);
}

TEST(AudioEngine, FreewheelRendersAMinuteOfSoundToTheFile)
{
    OfflineEngine o;
    AudioEngine& e = *o.engine;
    e.addSource(std::make_shared<ToneSource>(440.0, 0.3f));
    ASSERT_TRUE(e.renderOffline(60LL * 44100));
    EXPECT_EQ(e.engineFrame(), 60LL * 44100);
    const auto [left, right] = o.output();
    ASSERT_EQ(left.size(), 60u * 44100);
    EXPECT_NEAR(estimateFrequency(left.data() + 59 * 44100, 44100), 440.0, 0.5);
}

TEST(AudioEngine, RealTimeModeRendersAtTheSampleRate)
{
    // Paced by the steady clock: never ahead of it by more than the block in flight (a busy
    // machine can only make it later), and not stalled: at least half of what the clock calls
    // for arrives. The precise rate is the sound server's business; the benchmark measures it.
    const auto created = std::chrono::steady_clock::now();
    NullBackendOptions options;
    options.realtime = true;
    auto engine = createNullEngine(options);
    EXPECT_FALSE(engine->renderOffline(100));  // the clock drives it, not the caller

    const auto begin = std::chrono::steady_clock::now();
    const std::int64_t first = engine->engineFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::int64_t last = engine->engineFrame();
    const auto end = std::chrono::steady_clock::now();
    const double sinceCreated = std::chrono::duration<double>(end - created).count();
    const double slept = std::chrono::duration<double>(end - begin).count();
    EXPECT_LE(static_cast<double>(last), sinceCreated * 44100 + 256) << "ran ahead of the clock";
    EXPECT_GE(static_cast<double>(last - first), 0.5 * slept * 44100)
        << "fell far behind the clock";
    // The heard frame trails the rendered one by at most the block in flight.
    const std::int64_t lag = engine->engineFrame() - engine->heardFrame();
    EXPECT_GE(lag, 0);
    EXPECT_LE(lag, 2 * 256);
}

TEST(AudioEngine, RemovingAPlayingSourceReleasesItOnlyAfterTheAudioThreadLetsGo)
{
    NullBackendOptions options;
    options.realtime = true;
    auto engine = createNullEngine(options);
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> renders{0};
        auto source = std::make_shared<CallbackSource>([&] { ++renders; });
        const auto id = engine->addSource(source);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(waitUntil([&] { return renders.load() > 0; }));
        engine->removeSource(id);
        EXPECT_EQ(source.use_count(), 1);  // the engine holds it no more
        const int after = renders.load();
        // Three more blocks go by, none of them rendering it.
        const std::int64_t removedAt = engine->engineFrame();
        ASSERT_TRUE(waitUntil([&] { return engine->engineFrame() >= removedAt + 3 * 256; }));
        EXPECT_EQ(renders.load(), after);  // and never renders it again
    }
}

TEST(AudioEngine, TheSourceTableHasAnEnd)
{
    OfflineEngine o;
    for (int i = 0; i < AudioEngine::kMaxSources; ++i)
        ASSERT_NE(o.engine->addSource(std::make_shared<ToneSource>(100.0, 0.0f)), 0);
    EXPECT_EQ(o.engine->addSource(std::make_shared<ToneSource>(100.0, 0.0f)), 0);
    o.engine->removeSource(1);
    EXPECT_EQ(o.engine->addSource(std::make_shared<ToneSource>(100.0, 0.0f)), 1);
}

TEST(AudioEngine, EventsSignalledOnTheAudioThreadRunOnTheUiThread)
{
    NullBackendOptions options;
    options.realtime = true;
    auto engine = createNullEngine(options);
    QThread* ranOn = nullptr;
    int runs = 0;
    const auto event = engine->createEvent([&] {
        ranOn = QThread::currentThread();
        ++runs;
    });
    ASSERT_NE(event, 0);
    std::atomic<bool> signalled{false};
    const auto id = engine->addSource(std::make_shared<CallbackSource>([&, event] {
        if (!signalled.exchange(true))
            engine->signalEvent(event);
    }));
    ASSERT_TRUE(waitUntil([&] { return runs > 0; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(runs, 1);
    engine->removeSource(id);

    // A destroyed event no longer runs, even when signalled.
    engine->destroyEvent(event);
    engine->signalEvent(event);
    engine->drainEvents();
    EXPECT_EQ(runs, 1);
}

TEST(AudioEngine, CapturesTheVirtualMicrophoneWithEngineFrameStamps)
{
    NullBackendOptions options;
    options.captureSignal = noise(0.5, 0.1, 3);
    OfflineEngine o(options);
    AudioEngine& e = *o.engine;
    SoundError error;
    EXPECT_EQ(e.openCapture(QStringLiteral("no_such_input"), &error), nullptr);
    EXPECT_FALSE(error.text.isEmpty());

    e.renderOffline(1000);  // before the recording starts: not captured
    const auto capture = e.openCapture(QString(), &error);
    ASSERT_NE(capture, nullptr) << error.text.toStdString();
    e.renderOffline(10000);
    EXPECT_EQ(capture->nextReadEngineFrame(), 1000);
    std::vector<float> heard(20000);
    heard.resize(capture->read(heard.data(), heard.size()));
    ASSERT_EQ(heard.size(), 10000u);
    // The microphone's sound went on while nobody recorded; the recording holds what followed.
    for (std::size_t i = 0; i < 3000; ++i)
        ASSERT_EQ(heard[i], options.captureSignal[1000 + i]) << i;
    EXPECT_EQ(capture->nextReadEngineFrame(), 11000);
    e.closeCapture(capture);
    e.renderOffline(1000);
    EXPECT_EQ(capture->available(), 0u);
}

// The silent stand-in for a sound server that did not answer records nothing from its input, and
// says why; the program's own output still records.
TEST(AudioEngine, WithoutTheSoundServerItWasMeantForNoInputRecords)
{
    NullBackendOptions options;
    options.captureSignal = noise(0.5, 0.1, 3);
    OfflineEngine o(options);
    AudioEngine& e = *o.engine;
    e.setStartError({kErrNoServer, QStringLiteral("Connection refused")});
    SoundError error;
    EXPECT_EQ(e.openCapture(QString(), &error, 44100, 1), nullptr);
    EXPECT_EQ(error.number, kErrNoInput);
    EXPECT_TRUE(error.text.startsWith(QStringLiteral("No sound server answered")));
    const auto own = e.openCapture(AudioEngine::ownOutputName(), &error, 44100, 2);
    ASSERT_NE(own, nullptr);
    e.closeCapture(own);
}

TEST(AudioEngine, DeviceVolumesAreKeptAndAnnounced)
{
    OfflineEngine o;
    AudioEngine& e = *o.engine;
    int changes = 0;
    QObject::connect(&e, &AudioEngine::devicesChanged, [&] { ++changes; });
    const auto devices = e.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_TRUE(devices[0].isSink && devices[0].isDefault);
    EXPECT_TRUE(!devices[1].isSink && devices[1].isDefault && !devices[1].isMonitor);

    EXPECT_TRUE(e.backend().setDeviceVolume(true, NullBackend::outputName(), 0.5));
    EXPECT_TRUE(e.backend().setDeviceMute(false, NullBackend::inputName(), true));
    EXPECT_FALSE(e.backend().setDeviceVolume(true, QStringLiteral("nowhere"), 0.5));
    EXPECT_TRUE(e.backend().setStreamVolume(0.25));
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    EXPECT_DOUBLE_EQ(e.devices()[0].volume, 0.5);
    EXPECT_TRUE(e.devices()[1].muted);
    EXPECT_DOUBLE_EQ(e.backend().streamVolume(), 0.25);

    // The output file hears the stream at its volume on the output device at its own.
    e.addSource(std::make_shared<SamplesSource>(constant(0.8f, 500)));
    e.renderOffline(500);
    const auto [left, right] = o.output();
    EXPECT_NEAR(left[100], 0.8f * 0.5f * 0.25f, 1e-6);
}

// Whatever plays through the engine must be gone before it: a player, buffer or recorder that
// outlives it would reach into freed memory when it stops. Such an order is caught at once, with
// the culprits named, instead of as a crash somewhere later.
TEST(AudioEngineDeathTest, AnEngineDestroyedBeforeWhatHoldsItAbortsNamingWhatIsLeft)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto engine = silentEngine();
            Sequencer sequencer(*engine, sharedSoundFont());
            engine.reset();
        },
        "AudioEngine destroyed while still in use: still held by Sequencer");
    EXPECT_DEATH(
        {
            auto engine = silentEngine();
            auto source = std::make_shared<SamplesSource>(std::vector<float>(100, 0.1f));
            engine->addSource(source);
            SoundError error;
            auto capture = engine->openCapture(QString(), &error);
            engine.reset();
        },
        "1 source\\(s\\) still held elsewhere \\(ids 1\\); 1 capture stream\\(s\\) still open");
}

TEST(AudioEngine, WhatOnlyTheEngineHoldsGoesWithIt)
{
    auto engine = silentEngine();
    // A source handed over and forgotten is the engine's own: no fault.
    engine->addSource(std::make_shared<SamplesSource>(std::vector<float>(100, 0.1f)));
    Sequencer sequencer(*engine, sharedSoundFont());
    EXPECT_EQ(engine->whatIsLeft(), QStringLiteral("still held by Sequencer"));
}

namespace
{

// Plays `good` frames of a steady level, then `bad` for ever.
class TurnsBadSource final : public AudioSource
{
  public:
    TurnsBadSource(std::int64_t good, float bad) : m_good(good), m_bad(bad) {}
    std::size_t render(float* out, std::size_t frames) override
    {
        for (std::size_t i = 0; i < frames; ++i, ++m_at)
            out[2 * i] = out[2 * i + 1] = m_at < m_good ? 0.1f : m_bad;
        return frames;
    }

  private:
    std::int64_t m_good, m_at = 0;
    float m_bad;
};

}  // namespace

// A source that goes wrong (not a number, or stuck at full scale for a second) is muted and
// reported; the others play on unharmed, and the mix never passes full scale.
TEST(AudioEngine, ASourceThatRunsAwayIsMutedAndReportedWhileTheOthersPlayOn)
{
    OfflineEngine o;
    AudioEngine& e = *o.engine;
    std::vector<AudioEngine::SourceId> muted;
    QObject::connect(&e, &AudioEngine::sourceMuted,
                     [&](AudioEngine::SourceId id) { muted.push_back(id); });
    const auto good = e.addSource(std::make_shared<SamplesSource>(constant(0.25f, 3 * 44100)));
    const auto nan = e.addSource(std::make_shared<TurnsBadSource>(1000, std::nanf("")));
    const auto stuck = e.addSource(std::make_shared<TurnsBadSource>(2000, 1.0f));
    ASSERT_TRUE(e.renderOffline(2 * 44100));
    e.drainEvents();
    EXPECT_EQ(muted, (std::vector<AudioEngine::SourceId>{nan, stuck}));
    EXPECT_FALSE(e.isMutedForFault(good));
    EXPECT_TRUE(e.isMutedForFault(nan));
    EXPECT_TRUE(e.isMutedForFault(stuck));

    const auto [left, right] = o.output();
    ASSERT_EQ(left.size(), 2u * 44100u);
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
        ASSERT_LE(std::abs(left[i]), 1.0f) << i;
    }
    // Before the faults: all three, the NaN one not yet bad.
    EXPECT_NEAR(left[500], 0.25f + 0.1f + 0.1f, 1e-6);
    // While the stuck one is at full scale: above the knee, softly held under full scale.
    EXPECT_GT(left[30000], 0.95f);
    EXPECT_LT(left[30000], 1.0f);
    // Once it has been muted the good source alone, untouched.
    for (std::size_t i = 2000 + 44100 + 256; i < left.size(); i += 101)
        ASSERT_EQ(left[i], 0.25f) << i;
}

TEST(AudioEngine, TheOutputLimitIsTransparentBelowMinusOneDecibel)
{
    for (const float level : {0.5f, 0.89f}) {
        OfflineEngine o;
        o.engine->addSource(std::make_shared<SamplesSource>(constant(level, 1000)));
        o.engine->renderOffline(1000);
        EXPECT_EQ(o.output().first[500], level);
    }
}
