// The program's start-up and end on the private test sound server: the window's state, the input
// source list, and an exit in the middle of a recording.
#include "app/Program.h"
#include "app/Shutdown.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "platform/RecordingInput.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Shell.h"
#include "support/ProgramRig.h"
#include "support/SharedSoundFont.h"
#include "support/TakeFile.h"
#include "support/TestPulse.h"
#include "voice/VoiceRecorder.h"
#include "widgets/NCTWavPlayer.h"
#include "widgets/ShapedButton.h"
#include "widgets/StatusLine.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Runs the program on a real server engine: the base rig is handed a factory that the tests reach
// through start(), so each test builds its own rig and engine.
struct ServerStart : ProgramRig {
    ServerStart()
        : ProgramRig([](StartError* error) {
              SoundError why;
              auto engine = createPulseEngine(&why);
              // A null engine is still returned, with the server's reason copied into the start
              // error; the tests then stop at their check that start() gave no error.
              if (!engine)
                  *error = {kErrNoServer, why.text};
              return engine;
          })
    {
    }
};

}  // namespace

TEST(StartUpOnServer, StartsOnTheServerWithTheLastMicrophoneAsTheRecordingInput)
{
    REQUIRE_TEST_PULSE();
    ServerStart s;
    ASSERT_FALSE(s.program->start().has_value());
    frmsing& window = s.window();
    EXPECT_TRUE(s.dialogs.shown().empty());
    EXPECT_TRUE(s.program->engine()->isReal());
    EXPECT_FALSE(window.windowTitle().contains(QStringLiteral("no sound server")));
    EXPECT_EQ(window.status().text(), QStringLiteral("Load a song to start."));
    EXPECT_TRUE(window.findChild<ShapedButton*>(QStringLiteral("command7"))->ButtonEnabled());
    EXPECT_FALSE(window.findChild<ShapedButton*>(QStringLiteral("command8"))->ButtonEnabled());
    EXPECT_TRUE(window.NCT1().Active());

    // Every input of the server is listed; the last whose name holds "mic" records.
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("Combo1"));
    ASSERT_NE(combo, nullptr);
    std::vector<AudioDeviceInfo> sources;
    // Sinks are skipped so that an index into this list is also a row of the combo box; the checks
    // below rely on both having the same order.
    for (const AudioDeviceInfo& d : s.program->engine()->devices())
        if (!d.isSink)
            sources.push_back(d);
    // …and last the program's own output.
    ASSERT_EQ(combo->count(), int(sources.size()) + 1);
    EXPECT_EQ(combo->itemText(combo->count() - 1), QStringLiteral("Tunelarke output"));
    // Each later match overwrites the earlier one, so with "mic" in rows 0 and 2 the result is 2;
    // -1 means no row matched.
    int lastMic = -1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).contains(QStringLiteral("mic"), Qt::CaseInsensitive))
            lastMic = i;
    ASSERT_GE(lastMic, 0);
    EXPECT_EQ(combo->currentIndex(), lastMic);
    EXPECT_EQ(window.recordingInput().sourceName(), sources[std::size_t(lastMic)].name);
    // The singer picks the test microphone itself.
    for (int i = 0; i < int(sources.size()); ++i)
        if (sources[std::size_t(i)].name == testMic())
            combo->setCurrentIndex(i);
    // Changing the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the test emits it to make the window take up the new source.
    emit combo->activated(combo->currentIndex());
    EXPECT_EQ(window.recordingInput().sourceName(), testMic());
}

TEST(StartUpOnServer, ExitDuringARecordingKeepsACompleteTake)
{
    REQUIRE_TEST_PULSE();
    ServerStart s;
    ASSERT_FALSE(s.program->start().has_value());
    frmsing& window = s.window();
    const QString take = s.dir.filePath(QStringLiteral("1.wav"));
    window.txtPathToFile().setText(take);
    window.recorder().StartRecording();
    ASSERT_TRUE(window.recorder().isCapturing());
    QElapsedTimer clock;
    clock.start();
    // Events are processed while waiting, for at most 5 seconds, until the file holds the 44
    // header bytes and 44100 bytes of sound; the size is asserted afterwards because the loop also
    // ends on timeout.
    while (QFileInfo(take).size() < 44 + 44100 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GE(QFileInfo(take).size(), 44 + 44100);

    // The answers are queued in the order they are used: Cancel for the direct Shutdown call, OK
    // for the later close.
    s.dialogs.answerMessage(MsgAnswer::Cancel);
    s.dialogs.answerMessage(MsgAnswer::OK);
    QTimer bound;
    bound.setSingleShot(true);
    // If closing the window does not end the event loop, this ends it after 10 seconds with -1, so
    // the test fails at the exec check instead of hanging.
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    bound.start(10000);
    // The zero timer delays these steps until exec is running, since an exit asked for before then
    // would not end the loop.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(window.Shutdown());  // Cancel: the take goes on
        EXPECT_TRUE(window.recorder().isCapturing());
        const qint64 before = QFileInfo(take).size();
        // The size is captured by value because this outer lambda has returned by the time the
        // inner one runs; the references are to locals of the test, which is still waiting in
        // exec.
        QTimer::singleShot(300, [&, before] {
            EXPECT_GT(QFileInfo(take).size(), before);
            window.close();  // OK from the close box
        });
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window.recorder().isCapturing());
    const QByteArray bytes = readBytes(take);
    ASSERT_GT(bytes.size(), 44 + 44100);
    // Both header sizes must match the finished file: for 88244 bytes, 88236 at offset 4 and 88200
    // at offset 40.
    EXPECT_EQ(le32(bytes, 4), std::uint32_t(bytes.size() - 8));
    EXPECT_EQ(le32(bytes, 40), std::uint32_t(bytes.size() - 44));
    s.program.reset();  // the window, then the engine
}
