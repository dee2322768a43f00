// Saving the sung song on the main window with the null backend: the save road with its boxes and
// dialog, cancel, the refusals, the saved song's buttons and the recording's bound. What the saved
// song holds against the music is checked on the test sound server.
#include "voice/SongSaver.h"
#include "app/SourceList.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "support/TakeFile.h"
#include "support/TransportRig.h"
#include "support/WaveSamples.h"
#include "voice/frmhlp.h"
#include "widgets/NCTWavPlayer.h"
#include "widgets/WaveContent.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Makes an engine whose microphone is a prepared signal, so takes can be recorded without a
// device. An inputError of 0 leaves the input working; the refusal test passes kErrInputFailed and
// finds that recording cannot start.
std::unique_ptr<AudioEngine> nullEngine(int inputError = 0)
{
    NullBackendOptions options;
    options.captureSignal = voiceNoise(0.3, 2.0, 5);
    options.loopCapture = true;
    options.inputError = inputError;
    return createNullEngine(options);
}

const QString kFinishBox = QStringLiteral("When the song finish to play - press  finish ");
// The box texts are compared letter by letter, spacing and spelling included, so a changed wording
// in the program has to be changed here as well.
const QString kSavedBox = QStringLiteral(
    "Song was saved.  * If you want to start a new song - dont forget to select the microphone "
    "again.");
const QString kNothingBox = QStringLiteral("There is nothing recorded to save yet.\r"
                                           "Press Start, let the song play, then press Finish.");
const QString kBusyStatus = QStringLiteral("The song is being saved: press Finish first.");

// The main window with a WAV song loaded and a take recorded over it, the program's own output
// chosen as the input to save from.
struct SaveRig : TransportRig {
    // Sets up in the order a singer would: load the song, record a take over it, then pick the
    // program's output as the input to save from. With an input error the take is left out,
    // because nothing could be recorded.
    explicit SaveRig(int inputError = 0, bool ownOutput = true)
        : TransportRig(nullEngine(inputError))
    {
        load(writeMarkerSong(QDir(dir.path()), SongKind::Wav));
        if (inputError == 0) {
            transport().RecordTake();
            runFor(600);
            transport().EndTake();
            // EndTake ends the take and StopPlayback the song, so a test's own Start begins with
            // nothing playing.
            transport().StopPlayback();
        }
        if (ownOutput) {
            auto* combo = control<QComboBox>("Combo1");
            combo->setCurrentIndex(combo->findText(QStringLiteral("Tunelarke output")));
            // Setting the combo's index is not enough by itself: Combo1_Click is what hands the
            // chosen entry to the recording input.
            window->sources().Combo1_Click();
        }
        // Boxes raised during the set-up are dropped, so index 0 in a test is the first box of its
        // own actions.
        dialogs.clear();
    }
    SongSaver& saver() { return window->songSaver(); }
    NCTWavPlayer& nct2() { return window->NCT2(); }
    // Starts saving, lets `ms` of the song play, and finishes, answering the dialog with `name`
    // (a path in the rig's folder; an empty name cancels).
    void save(int ms, const QString& name)
    {
        saver().Cmdstr_Click();
        runFor(ms);
        // The answer is queued before Finish is pressed, because the save dialog opens and is
        // answered inside that call. An empty name becomes a null string, which the dialog gives
        // back as a cancel.
        dialogs.answerFile(name.isEmpty() ? QString() : dir.filePath(name));
        saver().Cmdfinish_Click();
    }
    QStringList wavFilesInDir() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("*.wav")}, QDir::Files);
    }
};

}  // namespace

