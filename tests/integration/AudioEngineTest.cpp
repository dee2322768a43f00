// The engine on the private test sound server: what it plays is heard on the output's monitor,
// at the frame it was scheduled for, and what the microphone hears comes back stamped.
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "support/Signal.h"
#include "support/TestPulse.h"
#include "support/TestSources.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

std::unique_ptr<AudioEngine> pulseEngine()
{
    SoundError error;
    auto engine = createPulseEngine(&error);
    EXPECT_NE(engine, nullptr) << error.text.toStdString();
    return engine;
}

// Skips leading silence the stream may start with and returns `seconds` of the steady part.
std::vector<float> steadyPart(const std::vector<float>& heard, double seconds)
{
    const long start = firstAbove(heard, 0.05f);
    const std::size_t from = start < 0 ? heard.size() : static_cast<std::size_t>(start) + 4410;
    const std::size_t n = static_cast<std::size_t>(seconds * 44100);
    if (from + n > heard.size())
        return {};
    return {heard.begin() + from, heard.begin() + from + n};
}

}  // namespace

TEST(AudioEngineOnServer, AToneIsHeardAtItsFrequencyAndLevel)
{
    REQUIRE_TEST_PULSE();
    auto engine = pulseEngine();
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->isReal());
    SoundError error;
    auto monitor = engine->openCapture(testSinkMonitor(), &error);
    ASSERT_NE(monitor, nullptr) << error.text.toStdString();

    const auto id = engine->addSource(std::make_shared<ToneSource>(1000.0, 0.5f));
    EXPECT_EQ(measureUntilItHolds([&] {
                  const auto heard = steadyPart(collectCapture(*monitor, 900).first, 0.5);
                  if (heard.empty())
                      return std::string("the tone was not heard on the monitor");
                  const double frequency = medianFrequency(heard.data(), heard.size());
                  const double level = toDb(medianRms(heard.data(), heard.size()));
                  if (std::abs(frequency - 1000.0) > 2.0
                      || std::abs(level - toDb(0.5 / std::sqrt(2.0))) > 1.0)
                      return "heard " + std::to_string(frequency) + " Hz at "
                             + std::to_string(level) + " dB";
                  return std::string();
              }),
              "");

    // Latency is what we asked for: the lyrics must not run ahead of the music.
    EXPECT_GT(engine->outputLatencyMs(), 0.0);
    EXPECT_LE(engine->outputLatencyMs(), 45.0);
    // The heard position trails what was rendered by the output latency.
    const std::int64_t behind = engine->framesRendered(id) - engine->heardPosition(id);
    EXPECT_GE(behind, 0);
    EXPECT_LE(behind, 45 * 44100 / 1000);
}

TEST(AudioEngineOnServer, TwoSourcesAreBothHeard)
{
    REQUIRE_TEST_PULSE();
    auto engine = pulseEngine();
    ASSERT_TRUE(engine);
    SoundError error;
    auto monitor = engine->openCapture(testSinkMonitor(), &error);
    ASSERT_NE(monitor, nullptr) << error.text.toStdString();
    engine->addSource(std::make_shared<ToneSource>(440.0, 0.3f));
    engine->addSource(std::make_shared<ToneSource>(1500.0, 0.2f));
    EXPECT_EQ(measureUntilItHolds([&] {
                  const auto heard = steadyPart(collectCapture(*monitor, 900).first, 0.5);
                  if (heard.empty())
                      return std::string("nothing heard");
                  const double low = toneAmplitude(heard.data(), heard.size(), 440.0);
                  const double high = toneAmplitude(heard.data(), heard.size(), 1500.0);
                  if (std::abs(low - 0.3) > 0.03 || std::abs(high - 0.2) > 0.02)
                      return "heard 440 Hz at " + std::to_string(low) + ", 1500 Hz at "
                             + std::to_string(high);
                  return std::string();
              }),
              "");
}

