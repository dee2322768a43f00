// The sound server stops answering, or goes away and comes back: the window keeps working, the
// program says so, and the sound comes back by itself.
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "support/Signal.h"
#include "support/TestPulse.h"
#include "support/TestSources.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

pid_t serverPid()
{
    QFile f(qEnvironmentVariable("TUNELARKE_TEST_PULSE_PID_FILE"));
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toInt()) : 0;
}

// Whether the tone is heard on the output's monitor within `seconds`, read by a new capture.
bool toneHeardWithin(AudioEngine& engine, double frequency, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        SoundError error;
        auto monitor = engine.openCapture(testSinkMonitor(), &error);
        if (!monitor) {
            collectCapture(*std::make_shared<CaptureStream>(1, 1), 200);  // lets events run
            continue;
        }
        const auto heard = collectCapture(*monitor, 500).first;
        engine.closeCapture(monitor);
        if (heard.size() > 4410
            && toneAmplitude(heard.data() + heard.size() - 4410, 4410, frequency) > 0.05)
            return true;
    }
    return false;
}

// Runs the event loop for `ms` with a 50 ms timer, and returns the longest gap between its ticks.
qint64 longestTimerGap(int ms)
{
    QElapsedTimer clock, sinceTick;
    clock.start();
    sinceTick.start();
    qint64 longest = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceTick.restart()); });
    timer.start(50);
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return longest;
}

// An engine on the test server playing a tone, with what it said of the server's health.
struct ToneOnServer {
    std::unique_ptr<AudioEngine> engine;
    std::vector<ServerHealth> healths;

    explicit ToneOnServer(double frequency)
    {
        SoundError error;
        engine = createPulseEngine(&error);
        EXPECT_TRUE(engine) << error.text.toStdString();
        if (!engine)
            return;
        QObject::connect(engine.get(), &AudioEngine::healthChanged,
                         [this](ServerHealth h) { healths.push_back(h); });
        engine->addSource(std::make_shared<ToneSource>(frequency, 0.4f));
    }
};

}  // namespace

TEST(ServerLossOnServer, AServerThatStopsAnsweringNeverBlocksTheWindowAndPlaysOnAfterwards)
{
    REQUIRE_TEST_PULSE();
    const pid_t pid = serverPid();
    ASSERT_GT(pid, 0);
    ToneOnServer rig(700.0);
    ASSERT_TRUE(rig.engine);
    AudioEngine* engine = rig.engine.get();
    const auto& healths = rig.healths;
    ASSERT_TRUE(toneHeardWithin(*engine, 700.0, 5.0));

    // Stopped for five seconds: three of the window going on, then a question that cannot be
    // answered, which gives up after its two seconds.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const qint64 gap = longestTimerGap(3000);
    SoundError why;
    const bool answered = engine->describeInput(QString(), nullptr, &why);
    const std::vector<AudioDeviceInfo> devices = engine->devices();  // as last known, at once
    ::kill(pid, SIGCONT);
    EXPECT_LE(gap, 150) << "the window's event loop stalled";
    EXPECT_FALSE(devices.empty());
    EXPECT_FALSE(answered);
    EXPECT_EQ(why.number, kErrServerSilent) << why.text.toStdString();
    ASSERT_FALSE(healths.empty());
    EXPECT_EQ(healths.front(), ServerHealth::NotAnswering) << "the program did not say so";

    EXPECT_TRUE(toneHeardWithin(*engine, 700.0, 5.0)) << "the tone did not come back";
    longestTimerGap(200);
    EXPECT_EQ(engine->health(), ServerHealth::Fine);
}

TEST(ServerLossOnServer, AServerThatGoesAwayAndComesBackIsReconnectedAndHeardAgain)
{
    REQUIRE_TEST_PULSE();
    ToneOnServer rig(900.0);
    ASSERT_TRUE(rig.engine);
    ASSERT_TRUE(toneHeardWithin(*rig.engine, 900.0, 5.0));

    ASSERT_TRUE(restartTestPulse());
    EXPECT_TRUE(toneHeardWithin(*rig.engine, 900.0, 5.0)) << "not reconnected within 5 s";
    EXPECT_NE(std::find(rig.healths.begin(), rig.healths.end(), ServerHealth::Gone),
              rig.healths.end())
        << "the program did not say that the server went away";
    EXPECT_EQ(rig.engine->health(), ServerHealth::Fine);
}