TEST(SongSaver, StartAndFinishWriteTheSongUnderTheNameGivenWithWavAdded)
{
    SaveRig rig;
    QString statusAtBox;
    // The status is read while the first box is still up. By the time save() returns, later texts
    // have replaced "RECORDING ...".
    rig.dialogs.setWhileShown([&](const ShownDialog& d) {
        if (d.text == kFinishBox)
            statusAtBox = rig.status();
    });
    rig.save(1200, QStringLiteral("My song"));

    const auto& shown = rig.dialogs.shown();
    // One box when recording starts, the save dialog, and one box when the file is written, in
    // that order.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, kFinishBox);
    EXPECT_EQ(shown[0].title, QStringLiteral("Mid to Wav"));
    EXPECT_EQ(shown[0].buttons, MsgButtons::OK);
    EXPECT_EQ(statusAtBox, QStringLiteral("RECORDING ..."));
    EXPECT_EQ(shown[1].kind, ShownDialog::Kind::Save);
    EXPECT_EQ(shown[1].request.title, QStringLiteral("save as"));
    EXPECT_EQ(shown[1].request.filter, QStringLiteral("Wav Files (*.wav)|*.wav"));
    EXPECT_EQ(shown[1].request.fileName, QString());
    EXPECT_EQ(shown[1].request.defaultSuffix, QStringLiteral("wav"));
    EXPECT_EQ(shown[1].request.initialFolder, SongSaver::saveFolder());
    EXPECT_EQ(shown[2].text, kSavedBox);
    EXPECT_EQ(shown[2].title, QStringLiteral("Song was saved."));
    EXPECT_EQ(rig.status(), QStringLiteral("Song was saved ."));
    EXPECT_TRUE(rig.on("Command13"));
    EXPECT_TRUE(rig.on("Command15"));

    const QString path = rig.dir.filePath(QStringLiteral("My song.wav"));
    EXPECT_EQ(rig.saver().savedPath(), path);
    const QByteArray bytes = readBytes(path);
    // A plain WAV header takes 44 bytes, so a longer file holds samples. Bytes 22, 24 and 34 of it
    // are the channel count, the sample rate and the bits per sample.
    ASSERT_GT(bytes.size(), 44);
    EXPECT_EQ(le16(bytes, 22), 2u);
    EXPECT_EQ(le32(bytes, 24), 44100u);
    EXPECT_EQ(le16(bytes, 34), 16u);
    const std::vector<int> samples = fileSamples(path);
    // Two samples make a frame, so 2 x 44100 is one second of stereo. The song ran for 1200 ms,
    // which leaves 200 ms of slack for timing.
    EXPECT_GT(samples.size(), 2u * 44100) << "about a second and more of the song";
    EXPECT_EQ(samples, heldSamples(rig.nct2()));
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 1000) << "the take sounds in it";
    EXPECT_FALSE(rig.nct2().holdsUnsavedSound());
    EXPECT_FALSE(rig.nct2().isRecording());
    // A null override cursor means that any wait cursor set during the save has been taken off
    // again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(SongSaver, ACancelledOrEmptyAnswerWritesNothingAndAnotherFinishSavesTheSameSamples)
{
    SaveRig rig;
    const QStringList filesBefore = rig.wavFilesInDir();
    rig.save(500, QString());
    // The two are the start box and the save dialog. A cancel adds no third box, leaves the
    // buttons of the saved song off and keeps the recording in NCT2 marked as unsaved.
    ASSERT_EQ(rig.dialogs.shown().size(), 2u) << "no box after the dialog";
    EXPECT_EQ(rig.dialogs.shown()[1].kind, ShownDialog::Kind::Save);
    EXPECT_EQ(rig.wavFilesInDir(), filesBefore);
    EXPECT_FALSE(rig.on("Command13"));
    EXPECT_FALSE(rig.on("Command15"));
    EXPECT_TRUE(rig.nct2().holdsUnsavedSound());
    const std::vector<int> recording = heldSamples(rig.nct2());
    ASSERT_FALSE(recording.empty());

    // Finish is pressed again without a new Start, so it has to save the recording still held. The
    // suffix is matched without regard to case: the file is second.WAV and not second.WAV.wav.
    rig.dialogs.answerFile(rig.dir.filePath(QStringLiteral("second.WAV")));
    rig.saver().Cmdfinish_Click();
    EXPECT_EQ(fileSamples(rig.dir.filePath(QStringLiteral("second.WAV"))), recording)
        << "a name ending in .WAV keeps it";
    EXPECT_TRUE(rig.on("Command13"));
}

