// The take transport on the null backend: its timers, its failures and boxes, the music switch,
// restarts inside a karaoke song's play wait, broken songs and awkward names. What is heard, and
// the voice against the music, is checked on the test sound server.
#include "app/TakeTransport.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/SoundBuffer.h"
#include "engine/fx/Compressor.h"
#include "engine/midi/Performance.h"
#include "engine/midi/Sequencer.h"
#include "engine/modDirectShow.h"
#include "karaoke/Karaoke.h"
#include "music/SongPlayer.h"
#include "support/TakeFile.h"
#include "support/TestData.h"
#include "support/TestSources.h"
#include "support/TransportRig.h"
#include "voice/EffectSettings.h"
#include "voice/SongSaver.h"
#include "voice/TakePlayer.h"
#include "voice/VoiceRecorder.h"
#include "widgets/DynaSlider.h"
#include "widgets/NCTWavPlayer.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// A real-time null engine whose microphone hears `voice` (silence when empty), or fails.
std::unique_ptr<AudioEngine> nullEngine(std::vector<float> voice = {}, int inputError = 0)
{
    // The defaults give a silent microphone. A non-empty `voice` replaces that silence, and an
    // `inputError` other than 0 makes opening the input fail with that code.
    NullBackendOptions options;
    options.captureSignal = std::move(voice);
    // Repeats the captured sound from its start when a recording outlasts it, so a long take does
    // not end in silence just because the test sound is short.
    options.loopCapture = true;
    options.inputError = inputError;
    return createNullEngine(options);
}

// The one voice shared by the tests that need something to hear. The reference stays valid for the
// whole run because the vector is static, and `nullEngine` takes its own copy by value.
const std::vector<float>& voice()
{
    static const std::vector<float> v = voiceNoise(0.3, 2.0, 3);
    return v;
}

// Loads a marker song of `kind`, records `ms` of voice over it and stops recording, which plays
// the take with its music.
void recordATake(TransportRig& rig, SongKind kind, int ms = 1200)
{
    // The song has to be loaded first: `RecordTake` with no song opens the file dialog instead of
    // recording.
    rig.load(writeMarkerSong(QDir(rig.dir.path()), kind));
    rig.transport().RecordTake();
    // Lets real time and the event loop pass while the microphone is heard. The take is about as
    // long as this wait, so a very small `ms` gives a take that the take player refuses.
    runFor(ms);
    // This does not leave the transport idle: the take and its music are playing when the helper
    // returns. Callers that need quiet call `StopPlayback` themselves.
    rig.transport().EndTake();
}

// A take recorded over a WAV song and stopped: the song, the take file and the bytes it holds.
struct KeptTake {
    QString song, take;
    QByteArray bytes;
};
KeptTake recordAndStop(TransportRig& rig)
{
    recordATake(rig, SongKind::Wav, 1500);
    rig.transport().StopPlayback();
    const QString take = rig.window->transport().takePath;
    return {rig.window->transport().songPath, take, readBytes(take)};
}

// Flattens the boxes into one list of strings, so a test can compare their number, order and
// wording at once. A message becomes "title: text" and a file dialog becomes "[open]", whatever it
// asked for.
QStringList texts(const std::vector<ShownDialog>& shown)
{
    QStringList out;
    for (const ShownDialog& d : shown)
        out << (d.kind == ShownDialog::Kind::Message ? d.title + QStringLiteral(": ") + d.text
                                                     : QStringLiteral("[open]"));
    return out;
}

}  // namespace

