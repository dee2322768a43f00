// The program's end: the exit question, the unsaved song, the release order and the take kept.
#include "app/Shutdown.h"
#include "app/Program.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "karaoke/Karaoke.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Shell.h"
#include "support/OfflineEngine.h"
#include "support/ProgramRig.h"
#include "support/SharedSoundFont.h"
#include "support/TakeFile.h"
#include "support/TestData.h"
#include "voice/TakePlayer.h"
#include "voice/VoiceRecorder.h"
#include "widgets/NCTWavPlayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace tunelarke;

namespace
{

// ExitButton calls the window's Shutdown directly and CloseBox calls close() on the window; both
// must lead to the same questions and the same end.
enum class Way { ExitButton, CloseBox };
// What the program holds when the exit is chosen: a running take must end as a complete file, and
// an unsaved song brings a second question.
enum class Doing { Idle, Recording, UnsavedSong };

// The null backend in real time: recordings grow as they would on a sound server.
struct Rig : test::ProgramRig {
    Rig()
        : ProgramRig([](StartError*) { return createNullEngine(NullBackendOptions{}); }, {}, false)
    {
        // start answers an optional that is empty on success and holds a value on failure.
        EXPECT_FALSE(program->start().has_value());
    }
    QString take() const { return dir.filePath(QStringLiteral("1.wav")); }
};

// Runs `action` from inside the event loop and answers the loop's exit status, or -1 when the loop
// was still running after five seconds.
int runLoop(const std::function<void()>& action)
{
    // The zero timer fires once exec is running. An exit called before exec would have no effect,
    // and the loop would then run on to the time limit.
    QTimer::singleShot(0, action);
    QTimer bound;
    bound.setSingleShot(true);
    // The timer is a local of this function, so it cannot end a later loop.
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    bound.start(5000);
    return QCoreApplication::exec();
}

// The song recorder holds sound that no save has written: a second of it, made louder.
void giveUnsavedSong(NCTWavPlayer& nct2, const QString& path)
{
    // Opening a file leaves nothing unsaved; the level change is what sets the flag, and the two
    // checks around it prove that. A failed ASSERT here leaves this helper but not the test that
    // called it.
    ASSERT_TRUE(test::writePcm16(path, std::vector<std::int16_t>(44100, 1000)));
    ASSERT_TRUE(nct2.OpenFile(path));
    ASSERT_FALSE(nct2.holdsUnsavedSound());
    nct2.ChangeLevel(150);
    ASSERT_TRUE(nct2.holdsUnsavedSound());
}

// A program on the null backend that, as the real one does, ends the careful way when the desktop
// signals it or its display goes. Not started yet.
std::unique_ptr<test::ProgramRig> programEndedFromOutside()
{
    const auto engine = [](StartError*) { return createNullEngine(NullBackendOptions{}); };
    auto rig = std::make_unique<test::ProgramRig>(engine, InitFailure{}, false);
    StartOptions options = rig->options(engine, {}, false);
    options.quitOnSignals = true;
    rig->program = std::make_unique<Program>(options);
    return rig;
}

// Lets events run until the file holds at least the given number of bytes or five seconds have
// passed, then answers its size at that moment. A new QFileInfo is made on each pass because one
// object may keep an old size.
qint64 grownTo(const QString& path, qint64 bytes)
{
    QElapsedTimer clock;
    clock.start();
    while (QFileInfo(path).size() < bytes && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return QFileInfo(path).size();
}

}  // namespace

TEST(Shutdown, AsksFirstAndOnOkReleasesEverythingAndEndsTheLoop)
{
    // Two ways, two answers and three states make 12 runs. Each has its own rig, since a program
    // that has ended cannot be used for the next.
    for (const Way way : {Way::ExitButton, Way::CloseBox})
        for (const MsgAnswer answer : {MsgAnswer::OK, MsgAnswer::Cancel})
            for (const Doing doing : {Doing::Idle, Doing::Recording, Doing::UnsavedSong}) {
                SCOPED_TRACE(testing::Message() << "way " << int(way) << " answer " << int(answer)
                                                << " doing " << int(doing));
                Rig rig;
                frmsing& window = rig.window();
                if (doing == Doing::Recording) {
                    window.txtPathToFile().setText(rig.take());
                    window.recorder().StartRecording();
                    ASSERT_TRUE(window.recorder().isCapturing());
                    // Waits for 4410 bytes beyond the 44-byte header but asks just for more than
                    // the header, so a slow machine that reaches the time limit can still pass.
                    ASSERT_GT(grownTo(rig.take(), 44 + 4410), 44);
                }
                if (doing == Doing::UnsavedSong) {
                    giveUnsavedSong(window.NCT2(), rig.dir.filePath(QStringLiteral("sung.wav")));
                }
                // Answers are queued before the loop starts and used in the order of the
                // questions. The unsaved-song question follows an OK to the first one, so that is
                // the case that needs a second answer.
                rig.dialogs.answerMessage(answer);
                if (doing == Doing::UnsavedSong && answer == MsgAnswer::OK)
                    rig.dialogs.answerMessage(MsgAnswer::OK);
                // Stays at -1 unless the signal comes, so a 0 below can be told from no signal at
                // all.
                int ended = -1;
                QObject::connect(&window.shutdown(), &Shutdown::ended,
                                 [&](int status) { ended = status; });
                const int status = runLoop([&] {
                    if (way == Way::ExitButton)
                        window.Shutdown();
                    else
                        window.close();
                    // 7 differs from the 0 of a real end and from the -1 of runLoop's time limit.
                    if (answer == MsgAnswer::Cancel)
                        QCoreApplication::exit(7);  // the program would go on: end the test's loop
                });

                const auto messages = rig.dialogs.messages();
                ASSERT_GE(messages.size(), 1u);
                EXPECT_EQ(messages[0].text, QStringLiteral("     Do you want to exit ?"));
                EXPECT_EQ(messages[0].title, QStringLiteral("Tunelarke"));
                EXPECT_EQ(messages[0].buttons, MsgButtons::OKCancel);
                if (answer == MsgAnswer::Cancel) {
                    EXPECT_EQ(status, 7);
                    EXPECT_EQ(messages.size(), 1u);
                    EXPECT_EQ(ended, -1);
                    EXPECT_TRUE(window.isVisible());
                    EXPECT_FALSE(window.shutdown().ending());
                    if (doing == Doing::Recording) {
                        // The take goes on growing.
                        EXPECT_TRUE(window.recorder().isCapturing());
                        const qint64 before = QFileInfo(rig.take()).size();
                        EXPECT_GT(grownTo(rig.take(), before + 4410), before);
                        // The refused exit left the take running, so it is stopped by hand before
                        // the rig goes.
                        window.recorder().StopRecording();
                    }
                    continue;
                }
                // After an OK the test calls no exit itself, so this 0 shows that the shutdown
                // ended the loop.
                EXPECT_EQ(status, 0);
                EXPECT_EQ(ended, 0);
                EXPECT_TRUE(window.shutdown().ending());
                EXPECT_FALSE(window.recorder().isCapturing());
                EXPECT_FALSE(window.NCT1().Active());
                EXPECT_EQ(window.takePlayer().takeBuffer(), nullptr);
                if (doing == Doing::UnsavedSong) {
                    ASSERT_EQ(messages.size(), 2u);
                    EXPECT_EQ(messages[1].text,
                              QStringLiteral("Your sung song has not been saved. Exit anyway?"));
                    EXPECT_EQ(messages[1].title, QStringLiteral("Tunelarke"));
                    EXPECT_EQ(messages[1].buttons, MsgButtons::OKCancel);
                } else {
                    EXPECT_EQ(messages.size(), 1u);
                }
                if (doing == Doing::Recording) {
                    // The take is complete: its header says how much sound follows it.
                    const QByteArray bytes = test::readBytes(rig.take());
                    ASSERT_GT(bytes.size(), 44);
                    // The RIFF size at offset 4 leaves out the first 8 bytes and the data size at
                    // offset 40 leaves out the whole 44-byte header. A file of 4454 bytes must
                    // hold 4446 and 4410.
                    EXPECT_EQ(test::le32(bytes, 4), std::uint32_t(bytes.size() - 8));
                    EXPECT_EQ(test::le32(bytes, 40), std::uint32_t(bytes.size() - 44));
                }
                // The window is destroyed after the loop, the engine after it.
                rig.program.reset();
            }
}

TEST(Shutdown, CancelOnTheUnsavedSongQuestionKeepsEverything)
{
    Rig rig;
    giveUnsavedSong(rig.window().NCT2(), rig.dir.filePath(QStringLiteral("sung.wav")));
    rig.dialogs.answerMessage(MsgAnswer::OK);
    rig.dialogs.answerMessage(MsgAnswer::Cancel);
    // Called without an event loop: a refused exit returns at once, with false.
    EXPECT_FALSE(rig.window().Shutdown());
    EXPECT_EQ(rig.dialogs.messages().size(), 2u);
    EXPECT_FALSE(rig.window().shutdown().ending());
    // A completed exit closes NCT1 and frees the take buffer, so finding both here shows that
    // nothing was released before the last question was answered.
    EXPECT_TRUE(rig.window().NCT1().Active());
    EXPECT_NE(rig.window().takePlayer().takeBuffer(), nullptr);
    // A save clears the flag: the next exit asks only its question.
    ASSERT_TRUE(rig.window().NCT2().SaveFile(rig.dir.filePath(QStringLiteral("song.wav"))));
    EXPECT_FALSE(rig.window().NCT2().holdsUnsavedSound());
}

TEST(Shutdown, ChosenWhileTheKaraokeSongPlaysEndsCleanly)
{
    Rig rig;
    frmsing& window = rig.window();
    ASSERT_TRUE(window.Cl().OpenDevice(
        test::sourceDataPath(QStringLiteral("songs/Twinkle_Twinkle_Little_Star.kar"))));
    rig.dialogs.answerMessage(MsgAnswer::OK);
    bool playReturned = false;
    const int status = runLoop([&] {
        // Scheduled before Play, because Play holds on to this call; the timer then fires while
        // the song is still playing.
        QTimer::singleShot(300, [&] { window.Shutdown(); });
        window.Cl().Play();  // does not return while a song with lyrics plays
        playReturned = true;
    });
    // Shows that the shutdown made Play return, where leaving it waiting would have kept the loop
    // from ending.
    EXPECT_TRUE(playReturned);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(window.shutdown().ending());
    EXPECT_FALSE(window.Cl().IsPlaying());
    // window refers into the program, so the reset follows its last use.
    rig.program.reset();
}

// A desktop logout (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) ends the program
// without the exit question: the take being recorded is completed, everything released, the loop
// ends with status 0.
TEST(Shutdown, ASignalFromOutsideEndsWithoutAskingAndKeepsTheTake)
{
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        const auto made = programEndedFromOutside();
        test::ProgramRig& rig = *made;
        ASSERT_FALSE(rig.program->start().has_value());
        frmsing& window = rig.window();
        const QString take = rig.dir.filePath(QStringLiteral("1.wav"));
        window.txtPathToFile().setText(take);
        window.recorder().StartRecording();
        ASSERT_GT(grownTo(take, 44 + 4410), 44);
        giveUnsavedSong(window.NCT2(), rig.dir.filePath(QStringLiteral("sung.wav")));

        const int status = runLoop([number] { ::raise(number); });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(rig.dialogs.messages().empty()) << "nothing is asked";
        EXPECT_TRUE(window.shutdown().ending());
        EXPECT_FALSE(window.recorder().isCapturing());
        const QByteArray bytes = test::readBytes(take);
        ASSERT_GT(bytes.size(), 44 + 4410);
        EXPECT_EQ(test::le32(bytes, 40), std::uint32_t(bytes.size() - 44));
        rig.program.reset();
    }
}