// Each refusal: its box, no file written, the saved song's buttons as they were.
TEST(SongSaver, RefusalsSayWhyAndWriteNothing)
{
    // Each case acts on a rig of its own and lists the boxes it expects in order. A listed text
    // need only be the beginning of the shown one, because some boxes go on with a path that
    // differs from run to run.
    struct Case {
        const char* name;
        int inputError;
        std::function<void(SaveRig&)> act;
        QStringList boxes;  // the boxes' texts, the save dialog as "[save]"
    };
    const std::vector<Case> cases{
        {"recording cannot start",
         kErrInputFailed,
         [](SaveRig& r) {
             const QString before = r.status();
             r.saver().Cmdstr_Click();
             EXPECT_FALSE(r.nct2().isRecording());
             EXPECT_EQ(r.status(), before) << "the status line is put back";
             // Finish after a failed Start has no samples to save, so it adds the third box, the
             // same one as when Start was not pressed at all.
             r.saver().Cmdfinish_Click();
         },
         {kFinishBox, QStringLiteral("The song cannot be saved: recording could not start.\r"),
          kNothingBox}},
        {"nothing recorded", 0, [](SaveRig& r) { r.saver().Cmdfinish_Click(); }, {kNothingBox}},
        {"over the take file",
         0,
         [](SaveRig& r) {
             r.saver().Cmdstr_Click();
             runFor(300);
             QString take = r.window->transport().takePath;
             // With the suffix gone the answer no longer equals the take's path. The refusal
             // therefore has to compare the name after ".wav" has been added, or the take would be
             // overwritten by the song made from it.
             take.chop(4);  // the name without ".wav": the dialog's answer gets it back
             r.dialogs.answerFile(take);
             r.saver().Cmdfinish_Click();
         },
         {kFinishBox, QStringLiteral("[save]"), QStringLiteral("The song cannot be saved as ")}},
        {"into a folder that does not exist",
         0,
         [](SaveRig& r) { r.save(300, QStringLiteral("no such folder/song")); },
         {kFinishBox, QStringLiteral("[save]"), QStringLiteral("The song could not be saved as ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRig rig(c.inputError, c.inputError == 0);
        // The take's bytes and the list of wave files are read before the act, so the checks below
        // catch both a take written over and a file left behind by a refused save.
        const QByteArray take = readBytes(rig.window->transport().takePath);
        const QStringList filesBefore = rig.wavFilesInDir();
        c.act(rig);
        const auto& shown = rig.dialogs.shown();
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.boxes.size()));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // The save dialog is told by its kind and stands in the list as "[save]", because it
            // has no message text to compare.
            if (shown[i].kind == ShownDialog::Kind::Save) {
                EXPECT_EQ(c.boxes[int(i)], QStringLiteral("[save]"));
                continue;
            }
            EXPECT_TRUE(shown[i].text.startsWith(c.boxes[int(i)])) << shown[i].text.toStdString();
        }
        EXPECT_EQ(rig.wavFilesInDir(), filesBefore);
        EXPECT_EQ(readBytes(rig.window->transport().takePath), take);
        EXPECT_FALSE(rig.on("Command13"));
        EXPECT_FALSE(rig.on("Command15"));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST(SongSaver, AFailedWriteKeepsTheRecordingForAnotherName)
{
    SaveRig rig;
    // The folder "missing" does not exist, so the write fails after a name was given. The samples
    // are copied here to show that the second Finish writes the same ones.
    rig.save(400, QStringLiteral("missing/song"));
    const std::vector<int> recording = heldSamples(rig.nct2());
    ASSERT_FALSE(recording.empty());
    EXPECT_TRUE(rig.nct2().holdsUnsavedSound());
    EXPECT_EQ(rig.status(), QStringLiteral("The song was not saved."));
    rig.dialogs.answerFile(rig.dir.filePath(QStringLiteral("song")));
    // No new Start comes before this. The held recording goes out under the second name, and only
    // this successful write clears its unsaved mark.
    rig.saver().Cmdfinish_Click();
    EXPECT_EQ(fileSamples(rig.dir.filePath(QStringLiteral("song.wav"))), recording);
    EXPECT_FALSE(rig.nct2().holdsUnsavedSound());
    EXPECT_TRUE(rig.on("Command13"));
}

TEST(SongSaver, TheSavedSongsLampsLightAndGoOutAfterASecond)
{
    SaveRig rig;
    auto* shape2 = rig.control<Lamp>("Shape2");
    auto* shape3 = rig.control<Lamp>("Shape3");
    // No song has been saved yet, and the lamp lights all the same. Shape2 goes with Timer5 and
    // Shape3 with Timer6, each on for 1000 ms.
    rig.saver().BSS16_Click();
    EXPECT_TRUE(shape2->isLit());
    EXPECT_TRUE(rig.saver().Timer5().isActive());
    EXPECT_TRUE(rig.saver().Timer5().isSingleShot());
    EXPECT_EQ(rig.saver().Timer5().interval(), 1000);
    rig.saver().BSS17_Click();
    EXPECT_TRUE(shape3->isLit());
    EXPECT_EQ(rig.saver().Timer6().interval(), 1000);
    // Waiting runs the event loop, without which the timers could not fire. The 2500 ms are an
    // upper bound; the wait ends as soon as both lamps are out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shape2->isLit() && !shape3->isLit(); }, 2500));
}

// Louder and softer write the saved song back to the file of the last save; before any save they
// change only what NCT2 holds.
TEST(SongSaver, LouderAndSofterRewriteTheLastSavedSong)
{
    SaveRig rig;
    // Before a save: nothing is written, the sound is changed and marked unsaved.
    rig.saver().Cmdstr_Click();
    runFor(300);
    // The recording is stopped on NCT2 itself and not with Finish, so there are samples to change
    // but no file of a last save to write them to.
    rig.nct2().Stop();
    const QStringList filesBefore = rig.wavFilesInDir();
    const std::vector<int> recorded = heldSamples(rig.nct2());
    rig.transport().StopPlayback();
    rig.dialogs.clear();
    rig.saver().BSS18_Click();
    EXPECT_EQ(rig.wavFilesInDir(), filesBefore);
    EXPECT_TRUE(rig.nct2().holdsUnsavedSound());
    ASSERT_EQ(rig.dialogs.shown().size(), 1u);
    EXPECT_EQ(rig.dialogs.shown()[0].text, QStringLiteral("Mix level Amplifyed . "));
    EXPECT_EQ(rig.dialogs.shown()[0].title, QStringLiteral(" Tunelarke "));

    SaveRig saved;
    saved.save(600, QStringLiteral("song"));
    const QString path = saved.dir.filePath(QStringLiteral("song.wav"));
    const std::vector<int> before = fileSamples(path);
    ASSERT_FALSE(before.empty());
    saved.dialogs.clear();
    saved.saver().BSS18_Click();
    // One step of difference is allowed per sample for rounding. The two factors do not cancel: a
    // sample of 1000 becomes 1750 when made louder and about 788 when made softer again, since
    // 1.75 x 0.45 is 0.7875.
    const std::vector<int> louder = scaledPcm16(before, 1.75);
    EXPECT_LE(largestDifference(fileSamples(path), louder), 1);
    saved.saver().BSS19_Click();
    EXPECT_LE(largestDifference(fileSamples(path), scaledPcm16(louder, 0.45)), 1);
    QStringList texts;
    for (const ShownDialog& d : saved.dialogs.shown())
        texts << d.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Mix level Amplifyed . "),
                                  QStringLiteral("Mix level decreased.")}));
    // After a save, each change is written straight to the file, so nothing is left unsaved,
    // unlike in the first half of the test.
    EXPECT_FALSE(saved.nct2().holdsUnsavedSound());
    for (const char* on : {"Command11", "Cmdamp", "Command3", "command9"})
        EXPECT_TRUE(saved.on(on)) << on;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(SongSaver, WhileTheSongIsRecordedTheSavedSongsCommandsOnlySaySo)
{
    SaveRig rig;
    rig.save(400, QStringLiteral("first"));
    const QByteArray first = readBytes(rig.dir.filePath(QStringLiteral("first.wav")));
    rig.saver().Cmdstr_Click();
    runFor(200);
    rig.dialogs.clear();
    for (auto command : {&SongSaver::BSS16_Click, &SongSaver::Command13_Click,
                         &SongSaver::BSS18_Click, &SongSaver::BSS19_Click}) {
        // The line is emptied before each command, so the busy text found afterwards was written
        // by that command and is not left from the one before.
        rig.window->status().setText(QString());
        (rig.saver().*command)();
        EXPECT_EQ(rig.status(), kBusyStatus);
        EXPECT_TRUE(rig.nct2().isRecording());
    }
    EXPECT_FALSE(rig.control<Lamp>("Shape2")->isLit());
    EXPECT_TRUE(rig.dialogs.shown().empty());
    EXPECT_EQ(readBytes(rig.dir.filePath(QStringLiteral("first.wav"))), first);
    // The four commands leave the recording running, so the song and the recording are both ended
    // here before the rig goes.
    rig.transport().StopPlayback();
    rig.nct2().Stop();
}