TEST(TakeTransport, Timer1ShowsTheSecondsFromZeroAndTheStripGrowsUpToItsTrack)
{
    TransportRig rig(nullEngine());
    rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::None));
    rig.transport().RecordTake();
    // The timer is running, but its first tick has not come yet. The strip therefore still has its
    // starting width of 0.2, which rounds to a widget width of 0, and the label still shows the
    // text instead of a number.
    EXPECT_TRUE(rig.transport().Timer1().isActive());
    EXPECT_EQ(rig.transport().Timer1().interval(), 1000);
    EXPECT_DOUBLE_EQ(rig.transport().ledWidth(), 0.2);
    EXPECT_EQ(rig.control<QWidget>("led")->width(), 0);
    EXPECT_EQ(rig.label5(), QStringLiteral("Recording.."));
    // The ticks are called by hand, so fifty seconds of recording are checked without waiting for
    // them. The event loop does not run in between, so the real timer cannot slip in a tick of its
    // own and upset the count.
    for (int tick = 0; tick < 50; ++tick) {
        rig.transport().Timer1_Timer();
        // The first tick shows 0, not 1, so the number shown is the count of ticks before this
        // one.
        const QString seconds = QString::number(tick);
        ASSERT_EQ(rig.label5(), seconds);
        ASSERT_EQ(rig.control<QLabel>("lbltime")->text(), seconds);
        // The strip grows by 9.38 a tick and stops at 394. Tick 1 gives 9.38, drawn 9 pixels wide;
        // tick 42 gives 393.96, still under the limit; tick 43 would give 403.34 and is held at
        // 394, as are the ticks after it.
        const double width = std::min(tick * 9.38, 394.0);
        ASSERT_DOUBLE_EQ(rig.transport().ledWidth(), width) << tick;
        ASSERT_EQ(rig.control<QWidget>("led")->width(), std::lround(width));
    }
    rig.transport().EndTake();
    EXPECT_FALSE(rig.transport().Timer1().isActive());
}

TEST(TakeTransport, TheOpenDialogIsAskedForMusicFilesInTheProgramFolder)
{
    TransportRig rig(nullEngine());
    // No file was queued for the dialog, so it counts as cancelled, and the request it was opened
    // with stays in the list of shown dialogs for the checks below.
    rig.transport().RecordTake();  // no song yet: the load runs
    EXPECT_EQ(rig.status(), QStringLiteral("You didnt select any song ."));
    // An assertion that ends the test, because the lines below index the first entry.
    ASSERT_EQ(rig.dialogs.shown().size(), 1u);
    const FileDialogRequest& r = rig.dialogs.shown()[0].request;
    EXPECT_EQ(rig.dialogs.shown()[0].kind, ShownDialog::Kind::Open);
    EXPECT_EQ(r.flags, 4100u);
    EXPECT_EQ(r.initialFolder, AppPaths::programFolder());
    EXPECT_EQ(r.fileName, QString());
    EXPECT_EQ(r.filter, QStringLiteral("Music Files (*.mid;*.wav;*.mp3;*.kar;*.rmi)|"
                                       "*.mid;*.wav;*.mp3;*.kar;*.rmi"));
}