TEST(AudioEngineOnServer, AScheduledSourceStartsAtItsFrame)
{
    REQUIRE_TEST_PULSE();
    auto engine = pulseEngine();
    ASSERT_TRUE(engine);
    SoundError error;
    auto monitor = engine->openCapture(testSinkMonitor(), &error);
    ASSERT_NE(monitor, nullptr) << error.text.toStdString();
    // Let the stream settle, then schedule two bursts, half a second and three quarters ahead.
    collectCapture(*monitor, 300);
    EXPECT_EQ(measureUntilItHolds([&] {
                  AudioEngine::SourceOptions first, second;
                  first.startFrame = engine->engineFrame() + 22050;
                  second.startFrame = first.startFrame + 11025;
                  const auto a = engine->addSource(
                      std::make_shared<SamplesSource>(noise(0.5, 0.1, 11)), first);
                  const auto b = engine->addSource(
                      std::make_shared<SamplesSource>(noise(0.5, 0.1, 12)), second);
                  const auto [heard, firstFrame] = collectCapture(*monitor, 1500);
                  engine->removeSource(a);
                  engine->removeSource(b);
                  const long onset = firstAbove(heard, 0.05f);
                  if (firstFrame < 0 || onset < 0)
                      return std::string("the burst was not heard");
                  // Sample-exact on the engine's clock: the second burst follows the first by
                  // exactly the frames between their starts.
                  const std::vector<float> after(heard.begin() + onset + 6615, heard.end());
                  const long next = firstAbove(after, 0.05f);
                  if (next < 0)
                      return std::string("the second burst was not heard");
                  if (std::abs(next + 6615 - 11025) > 64)
                      return "the second burst came " + std::to_string(next + 6615)
                             + " frames after the first";
                  // And heard at the engine frame it was scheduled for, as far as the server's
                  // latency reports let the capture's stamps tell.
                  const std::int64_t heardAt = firstFrame + onset;
                  const double allowed = 256.0 + engine->outputLatencyMs() * 44.1 / 2;
                  if (std::abs(double(heardAt - first.startFrame)) > allowed)
                      return "heard at " + std::to_string(heardAt) + " for "
                             + std::to_string(first.startFrame) + " (output latency "
                             + std::to_string(engine->outputLatencyMs()) + " ms, capture latency "
                             + std::to_string(monitor->latencyMs()) + " ms)";
                  return std::string();
              }),
              "");
}

// What the microphone hears comes back whole. On PipeWire the test microphone's own feed skips or
// repeats a server cycle now and then while the machine is busy, for every recording client alike
// (parecord on the feed hears it too); holes and drops of our own capture are counted, and told.
TEST(AudioEngineOnServer, TheMicrophoneIsCapturedBack)
{
    REQUIRE_TEST_PULSE();
    auto engine = pulseEngine();
    ASSERT_TRUE(engine);
    SoundError error;
    auto mic = engine->openCapture(QString(), &error);  // the default input
    ASSERT_NE(mic, nullptr) << error.text.toStdString();
    EXPECT_EQ(engine->openCapture(QStringLiteral("no_such_microphone"), &error), nullptr);
    EXPECT_FALSE(error.text.isEmpty());

    const std::vector<float> voice = voiceNoise(0.3, 1.0, 5);
    EXPECT_EQ(measureUntilItHolds([&] {
                  collectCapture(*mic, 200);
                  MicFeed feed;
                  if (!feed.playSignal(voice))
                      return std::string("the microphone feed did not start");
                  auto [heard, firstFrame] = collectCapture(*mic, 1800);
                  if (firstFrame < 0)
                      return std::string("the capture gave no engine frame");
                  const long onset = firstAbove(heard, 0.05f);
                  if (onset < 0)
                      return std::string("nothing came out of the microphone");
                  const Alignment a = align(heard, voice, onset - 64, onset + 64);
                  if (a.correlation > 0.9)
                      return std::string();
                  return "correlation " + std::to_string(a.correlation) + " at "
                         + std::to_string(a.lag) + " (onset " + std::to_string(onset)
                         + "; holes filled " + std::to_string(mic->gaps()) + ", "
                         + std::to_string(mic->lostFrames()) + " frames; dropped "
                         + std::to_string(mic->droppedFrames()) + ")";
              }),
              "");
    EXPECT_LE(mic->latencyMs(), 100.0);
}

// A stereo microphone with the left channel three times as loud as the right: the mono recording
// is their average, 0.4 of full scale, on every server (PipeWire's own mix would make it 0.57).
TEST(AudioEngineOnServer, AStereoInputRecordedInMonoIsTheAverageOfItsChannels)
{
    REQUIRE_TEST_PULSE();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stereo.wav"));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                           QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"),
                           QStringLiteral("2"), path, QStringLiteral("synth"), QStringLiteral("2"),
                           QStringLiteral("sine"), QStringLiteral("500"), QStringLiteral("sine"),
                           QStringLiteral("500"), QStringLiteral("remix"), QStringLiteral("1v0.6"),
                           QStringLiteral("2v0.2")}),
        0);
    auto engine = pulseEngine();
    ASSERT_TRUE(engine);
    SoundError error;
    auto mic = engine->openCapture(testMic(), &error);
    ASSERT_NE(mic, nullptr) << error.text.toStdString();
    ASSERT_EQ(mic->channels(), 1);
    MicFeed feed;
    ASSERT_TRUE(feed.play(path));
    const std::vector<float> heard = collectCapture(*mic, 2200).first;
    const long onset = firstAbove(heard, 0.1f);
    ASSERT_GE(onset, 0) << "nothing came out of the microphone";
    ASSERT_GT(heard.size(), std::size_t(onset) + 4410 + 22050);
    EXPECT_NEAR(toDb(medianRms(heard.data() + onset + 4410, 22050)), toDb(0.4 / std::sqrt(2.0)),
                0.1);
}