// The display gone (the X server ended, a remote session dropped): the window system's library
// reports it and would end the process at once, the take's header seconds behind its sound. The
// program completes the take first and ends itself. The report is made here as the library makes
// it, in a process of its own, which ends.
TEST(ShutdownDeathTest, ALostDisplayCompletesTheTakeBeforeTheProgramEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process that ends runs this test again from its start: it finds the take's path, and
    // makes its temporary folders (which nobody cleans up after it), in the folder of this one.
    QTemporaryDir folder;
    const QString take = qEnvironmentVariable(
        "TUNELARKE_LOST_DISPLAY_TAKE", QDir(folder.path()).filePath(QStringLiteral("1.wav")));
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    qputenv("TUNELARKE_LOST_DISPLAY_TAKE", QFile::encodeName(take));
    const auto recordThenLoseTheDisplay = [&] {
        const auto made = programEndedFromOutside();
        test::ProgramRig& rig = *made;
        if (rig.program->start().has_value())
            std::exit(3);
        rig.window().txtPathToFile().setText(take);
        rig.window().recorder().StartRecording();
        // Half a second in: the header, written every two seconds, still says nothing was sung.
        if (grownTo(take, 44 + 44100) <= 44 + 44100)
            std::exit(4);
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
        std::exit(5);  // not reached: the program ends itself
    };
    EXPECT_EXIT(recordThenLoseTheDisplay(), testing::ExitedWithCode(1), "the display went away");
    qunsetenv("TUNELARKE_LOST_DISPLAY_TAKE");
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    const QByteArray bytes = test::readBytes(take);
    ASSERT_GT(bytes.size(), 44 + 44100);
    EXPECT_EQ(test::le32(bytes, 40), std::uint32_t(bytes.size() - 44))
        << "the take's header is whole";
    EXPECT_EQ(test::le32(bytes, 4), std::uint32_t(bytes.size() - 8));
}