// Each failure with the boxes it shows, in order, and the transport after it.
TEST(TakeTransport, FailuresShowTheirBoxesInOrderAndLeaveTheTransportUsable)
{
    const QString tooShort = QStringLiteral("Couldn't load: This file isn't long enough to "
                                            "control effects.  Please choose a longer audio file.");
    const QString noTake = QStringLiteral("No: You must select a song first. ");
    // One failure: `act` brings it about on a fresh rig, `boxes` is what must have been shown by
    // then in the form `texts` gives, and `after` checks what is left of the transport. `after`
    // runs once the boxes have been compared, so it may press further buttons without changing
    // that comparison.
    struct Case {
        const char* name;
        std::function<void(TransportRig&)> act;
        QStringList boxes;
        std::function<void(TransportRig&)> after;
    };
    const std::vector<Case> cases{
        {"record with no song",
         [](TransportRig& r) { r.transport().RecordTake(); },
         {QStringLiteral("[open]")},
         [](TransportRig& r) {
             EXPECT_EQ(r.window->transport().songPath, QString());
             EXPECT_FALSE(r.on("command8"));
         }},
        {"stop recording with no song, Yes",
         [](TransportRig& r) {
             // The answer is queued before the command, since the box is asked and answered inside
             // `EndTake`, before it returns.
             r.dialogs.answerMessage(MsgAnswer::Yes);
             r.transport().EndTake();
         },
         {QStringLiteral("Tunelarke: Do you want to load a song now?"), QStringLiteral("[open]")},
         [](TransportRig& r) {
             EXPECT_EQ(r.dialogs.shown()[0].buttons, MsgButtons::YesNo);
             EXPECT_EQ(r.label5(), QStringLiteral("Recording stoped."));
         }},
        {"stop recording with no song, No",
         [](TransportRig& r) {
             r.dialogs.answerMessage(MsgAnswer::No);
             r.transport().EndTake();
         },
         {QStringLiteral("Tunelarke: Do you want to load a song now?")},
         [](TransportRig& r) {
             EXPECT_EQ(r.status(), QStringLiteral("First you have to select a song and sing."));
         }},
        {"play with no take buffer",
         [](TransportRig& r) {
             // Drops any take the player holds, so `PlayTake` finds nothing to play whatever an
             // earlier run left in the take file.
             r.window->takePlayer().releaseTakeBuffer();
             r.transport().PlayTake();
         },
         {noTake},
         [](TransportRig& r) {
             EXPECT_EQ(r.dialogs.shown()[0].icon, MsgIcon::Information);
             EXPECT_EQ(r.status(), QStringLiteral("The take could not be loaded."));
             EXPECT_EQ(r.label5(), QString());
             // With no lamp lit and the play timer stopped, nothing on the window claims that a
             // take is playing.
             EXPECT_EQ(r.litLamp(), "");
             EXPECT_FALSE(r.transport().Tmrtimer().isActive());
             // The play tick and a nudge with no take do nothing.
             r.control<QLabel>("lbltime")->setText(QStringLiteral("x"));
             // Called directly because the timer is stopped. The "x" put in the label beforehand
             // would be overwritten if the tick went on to show a time.
             r.transport().Tmrtimer_Timer();
             EXPECT_EQ(r.control<QLabel>("lbltime")->text(), QStringLiteral("x"));
         }},
        {"a take too short for effects",
         [](TransportRig& r) {
             r.load(writeMarkerSong(QDir(r.dir.path()), SongKind::Wav));
             r.transport().RecordTake();
             // Forty milliseconds give a take file that exists but is too short to carry effects.
             // `EndTake` then shows two boxes: the take player refuses the file, and the play that
             // follows finds no take.
             runFor(40);
             r.transport().EndTake();
         },
         {QStringLiteral("[open]"), tooShort, noTake},
         [](TransportRig& r) {
             EXPECT_EQ(r.window->takePlayer().takeBuffer(), nullptr);
             EXPECT_EQ(r.status(), QStringLiteral("The take could not be loaded."));
         }},
        {"a song of no kind: no take at all",
         [](TransportRig& r) {
             // This song loads without a complaint, so the one box up to here is the dialog. The
             // refusal comes later, when `EndTake` tries to load a take that was not recorded.
             r.load(writeMarkerSong(QDir(r.dir.path()), SongKind::None));
             r.transport().RecordTake();
             r.transport().EndTake();
         },
         {QStringLiteral("[open]"), QStringLiteral("Couldn't load: Couldn't load this file"),
          noTake},
         [](TransportRig& r) {
             EXPECT_EQ(r.window->takePlayer().takeBuffer(), nullptr);
             EXPECT_FALSE(r.window->recorder().isCapturing());
             // Stopping after the failed play must bring the window back to its ordinary state,
             // with play-side and record-side buttons usable again.
             r.transport().StopPlayback();
             EXPECT_EQ(r.status(), QStringLiteral("Stoped ! "));
             EXPECT_TRUE(r.on("command6"));
             EXPECT_TRUE(r.on("command7"));
         }},
    };
    // A new rig for each case keeps the list of boxes, the queued answers and the window's state
    // from leaking into the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransportRig rig(nullEngine());
        c.act(rig);
        EXPECT_EQ(texts(rig.dialogs.shown()), c.boxes);
        c.after(rig);
        // Checked after every case, because a failure that leaves a command early could skip the
        // step that takes the wait pointer off again.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the normal pointer";
    }
}

// A cancelled song dialog changes nothing: the song stays loaded with its controls as they were,
// the take and its file are kept, and Rec records over the same song.
TEST(TakeTransport, ACancelledDialogLeavesTheSongItsControlsAndTheTakeAsTheyWere)
{
    TransportRig rig(nullEngine(voice()));
    const auto [song, take, before] = recordAndStop(rig);
    ASSERT_GT(before.size(), 44 + 44100);
    const char* const controls[] = {"command6",  "command7", "command8", "command9", "command10",
                                    "Command11", "Cmdamp",   "Command3", "norm"};
    std::vector<bool> wasOn;
    for (const char* c : controls)
        wasOn.push_back(rig.on(c));

    rig.dialogs.clear();
    rig.transport().LoadSong();  // cancelled
    EXPECT_EQ(readBytes(take), before);
    EXPECT_EQ(rig.window->transport().songPath, song);
    for (std::size_t i = 0; i < std::size(controls); ++i)
        EXPECT_EQ(rig.on(controls[i]), wasOn[i]) << controls[i];
    EXPECT_NE(rig.window->takePlayer().takeBuffer(), nullptr) << "the take is still loaded";

    rig.transport().RecordTake();
    EXPECT_EQ(texts(rig.dialogs.shown()), QStringList{QStringLiteral("[open]")});
    EXPECT_TRUE(rig.window->recorder().isCapturing());
    rig.transport().EndTake();
    rig.transport().StopPlayback();
}

