// The private sound server that the audio tests stand on: its devices are there as the tests
// expect, what is played is heard on the monitor, and what is fed to the virtual microphone
// comes back out of it.
#include "support/Signal.h"
#include "support/TestPulse.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tunelarke::test;

namespace
{

QString pactl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// "Monitor of Sink:" of each source in `pactl list sources`, by source name.
QMap<QString, QString> monitorOfSink()
{
    QMap<QString, QString> out;
    QString name;
    for (const QString& raw :
         pactl({QStringLiteral("list"), QStringLiteral("sources")}).split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(QStringLiteral("Name: ")))
            name = line.mid(6);
        else if (line.startsWith(QStringLiteral("Monitor of Sink: ")))
            out[name] = line.mid(17);
    }
    return out;
}

}  // namespace

TEST(TestSoundServer, HasAnOutputWithItsMonitorAndAVirtualMicrophone)
{
    REQUIRE_TEST_PULSE();
    EXPECT_EQ(pactl({QStringLiteral("get-default-sink")}), testSink());
    EXPECT_EQ(pactl({QStringLiteral("get-default-source")}), testMic());

    const auto monitors = monitorOfSink();
    ASSERT_TRUE(monitors.contains(testSinkMonitor()));
    EXPECT_EQ(monitors[testSinkMonitor()], testSink());
    // The microphone must look like a real input, not a monitor.
    ASSERT_TRUE(monitors.contains(testMic()));
    EXPECT_EQ(monitors[testMic()], QStringLiteral("n/a"));
}

TEST(TestSoundServer, ThePlayedToneIsHeardOnTheMonitor)
{
    REQUIRE_TEST_PULSE();
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("1000hz.wav"));
    ASSERT_TRUE(writeMono(tone, sine(1000.0, 0.5, 1.0)));

    SourceRecording monitor;
    ASSERT_TRUE(monitor.start(testSinkMonitor()));
    QProcess play;
    play.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + testSink(), tone});
    ASSERT_TRUE(play.waitForFinished(10000));
    ASSERT_EQ(play.exitCode(), 0);
    const std::vector<float> heard = monitor.stop();

    const long start = firstAbove(heard, 0.1f);
    ASSERT_GE(start, 0) << "nothing heard on the monitor";
    ASSERT_GT(heard.size(), static_cast<std::size_t>(start) + 30000);
    // Skip the onset; measure half a second of the steady tone.
    const float* steady = heard.data() + start + 4410;
    EXPECT_NEAR(medianFrequency(steady, 22050), 1000.0, 2.0);
    EXPECT_NEAR(toDb(medianRms(steady, 22050)), toDb(0.5 / std::sqrt(2.0)), 1.0);
}

TEST(TestSoundServer, WhatIsFedToTheMicrophoneIsRecordedBack)
{
    REQUIRE_TEST_PULSE();
    // Noise lines up with itself only at the right place.
    const std::vector<float> voice = voiceNoise(0.3, 1.0, 7);

    SourceRecording mic;
    ASSERT_TRUE(mic.start(testMic()));
    MicFeed feed;
    ASSERT_TRUE(feed.playSignal(voice));
    ASSERT_TRUE(feed.waitFinished());
    const std::vector<float> heard = mic.stop();

    const long onset = firstAbove(heard, 0.05f);
    ASSERT_GE(onset, 0) << "nothing came out of the virtual microphone";
    const Alignment a = align(heard, voice, onset - 64, onset + 64);
    EXPECT_GT(a.correlation, 0.9);
    const std::vector<float> part(heard.begin() + a.lag,
                                  heard.begin() + std::min(heard.size(), a.lag + voice.size()));
    EXPECT_NEAR(toDb(rms(part)), toDb(rms(voice)), 1.0);
}