TEST(SongSaver, TheRecordingStopsAtItsLimitKeepsWhatItHasAndSaysToFinish)
{
    SaveRig rig;
    // 11025 frames are a quarter of a second at 44100 Hz, so the limit is reached long before the
    // 3000 ms wait runs out. With two channels the file then holds 22050 samples.
    rig.nct2().setRecordLimitFrames(11025);
    rig.saver().Cmdstr_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.nct2().isRecording(); }, 3000));
    EXPECT_TRUE(rig.status().contains(QStringLiteral("Finish")));
    rig.dialogs.answerFile(rig.dir.filePath(QStringLiteral("short")));
    rig.saver().Cmdfinish_Click();
    EXPECT_EQ(fileSamples(rig.dir.filePath(QStringLiteral("short.wav"))).size(), 2u * 11025);
}

TEST(SongSaver, TheHelpButtonOpensTheSaveHelpAndOkClosesIt)
{
    SaveRig rig(0, false);
    rig.window->show();
    rig.control<QPushButton>("CmdSaveHelp")->click();
    auto* help = rig.window->findChild<frmhlp*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->findChild<QLabel*>(QStringLiteral("heading"))->text(),
              QStringLiteral("Save  your song. "));
    EXPECT_TRUE(frmhlp::steps().contains(QStringLiteral("\"Tunelarke output\"")));
    auto* ok = help->findChild<QPushButton*>(QStringLiteral("Ok"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("Ok"));
    ok->click();
    // The window is still asked after the click, so Ok has to hide it and not destroy it on the
    // spot.
    EXPECT_FALSE(help->isVisible());
    EXPECT_EQ(rig.control<QPushButton>("Cmdstr")->text(), QStringLiteral("Start"));
    EXPECT_EQ(rig.control<QPushButton>("Cmdfinish")->text(), QStringLiteral("Finish"));
}

TEST(SongSaver, AskSavePathOfKindZeroAnswersEmptyWithoutADialog)
{
    SaveRig rig(0, false);
    // No answer is queued for a dialog. Kind 0 returns the empty name before one would be opened.
    EXPECT_EQ(rig.saver().AskSavePath(QStringLiteral("save as"), 0), QString());
    EXPECT_TRUE(rig.dialogs.shown().empty());
}