// The take file is never a song, however its path is spelt or linked: the dialog is asked to hide
// it, and choosing it all the same is refused with a box before anything is stopped or deleted.
// A pipe, a folder or a file that is gone is refused the same way, and nothing waits on the pipe.
TEST(TakeTransport, TheTakeFileAPipeOrAFolderChosenAsASongAreRefusedAndTheTakeIsKept)
{
    TransportRig rig(nullEngine(voice()));
    const auto [song, take, before] = recordAndStop(rig);
    ASSERT_GT(before.size(), 44 + 44100);

    const QDir dir(rig.dir.path());
    const QString link = dir.filePath(QStringLiteral("link-to-take.wav"));
    ASSERT_TRUE(QFile::link(take, link));
    const QString hardLink = dir.filePath(QStringLiteral("hard-take.wav"));
    ASSERT_EQ(::link(QFile::encodeName(take).constData(), QFile::encodeName(hardLink).constData()),
              0);
    const QString fifo = dir.filePath(QStringLiteral("pipe.kar"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.mid"));
    ASSERT_TRUE(dir.mkdir(QStringLiteral("folder.mid")));
    const QString takeFolder = QFileInfo(take).absolutePath();
    const struct {
        QString chosen;
        QString says;
    } cases[] = {
        {take, QStringLiteral("is the file of your recorded voice, not a song")},
        {takeFolder + QStringLiteral("/./") + QFileInfo(take).fileName(),
         QStringLiteral("is the file of your recorded voice, not a song")},
        {link, QStringLiteral("is the file of your recorded voice, not a song")},
        {hardLink, QStringLiteral("is the file of your recorded voice, not a song")},
        {fifo, QStringLiteral("\"pipe.kar\": it is a pipe, not a file.")},
        {folder, QStringLiteral("\"folder.mid\": it is a folder, not a file.")},
        {dir.filePath(QStringLiteral("gone.wav")),
         QStringLiteral("\"gone.wav\": it does not exist.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        rig.dialogs.clear();
        rig.load(c.chosen);
        ASSERT_EQ(rig.dialogs.shown().size(), 2u);
        EXPECT_TRUE(rig.dialogs.shown()[0].request.hiddenFiles.contains(take));
        EXPECT_TRUE(rig.dialogs.shown()[1].text.contains(c.says))
            << rig.dialogs.shown()[1].text.toStdString();
        EXPECT_EQ(readBytes(take), before);
        EXPECT_EQ(rig.window->transport().songPath, song);
        EXPECT_TRUE(rig.on("command9")) << "the take can still be played";
    }
}

// No microphone, no sound server at all, or a take file that cannot be written: the recorder says
// why, and the music plays and the seconds count all the same; stop recording stops the music.
TEST(TakeTransport, ARecorderThatCannotStartLeavesTheMusicPlayingAndTheSecondsCounting)
{
    enum class Fault { NoMicrophone, NoSoundServer, TakeFileUnwritable };
    for (const Fault fault :
         {Fault::NoMicrophone, Fault::NoSoundServer, Fault::TakeFileUnwritable}) {
        SCOPED_TRACE(int(fault));
        TransportRig rig(nullEngine(voice(), fault == Fault::NoMicrophone ? kErrNoInput : 0));
        // The silent stand-in the program starts with when no sound server answers: its input
        // would give silence, so nothing is recorded and the singer is told.
        if (fault == Fault::NoSoundServer)
            rig.engine->setStartError({kErrNoServer, QStringLiteral("Connection refused")});
        rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::Mid));
        if (fault == Fault::TakeFileUnwritable) {
            // A folder where the take file goes: it cannot be created.
            QFile::remove(rig.window->transport().takePath);
            ASSERT_TRUE(QDir().mkpath(rig.window->transport().takePath));
        }
        rig.dialogs.clear();
        rig.transport().RecordTake();
        ASSERT_EQ(rig.dialogs.shown().size(), 1u);  // the recorder says why
        if (fault == Fault::NoSoundServer) {
            EXPECT_TRUE(rig.dialogs.shown()[0].text.contains(
                QStringLiteral("No sound server answered when Tunelarke started, so nothing can "
                               "be recorded.")))
                << rig.dialogs.shown()[0].text.toStdString();
        }
        EXPECT_FALSE(rig.window->recorder().isCapturing());
        EXPECT_TRUE(rig.window->songPlayer().performance()->isPlaying());
        EXPECT_TRUE(rig.transport().Timer1().isActive());
        EXPECT_EQ(rig.status(), QStringLiteral("Recording..."));
        rig.transport().EndTake();
        EXPECT_FALSE(rig.window->songPlayer().performance()->isPlaying());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        QDir(rig.window->transport().takePath).removeRecursively();
        if (fault != Fault::NoSoundServer)
            continue;
        // Saving through an input says the same; through the program's own output it records.
        rig.transport().StopPlayback();
        rig.dialogs.clear();
        rig.window->songSaver().Cmdstr_Click();
        ASSERT_EQ(rig.dialogs.shown().size(), 2u);
        EXPECT_TRUE(rig.dialogs.shown()[1].text.startsWith(
            QStringLiteral("The song cannot be saved: recording could not start.")));
        EXPECT_TRUE(rig.dialogs.shown()[1].text.contains(QStringLiteral("No sound server")));
        EXPECT_FALSE(rig.window->NCT2().isRecording());
        rig.window->recordingInput().setSourceName(AudioEngine::ownOutputName());
        rig.window->songSaver().Cmdstr_Click();
        EXPECT_TRUE(rig.window->NCT2().isRecording());
        rig.window->NCT2().Stop();
        rig.transport().StopPlayback();
    }
}

// Each change of the voice delay plays the take again that many 20 ms after the music, over the
// whole range; a stop while the take waits lets none start.
TEST(TakeTransport, TheVoiceDelayPlacesTheTakeAndAStopWhileItWaitsLetsNoneStart)
{
    TransportRig rig(nullEngine(voice()));
    recordATake(rig, SongKind::Wav);
    rig.transport().StopPlayback();
    auto* delay = rig.control<QScrollBar>("HScroll2");
    const std::int64_t delta = rig.window->transport().takeDelta;
    for (const int steps : {50, 1000, 0}) {
        SCOPED_TRACE(steps);
        if (steps == 0)
            rig.control<QPushButton>("Command22")->click();
        else
            delay->setValue(steps);
        EXPECT_EQ(delay->value(), steps);
        ASSERT_TRUE(rig.window->takePlayer().takeBuffer());
        const std::int64_t offset = delta + steps * 882;
        EXPECT_EQ(rig.transport().takeStartFrame() - rig.transport().musicStartFrame(), offset);
        EXPECT_EQ(std::min(rig.transport().takeStartFrame(), rig.transport().musicStartFrame())
                      - rig.transport().musicStartFrame(),
                  std::min<std::int64_t>(0, offset));
        rig.transport().StopPlayback();
    }
    delay->setValue(50);  // a second's delay, stopped at once
    const std::int64_t wouldStart = rig.transport().takeStartFrame();
    rig.transport().StopPlayback();
    // Once the engine has played well past the frame the take was to start at, it has not.
    ASSERT_TRUE(waitUntil([&] { return rig.engine->engineFrame() > wouldStart + 4410; }, 10000));
    EXPECT_FALSE(rig.window->takePlayer().isTakePlaying());
    EXPECT_EQ(rig.window->takePlayer().takePosition(), 0);
}

TEST(TakeTransport, LoadingASongStopsTheMusicAndTheTakeThatPlay)
{
    TransportRig rig(nullEngine(voice()));
    recordATake(rig, SongKind::Mid);
    ASSERT_TRUE(rig.window->songPlayer().performance()->isPlaying());
    ASSERT_TRUE(rig.transport().Tmrtimer().isActive());
    rig.transport().LoadSong();  // cancelled: nothing changes
    EXPECT_TRUE(rig.window->songPlayer().performance()->isPlaying());
    EXPECT_TRUE(rig.window->takePlayer().isTakePlaying());
    EXPECT_TRUE(rig.on("command10"));
    rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::Wav));
    EXPECT_FALSE(rig.window->songPlayer().performance()->isPlaying());
    EXPECT_FALSE(rig.window->takePlayer().isTakePlaying());
    EXPECT_FALSE(rig.transport().Tmrtimer().isActive());
    EXPECT_FALSE(rig.on("command10"));
}

