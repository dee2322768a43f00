// The Sync button: the voice delay of the speaker and microphone measured, kept and applied to
// the takes recorded with them.
#include "voice/VoiceSync.h"
#include "app/TakeTransport.h"
#include "app/frmsing.h"
#include "engine/ClockedMusic.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "platform/AppPaths.h"
#include "support/Signal.h"
#include "support/TestSources.h"
#include "support/TransportRig.h"
#include "voice/SyncWindow.h"
#include "voice/VoiceRecorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// A null engine in real time whose microphone hears the output `delay` frames late.
std::unique_ptr<AudioEngine> roomEngine(std::int64_t delay)
{
    // The room entry feeds the engine's own output back into its microphone, `delay` frames late
    // and at a gain of 0.5. That echo is what a measurement has to find.
    NullBackendOptions options;
    options.room.push_back({delay, 0.5f});
    // Faint noise lies under the echo, so the microphone is never perfectly silent. It repeats,
    // because a measurement may outlast one pass of the signal.
    options.captureSignal = noise(0.001, 1.0, 3);
    options.loopCapture = true;
    return createNullEngine(options);
}

}  // namespace

// Follows one delay of 2000 frames all the way through: heard by the sync window, accepted with
// its button, read back from the settings file by a second VoiceSync, and subtracted when a take
// is placed.
TEST(VoiceSync, TheSyncWindowMeasuresKeepsAndTheNextTakeIsPlacedEarlierBySo)
{
    // A delay left in the settings by an earlier run would make the later checks pass or fail for
    // the wrong reason, so the file goes before the window is built and again at the end.
    QFile::remove(AppPaths::settingsFile());
    constexpr std::int64_t kDelay = 2000;
    TransportRig rig(roomEngine(kDelay));
    auto* button = rig.control<QPushButton>("cmdSync");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Sync"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Measure your microphone and speaker delay so your "
                                                "voice sits on the beat"));
    QTest::mouseClick(button, Qt::LeftButton);
    SyncWindow* sync = rig.window->syncWindow();
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->isVisible());
    EXPECT_TRUE(sync->measuring());
    auto* useIt = sync->findChild<QPushButton*>(QStringLiteral("useIt"));
    EXPECT_FALSE(useIt->isEnabled()) << "nothing to use while it listens";
    ASSERT_TRUE(waitUntil([&] { return !sync->measuring(); }, 10000));
    ASSERT_TRUE(sync->result().ok()) << sync->result().why.toStdString();
    // The measurement may miss by one frame, but the value in force after the button is pressed
    // must be exactly 2000.
    EXPECT_NEAR(sync->result().frames, double(kDelay), 1.0);
    EXPECT_EQ(sync->findChild<QProgressBar*>(QStringLiteral("progress"))->value(), 100);
    // 2000 frames at 44100 a second are 45.35 ms, shown as 45. The status line further down has to
    // give the same figure.
    EXPECT_TRUE(sync->findChild<QLabel*>(QStringLiteral("result"))
                    ->text()
                    .contains(QStringLiteral("45 ms")));
    QTest::mouseClick(useIt, Qt::LeftButton);
    EXPECT_FALSE(sync->isVisible());
    EXPECT_EQ(rig.window->voiceSync().framesNow(), kDelay);
    // Kept for the next start.
    VoiceSync later(rig.window->engine(), rig.window->recordingInput(), AppPaths::settingsFile());
    // This object has measured nothing itself, so its 2000 frames come from what the window
    // stored.
    EXPECT_EQ(later.framesNow(), kDelay);

    // A take: the status line says the correction is in force, and the take is placed by it.
    rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::Wav));
    QString status;
    std::int64_t musicStart = -1;
    // The music's first frame is read at the moment EndTake begins. If that command is never
    // announced, musicStart stays -1 and the ASSERT_GE below stops the test before the sum is
    // compared.
    QObject::connect(&rig.transport(), &TakeTransport::commandBegins,
                     [&](TakeTransport::Command c) {
                         if (c == TakeTransport::Command::EndTake)
                             musicStart = rig.transport().music()->firstFrame();
                     });
    // The status is copied while the take still records, before EndTake and StopPlayback can put
    // their own text there.
    runSteps({{0, [&] { rig.transport().RecordTake(); }}, {600, [&] {
                                                               status = rig.status();
                                                               rig.transport().EndTake();
                                                               rig.transport().StopPlayback();
                                                           }}});
    EXPECT_EQ(status,
              QStringLiteral("Voice delay corrected by 45 ms for this microphone and speaker"));
    ASSERT_GE(musicStart, 0);
    // With music starting at frame 9000 and recording at 10000, the uncorrected offset would be
    // 1000; taking off the delay gives 1000 - 2000 = -1000, so the voice lands 2000 frames
    // earlier.
    EXPECT_EQ(rig.window->transport().takeDelta,
              rig.window->recorder().firstEngineFrame() - kDelay - musicStart);
    QFile::remove(AppPaths::settingsFile());
}

// A refusal says why, nothing is kept, and Cancel closes the window: the takes stay as they were.
TEST(VoiceSync, ARefusalIsSaidAndNothingIsKept)
{
    QFile::remove(AppPaths::settingsFile());
    // Unlike roomEngine, these options have no room entry, so the measurement ends with a NoSignal
    // verdict instead of a number.
    NullBackendOptions silent;  // the microphone hears nothing of the output
    TransportRig rig(createNullEngine(silent));
    QTest::mouseClick(rig.control<QPushButton>("cmdSync"), Qt::LeftButton);
    SyncWindow* sync = rig.window->syncWindow();
    ASSERT_NE(sync, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !sync->measuring(); }, 10000));
    EXPECT_EQ(int(sync->result().verdict), int(RoundTripResult::Verdict::NoSignal));
    EXPECT_EQ(sync->findChild<QLabel*>(QStringLiteral("result"))->text(),
              RoundTrip::reasonText(RoundTripResult::Verdict::NoSignal));
    EXPECT_FALSE(sync->findChild<QPushButton*>(QStringLiteral("useIt"))->isEnabled());
    EXPECT_TRUE(sync->findChild<QPushButton*>(QStringLiteral("again"))->isEnabled());
    QTest::mouseClick(sync->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    EXPECT_FALSE(sync->isVisible());
    EXPECT_EQ(rig.window->voiceSync().framesNow(), 0);
    // The file was removed at the start, so its absence shows that a refused measurement writes
    // nothing at all, not even a zero.
    EXPECT_FALSE(QFile::exists(AppPaths::settingsFile()));

    // Cancelled while it listens: the hiss stops with the window.
    QTest::mouseClick(rig.control<QPushButton>("cmdSync"), Qt::LeftButton);
    // The pointer from the first opening is used again: Cancel only hid the window, and the button
    // starts a new measurement in the same one.
    EXPECT_TRUE(sync->measuring());
    // Counted while the hiss plays, so it is included. Cancel has to take away exactly that one
    // source, and at once, since nothing waits before the count is compared.
    const int sources = rig.window->engine().sourceCount();
    QTest::mouseClick(sync->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    EXPECT_FALSE(sync->measuring());
    EXPECT_EQ(rig.window->engine().sourceCount(), sources - 1);
}