TEST(AudioEngineOnServer, GainChangesDoNotClick)
{
    REQUIRE_TEST_PULSE();
    auto engine = pulseEngine();
    ASSERT_TRUE(engine);
    SoundError error;
    auto monitor = engine->openCapture(testSinkMonitor(), &error);
    ASSERT_NE(monitor, nullptr) << error.text.toStdString();
    const auto id = engine->addSource(std::make_shared<ToneSource>(500.0, 0.5f));
    const double sineBound = 0.5 * std::pow(2.0 * std::numbers::pi * 500.0 / 44100.0, 2);
    EXPECT_EQ(measureUntilItHolds([&] {
                  std::vector<float> heard;
                  for (float gain : {1.0f, 0.2f, 0.9f, 0.0f, 0.7f}) {
                      engine->setGain(id, gain);
                      const auto part = collectCapture(*monitor, 150).first;
                      heard.insert(heard.end(), part.begin(), part.end());
                  }
                  const long start = firstAbove(heard, 0.05f);
                  if (start < 0 || heard.size() < static_cast<std::size_t>(start) + 64)
                      return std::string("the tone was not heard");
                  // The first frames of the stream may start abruptly; from the tone's onset on, no
                  // clicks.
                  const double worst =
                      largestSecondDifference(heard.data() + start + 64, heard.size() - start - 64);
                  if (worst >= 1.5 * sineBound + 1e-3)
                      return "a jump of " + std::to_string(worst)
                             + " (holes the program filled in what the monitor heard: "
                             + std::to_string(monitor->gaps()) + ")";
                  return std::string();
              }),
              "");
}

TEST(AudioEngineOnServer, ListsDevicesAndSetsTheirVolumes)
{
    REQUIRE_TEST_PULSE();
    auto engine = pulseEngine();
    ASSERT_TRUE(engine);
    const auto find = [&](const QString& name) {
        for (const AudioDeviceInfo& d : engine->devices())
            if (d.name == name)
                return d;
        return AudioDeviceInfo{};
    };
    ASSERT_TRUE(waitUntil([&] { return !find(testMic()).name.isEmpty(); }));
    const AudioDeviceInfo out = find(testSink());
    EXPECT_TRUE(out.isSink);
    EXPECT_TRUE(out.isDefault);
    EXPECT_EQ(out.description, QStringLiteral("Tunelarke Test Output"));
    const AudioDeviceInfo monitor = find(testSinkMonitor());
    EXPECT_FALSE(monitor.isSink);
    EXPECT_TRUE(monitor.isMonitor);
    const AudioDeviceInfo mic = find(testMic());
    EXPECT_FALSE(mic.isMonitor);
    EXPECT_TRUE(mic.isDefault);

    int changes = 0;
    QObject::connect(engine.get(), &AudioEngine::devicesChanged, [&] { ++changes; });
    ASSERT_TRUE(engine->backend().setDeviceVolume(true, testSink(), 0.5));
    ASSERT_TRUE(engine->backend().setDeviceMute(false, testMic(), true));
    EXPECT_TRUE(waitUntil([&] { return std::abs(find(testSink()).volume - 0.5) < 0.01; }));
    EXPECT_TRUE(waitUntil([&] { return find(testMic()).muted; }));
    EXPECT_TRUE(waitUntil([&] { return changes > 0; }));
    ASSERT_TRUE(engine->backend().setStreamVolume(0.3));
    EXPECT_TRUE(waitUntil([&] { return std::abs(engine->backend().streamVolume() - 0.3) < 0.01; }));
    ASSERT_TRUE(engine->backend().setStreamMute(true));
    EXPECT_TRUE(waitUntil([&] { return engine->backend().streamMuted(); }));

    // Leave the server as the other tests expect it. PipeWire's session manager remembers the
    // program's stream volume and mute for its next streams, as a desktop does.
    engine->backend().setDeviceVolume(true, testSink(), 1.0);
    engine->backend().setDeviceMute(false, testMic(), false);
    engine->backend().setStreamVolume(1.0);
    engine->backend().setStreamMute(false);
    EXPECT_TRUE(waitUntil(
        [&] { return std::abs(find(testSink()).volume - 1.0) < 0.01 && !find(testMic()).muted; }));
    EXPECT_TRUE(waitUntil([&] {
        return std::abs(engine->backend().streamVolume() - 1.0) < 0.01
               && !engine->backend().streamMuted();
    }));
}