// With the music switch off each kind starts its recording at its silent level.
TEST(TakeTransport, TheMusicSwitchOffStartsEachKindSilent)
{
    for (SongKind kind : {SongKind::Mid, SongKind::Wav, SongKind::Mp3}) {
        SCOPED_TRACE(kindName(kind));
        TransportRig rig(nullEngine());
        // Switched off before the song is loaded and recorded, because it is the start of the
        // recording that has to pick the silent level.
        rig.control<QCheckBox>("Check1")->setChecked(false);
        rig.load(writeMarkerSong(QDir(rig.dir.path()), kind));
        rig.transport().RecordTake();
        if (kind == SongKind::Mp3) {
            // The MP3 player has its own volume, apart from the performance that plays the MIDI
            // and wave kinds, and its silent level is -4000.
            EXPECT_EQ(rig.window->mp3().volume(), -100 * 40);
        } else {
            // -6000 first, then the playback level's handler sets the switch's -5000.
            EXPECT_EQ(rig.window->songPlayer().performance()->masterVolume(), -5000);
        }
        rig.transport().EndTake();
    }
}

TEST(TakeTransport, TheMusicSwitchOffPlaysAKaraokeSongAtTheSequencersLowestLevel)
{
    TransportRig rig(nullEngine());
    rig.control<QCheckBox>("Check1")->setChecked(false);
    rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::Kar));
    // A value that no level has, so the test fails if the step that reads it does not run.
    int level = -1;
    // Recording over a karaoke song stays inside the song's play wait until it is stopped. The
    // later step therefore has to be scheduled beforehand and runs from within that wait.
    runSteps(
        {{0, [&] { rig.transport().RecordTake(); }}, {300, [&] {
                                                          // Read while the song still plays. The stop on the
                                                          // next line is what ends the wait and lets
                                                          // `runSteps` finish.
                                                          level = rig.window->Cl().GetMusicVolume();
                                                          rig.transport().StopPlayback();
                                                      }}});
    EXPECT_EQ(level, 5000);
}

// Play pressed again and again while a karaoke take plays restarts it in the play wait that runs:
// however often, one wait.
TEST(TakeTransport, RestartsDuringAKaraokePlaybackKeepOnePlayWait)
{
    TransportRig rig(nullEngine(voice()));
    rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::Kar, 6.0));
    Karaoke& cl = rig.window->Cl();
    int deepest = 0;
    int restarts = 0;
    // Each number is the pause in milliseconds after the step before it: record, stop after 1200,
    // fifty restarts 20 apart, and a stop 100 after the last. The whole run takes about 2.3
    // seconds.
    std::vector<std::pair<int, std::function<void()>>> steps{
        {0, [&] { rig.transport().RecordTake(); }},
        {1200, [&] { rig.transport().EndTake(); }},
    };
    for (int i = 0; i < 50; ++i)
        steps.push_back({20, [&] {
                             rig.transport().PlayTake();
                             // Taken right after the restart, when a second wait nested in the
                             // first would show as a depth of 2. The maximum keeps one bad restart
                             // visible among the fifty.
                             deepest = std::max(deepest, cl.playLoopDepth());
                             // Counts the restarts that left the song playing. Without it, a
                             // `PlayTake` that did nothing would also keep the depth at 1.
                             restarts += cl.IsPlaying() ? 1 : 0;
                         }});
    steps.push_back({100, [&] { rig.transport().StopPlayback(); }});
    runSteps(steps);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(restarts, 50);
    // Back to 0 means that the wait itself has returned, and not just that the sound has stopped.
    EXPECT_EQ(cl.playLoopDepth(), 0);
    EXPECT_EQ(rig.status(), QStringLiteral("Stoped ! "));
}

TEST(TakeTransport, ASequencerFailureDuringPlayReachesTheStatusLine)
{
    TransportRig rig(nullEngine());
    rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::Kar));
    // Closed after the load and before the recording, so the song is accepted and the failure
    // comes from starting to play it.
    rig.window->Cl().CloseDevice();
    rig.transport().RecordTake();
    EXPECT_EQ(rig.status(), QStringLiteral("Mci device error - Please restart Tunelarke."));
}

// Record pressed while a karaoke song is still opening (the window repaints meanwhile) does
// nothing: a take then would have no music under it. Once the song is open, record starts the take
// with its song.
TEST(TakeTransport, RecordPressedWhileAKaraokeSongOpensWaitsForTheSong)
{
    TransportRig rig(nullEngine(voice()));
    const QString song = writeMarkerSong(QDir(rig.dir.path()), SongKind::Kar);
    QWidget* record = rig.control<QWidget>("command7");
    const auto pressRecord = [record] {
        const QPointF at = QRectF(record->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, record->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(record, &press);
    };
    bool pressedWhileOpening = false;
    QTimer::singleShot(0, [&] {
        pressedWhileOpening = rig.status() == song;  // the load shows the song's name meanwhile
        pressRecord();
    });
    rig.load(song);
    EXPECT_TRUE(pressedWhileOpening) << "the press came while the song opened";
    EXPECT_FALSE(rig.window->recorder().isCapturing());
    EXPECT_TRUE(record->isEnabled());
    EXPECT_EQ(rig.status(), QStringLiteral(" "));

    bool playing = false;
    QString status;
    runSteps({{0, pressRecord}, {300, [&] {
                                     playing = rig.window->Cl().IsPlaying();
                                     status = rig.status();
                                     rig.transport().EndTake();
                                     rig.transport().StopPlayback();
                                 }}});
    EXPECT_TRUE(playing) << "record started the take with its song";
    EXPECT_EQ(status, QStringLiteral("Recording..."));
}

TEST(TakeTransport, AfterPlayTheCompressorKeepsItsDefaultsUntilItsSliderMoves)
{
    TransportRig rig(nullEngine(voice()));
    recordATake(rig, SongKind::Wav);
    // Reads the compressor's settings from the take buffer as they are at the moment of the call.
    // If the buffer has no compressor, the struct's initial values come back, which equal
    // `defaults`; the last comparison, which needs a changed threshold, is the one that then
    // fails.
    const auto compressor = [&] {
        std::shared_ptr<SoundEffect> e;
        rig.window->takePlayer().takeBuffer()->GetObjectInPath(
            QString::fromLatin1(Compressor::kClass), 0, QString::fromLatin1(Compressor::kInterface),
            &e);
        CompressorParameters p{};
        if (auto c = std::dynamic_pointer_cast<Compressor>(e))
            c->GetAllParameters(&p);
        return p;
    };
    const CompressorParameters defaults{};
    EXPECT_EQ(compressor().threshold, defaults.threshold);
    EXPECT_EQ(compressor().ratio, defaults.ratio);
    rig.control<DynaSlider>("sld5")->setValue(50);
    // The change handler is called with the slider's value, so the new setting reaches the effect
    // even where setting the value does not call it.
    rig.window->effectSettings().sld5_Change(50);
    EXPECT_NE(compressor().threshold, defaults.threshold);
    rig.transport().StopPlayback();
}

// A broken song of each kind: its player's message naming it, then the load ends with play and
// stop off, no recording even with the auto help on, and nothing playing.
TEST(TakeTransport, ABrokenSongOfEachKindIsRefusedWithAMessage)
{
    QTemporaryDir made;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = made.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    };
    QStringList songs{
        write("broken.kar", QByteArray("MThd\0\0\0\6\0", 9)),
        write("not music.mp3", QByteArray(4000, 'x')),
        write("broken.rmi", QByteArray("RIFF\x40\0\0\0RMIDdata\xff\xff\0\0MThd", 24)),
        write("empty.mid", QByteArray()),
        write("gone.wav", QByteArray()),
    };
    QFile::remove(songs.last());  // chosen, then deleted before the load
    if (!testDataDir().isEmpty()) {
        for (const char* file :
             {"midi/jazz-soft/test-not-a-midi-file.mid", "midi/jazz-soft/test-empty-file.mid",
              "midi/nfroidure/MIDIBadHeaderChunk.mid", "midi/nfroidure/MIDIBadHeaderLength.mid",
              "midi/nfroidure/MIDIBadTrackHdr.mid"})
            songs << testDataPath(QString::fromLatin1(file));
    }
    for (const QString& song : songs) {
        SCOPED_TRACE(song.toStdString());
        TransportRig rig(nullEngine(voice()));
        rig.control<QCheckBox>("Chk2")->setChecked(true);
        rig.load(song);
        const auto shown = rig.dialogs.shown();
        ASSERT_EQ(shown.size(), 3u) << texts(shown).join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(shown[0].title, QStringLiteral("Tunelarke auto help"));
        EXPECT_EQ(shown[1].kind, ShownDialog::Kind::Open);
        // The box names the song and says what is wrong with it, in the program's words.
        EXPECT_TRUE(shown[2].text.contains(QFileInfo(song).fileName()))
            << shown[2].text.toStdString();
        EXPECT_FALSE(shown[2].text.contains(QStringLiteral("pipe"))) << shown[2].text.toStdString();
        EXPECT_FALSE(rig.on("command9"));
        EXPECT_FALSE(rig.on("command10"));
        EXPECT_FALSE(rig.window->recorder().isCapturing());
        EXPECT_FALSE(rig.transport().Timer1().isActive());
        EXPECT_FALSE(rig.window->Cl().IsPlaying());
        EXPECT_FALSE(rig.window->mp3().sourceId() != 0);
        const Performance* performance = rig.window->songPlayer().performance();
        EXPECT_FALSE(performance && performance->isPlaying());
        // The transport is still there: a good song loads and records.
        rig.control<QCheckBox>("Chk2")->setChecked(false);
        rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::Wav));
        rig.transport().RecordTake();
        EXPECT_TRUE(rig.window->recorder().isCapturing());
        rig.transport().EndTake();
    }
}

// The malformed WAVs of the real-world files: each is refused with a message or plays; none
// hangs or crashes the window.
TEST(TakeTransport, MalformedWavFilesAreRefusedOrPlayed)
{
    REQUIRE_TESTDATA();
    const QDir folder(testDataPath(QStringLiteral("audio/malformed")));
    for (const QString& name : folder.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        TransportRig rig(nullEngine());
        rig.load(folder.filePath(name));
        const bool refused = rig.dialogs.shown().size() > 1;
        if (refused) {
            EXPECT_EQ(rig.dialogs.shown()[1].icon, MsgIcon::Critical);
            EXPECT_FALSE(rig.on("command9"));
            continue;
        }
        rig.transport().RecordTake();
        EXPECT_TRUE(rig.window->songPlayer().performance()->isPlaying());
        rig.transport().EndTake();
    }
}

// Blanks, letters beyond ASCII and a long path: each kind loads and plays.
TEST(TakeTransport, SongsWithAwkwardNamesLoadAndPlay)
{
    QTemporaryDir base;
    QString folder = base.filePath(QStringLiteral("Mes chansons à chanter"));
    // Each level adds 41 characters, so the eight together add 328 to the path before the song's
    // own name is appended.
    for (int depth = 0; depth < 8; ++depth)
        folder += QStringLiteral("/un dossier assez long numéro %1 — ünïcødé").arg(depth);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (SongKind kind :
         {SongKind::Kar, SongKind::Mid, SongKind::Rmi, SongKind::Wav, SongKind::Mp3}) {
        SCOPED_TRACE(kindName(kind));
        const QString written = writeMarkerSong(QDir(folder), kind);
        // The new name keeps the folder and the suffix of the file that was written and changes
        // what lies between, adding blanks, a degree sign and accents.
        const QString song = QFileInfo(written).absolutePath() + QStringLiteral("/Chanson n° ")
                             + kindName(kind) + QStringLiteral(" été.")
                             + QFileInfo(written).suffix();
        ASSERT_TRUE(QFile::rename(written, song));
        TransportRig rig(nullEngine());
        rig.load(song);
        EXPECT_EQ(rig.dialogs.shown().size(), 1u);  // the dialog alone, no complaint
        EXPECT_EQ(rig.litLamp(), "Picture6");
        // A karaoke song is checked by its lyrics and goes no further: recording over it would
        // stay in the play wait, with no step scheduled here to end it.
        if (kind == SongKind::Kar) {
            EXPECT_TRUE(rig.window->Cl().IsLyric());
            continue;
        }
        rig.transport().RecordTake();
        // An MP3 plays through its own player, where a source id other than 0 means that it has a
        // source. The other kinds left here play through the performance.
        if (kind == SongKind::Mp3)
            EXPECT_NE(rig.window->mp3().sourceId(), 0);
        else
            EXPECT_TRUE(rig.window->songPlayer().performance()->isPlaying());
        rig.transport().EndTake();
    }
}
