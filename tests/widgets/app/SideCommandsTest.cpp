// The side commands on the main window with the null backend and a recording shell: highlight
// faces, the switches and the music switch's volumes for every song kind, the web pages and help
// files, the language window, the volume-control programs, the reverb dialogs, reverse and exit,
// and dragging the window by its background.
#include "app/SideCommands.h"
#include "app/HelpWindow.h"
#include "app/Shutdown.h"
#include "app/frmeng.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/midi/Performance.h"
#include "engine/modDirectShow.h"
#include "karaoke/Karaoke.h"
#include "music/SongPlayer.h"
#include "platform/Shell.h"
#include "support/TransportRig.h"
#include "voice/EffectDialogs.h"
#include "voice/TakePlayer.h"
#include "widgets/ClickLabel.h"
#include "widgets/DynaSlider.h"
#include "widgets/Look.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cmath>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// The shell is made before the window that uses it.
struct HasShell {
    RecordingShell shell;
};

// C++ builds base classes in the order they are listed and destroys them in reverse. HasShell
// comes first so that &shell points at a finished object while TransportRig builds the window, and
// so that the shell is still there when the window goes. As an ordinary member of SideRig it would
// be made after TransportRig and destroyed before it.
struct SideRig : HasShell, TransportRig {
    SideRig() : TransportRig(singingNullEngine(), &shell) {}
    SideCommands& side() { return window->sideCommands(); }
    // Sends a press with no release, in the control's own coordinates. The tests read the result
    // straight after this returns, so the side buttons must do their work on the press; a button
    // that waited for the click would fail them. When the command opens a blocking window, the
    // call returns only after that window closes, which is what whileModal is for.
    void press(const char* name)
    {
        QTest::mousePress(control<QWidget>(name), Qt::LeftButton, {}, QPoint(5, 5));
    }
};

// Runs `inside` once the next modal window is up (from the event loop), then runs `open`, which
// shows it and returns when it closes.
void whileModal(const std::function<void(QWidget*)>& inside, const std::function<void()>& open)
{
    // Set before inside runs and tested on each tick: the modal window can still be the active one
    // on the next tick, or while inside turns the event loop itself, and inside must act on it
    // once only.
    bool ran = false;
    // open() blocks in the modal window's own event loop, so a timer that fires from that loop is
    // the way in. It follows that inside has to close the window, for open() returns only then.
    // When a command shows no modal window, open() returns, ran is still false and the check at
    // the end fails.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && !ran) {
            ran = true;
            inside(modal);
        }
    });
    poll.start();
    open();
    EXPECT_TRUE(ran) << "no modal window came up";
}

QString helpFile(const char* name)
{
    return QDir(SideCommands::helpFolder()).filePath(QString::fromLatin1(name));
}

}  // namespace

TEST(SideCommands, TheFirstMoveOverAHighlightButtonSwapsItsUpFaceForGood)
{
    SideRig rig;
    // Five of these have a highlight face and three (BSS2, BSS3, BSS8) do not. The three are in
    // the list to show that a move leaves a plain button's face as it was.
    for (const char* name : {"BSS4", "BSS5", "BSS6", "BSS11", "BSS14", "BSS2", "BSS3", "BSS8"}) {
        SCOPED_TRACE(name);
        auto* button = rig.control<ShapedButton>(name);
        const QImage up = button->UpFace().toImage();
        const QImage disabled = button->DisabledFace().toImage();
        // If the two faces were alike, the checks below could not tell a swap from no swap.
        ASSERT_NE(up, disabled);
        emit button->MouseMoved(QPoint(3, 3));
        const bool highlight =
            QStringList{QStringLiteral("BSS4"), QStringLiteral("BSS5"), QStringLiteral("BSS6"),
                        QStringLiteral("BSS11"), QStringLiteral("BSS14")}
                .contains(QString::fromLatin1(name));
        EXPECT_EQ(button->UpFace().toImage(), highlight ? disabled : up);
        // For good: later moves change nothing.
        emit button->MouseMoved(QPoint(4, 4));
        // A handler that exchanged the two faces on each move would pass the first check and put
        // the old face back here.
        EXPECT_EQ(button->UpFace().toImage(), highlight ? disabled : up);
    }
}

TEST(SideCommands, TheSwitchButtonsFlipTheirBoxesAndLightTheirLamps)
{
    SideRig rig;
    auto* chk2 = rig.control<QCheckBox>("Chk2");
    auto* check1 = rig.control<QCheckBox>("Check1");
    chk2->setChecked(true);
    auto* shape12 = rig.control<Lamp>("Shape12");
    auto* shape11 = rig.control<Lamp>("Shape11");
    EXPECT_EQ(shape12->color(), QColor(128, 255, 255));
    EXPECT_EQ(shape11->color(), QColor(128, 255, 255));
    struct Case {
        const char* button;
        QCheckBox* box;
        Lamp* lamp;
    };
    // Two presses go round once: on, then off with dark green, then on with bright green. The lamp
    // ends on bright green and not on the start-up colour (128, 255, 255) it had before.
    for (const Case& c : {Case{"BSS5", chk2, shape12}, Case{"BSS6", check1, shape11}}) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(c.box->isChecked());
        rig.press(c.button);
        EXPECT_FALSE(c.box->isChecked());
        EXPECT_EQ(c.lamp->color(), QColor(0, 128, 0));
        rig.press(c.button);
        EXPECT_TRUE(c.box->isChecked());
        EXPECT_EQ(c.lamp->color(), QColor(0, 255, 0));
    }
}

// What the music switch sends to the players, for each kind of song, off and on again.
TEST(SideCommands, TheMusicSwitchSetsThePlayersVolumesByTheSongsKind)
{
    for (SongKind kind : {SongKind::Kar, SongKind::Mid, SongKind::Wav, SongKind::Rmi, SongKind::Mp3,
                          SongKind::None}) {
        SCOPED_TRACE(kindName(kind));
        // Each kind gets a window of its own, since the volumes one kind leaves behind would
        // become the starting values of the next.
        SideRig rig;
        rig.load(writeMarkerSong(QDir(rig.dir.path()), kind));
        auto* check1 = rig.control<QCheckBox>("Check1");
        Performance* performance = rig.window->songPlayer().performance();
        ASSERT_NE(performance, nullptr);
        modDirectShow& mp3 = rig.window->mp3();
        // The MP3 volume slider somewhere in its range, so that "on" shows where it comes back.
        rig.control<QScrollBar>("ScrlVolume")->setValue(-30);
        mp3.SetPlayBackVolume(-30);
        const int masterBefore = performance->masterVolume();
        const int karBefore = rig.window->Cl().GetMusicVolume();
        const int mp3Before = mp3.volume();
        // Wav and Rmi count here as well as Kar and Mid: for all four the switch sets both the
        // performance's volume and the karaoke player's, whichever of the two plays the song.
        const bool midiKind = kind != SongKind::Mp3 && kind != SongKind::None;

        check1->setChecked(false);
        EXPECT_EQ(performance->masterVolume(), midiKind ? -5000 : masterBefore);
        // 5000 is also the lower end of the clamp used further down, so off is the same as the
        // lowest level the slider can give.
        EXPECT_EQ(rig.window->Cl().GetMusicVolume(), midiKind ? 5000 : karBefore);
        // The MP3 player's volume is the slider's value times 40. Off is -100, which gives -4000;
        // the -30 set above comes back as -1200.
        EXPECT_EQ(mp3.volume(), kind == SongKind::Mp3 ? -100 * 40 : mp3Before);

        check1->setChecked(true);
        const auto* sldmid = rig.control<DynaSlider>("sldmid");
        const auto* dyna1 = rig.control<DynaSlider>("DynaSlider1");
        if (midiKind) {
            // The slider runs the other way from the volume. At its greatest value the result is 0
            // - 4000 = -4000, still 1000 above the off level of -5000; at value 0 it is maxvalue -
            // 4000.
            EXPECT_EQ(performance->masterVolume(), sldmid->maxvalue() - sldmid->value() - 4000);
            // The slider is scaled by 2.7 and held to 5000..65535. A value of 10000 gives 27000;
            // 1000 gives 2700, raised to 5000; 30000 gives 81000, cut to 65535.
            const int kar =
                std::clamp(static_cast<int>(std::nearbyint(dyna1->value() * 2.7)), 5000, 65535);
            EXPECT_EQ(rig.window->Cl().GetMusicVolume(), kar);
        } else {
            EXPECT_EQ(performance->masterVolume(), masterBefore);
        }
        // An MP3 song comes back at the level its slider shows, not at -10.
        EXPECT_EQ(mp3.volume(), kind == SongKind::Mp3 ? -30 * 40 : mp3Before);
    }
}

TEST(SideCommands, TheSearchButtonsAndTheSavedSongLabelOpenTheirPages)
{
    SideRig rig;
    rig.press("BSS8");
    rig.press("BSS10");
    emit rig.control<ClickLabel>("Label13")->clicked();
    const auto& calls = rig.shell.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, RecordingShell::Call::Address);
    EXPECT_EQ(calls[0].target, QStringLiteral("https://www.mutopiaproject.org/"));
    EXPECT_EQ(calls[1].target,
              QStringLiteral("https://commons.wikimedia.org/wiki/Category:MIDI_files"));
    EXPECT_EQ(calls[2].kind, RecordingShell::Call::Document);
    EXPECT_EQ(calls[2].target, helpFile("help_eng.htm"));
    // The section to open at travels beside the path and not inside it, so the target stays a
    // plain file path.
    EXPECT_EQ(calls[2].arguments, QStringList{QStringLiteral("about")});
}

// The language window: its look, each button, and Escape.
TEST(SideCommands, TheHelpButtonAsksForALanguageAndOpensThatHelpFile)
{
    struct Case {
        const char* button;  // nullptr: Escape
        const char* file;    // nullptr: nothing opened
    };
    for (const Case& c : {Case{"English", "help_eng.htm"}, Case{"Francais", "Aide.htm"},
                          Case{"Exit", nullptr}, Case{nullptr, nullptr}}) {
        SCOPED_TRACE(c.button ? c.button : "Escape");
        SideRig rig;
        whileModal(
            [&](QWidget* modal) {
                auto* languages = qobject_cast<frmeng*>(modal);
                ASSERT_NE(languages, nullptr);
                EXPECT_EQ(languages->windowTitle(), QStringLiteral("Please Select:"));
                EXPECT_EQ(languages->size(), QSize(192, 78));
                // With no close button, the window is left by one of its buttons or by Escape, and
                // these are the ways the cases try.
                EXPECT_FALSE(languages->windowFlags() & Qt::WindowCloseButtonHint);
                if (c.button)
                    languages->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
                else
                    QTest::keyClick(languages, Qt::Key_Escape);
            },
            [&] { rig.press("BSS4"); });
        if (!c.file) {
            EXPECT_TRUE(rig.shell.calls().empty());
            continue;
        }
        ASSERT_EQ(rig.shell.calls().size(), 1u);
        EXPECT_EQ(rig.shell.calls()[0].kind, RecordingShell::Call::Document);
        EXPECT_EQ(rig.shell.calls()[0].target, helpFile(c.file));
        EXPECT_TRUE(QFileInfo(rig.shell.calls()[0].target).isAbsolute());
    }
}

TEST(SideCommands, AHelpFileTheDesktopCannotOpenIsShownInTheProgramsOwnWindow)
{
    SideRig rig;
    // From here the shell reports that nothing could be opened, and openHelp has to fall back on
    // the program's own window.
    rig.shell.setStarts(false);
    rig.side().openHelp(QStringLiteral("Aide.htm"), QStringLiteral("sauver"));
    auto* help = rig.window->findChild<HelpWindow*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Tunelarke help"));
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->browser().source().toLocalFile(), helpFile("Aide.htm"));
    EXPECT_EQ(help->browser().source().fragment(), QStringLiteral("sauver"));
    EXPECT_TRUE(help->browser().toPlainText().contains(QStringLiteral("Enregistrer la chanson")));
    help->close();

    // A file that is not there ends in one box naming the full path, written with the platform's
    // own separators.
    rig.side().openHelp(QStringLiteral("missing.htm"));
    ASSERT_EQ(rig.dialogs.shown().size(), 1u);
    EXPECT_TRUE(
        rig.dialogs.shown()[0].text.contains(QDir::toNativeSeparators(helpFile("missing.htm"))));
}

// The volume control: the real starter, with fake programs in a folder that is the whole search
// path. Each fake writes its name and arguments to a log.
TEST(SideCommands, TheVolumeButtonsStartTheFirstVolumeProgramFound)
{
    struct Case {
        const char* name;
        QStringList present;
        QString recording, playback;  // the log line of BSS2 and BSS3; empty: none starts
    };
    // The first two rows show the order of preference: pavucontrol goes before pavucontrol-qt, and
    // that before gnome-control-center. A terminal counts only together with alsamixer. The
    // arguments differ by program: the first is given --tab=4, the second --tab 4, and the
    // settings program gets the same argument from both buttons.
    const std::vector<Case> cases{
        {"two present",
         {"pavucontrol", "pavucontrol-qt"},
         "pavucontrol --tab=4",
         "pavucontrol --tab=3"},
        {"first missing",
         {"pavucontrol-qt", "gnome-control-center"},
         "pavucontrol-qt --tab 4",
         "pavucontrol-qt --tab 3"},
        {"settings only",
         {"gnome-control-center"},
         "gnome-control-center sound",
         "gnome-control-center sound"},
        {"terminal without alsamixer", {"x-terminal-emulator"}, {}, {}},
        {"terminal with alsamixer",
         {"x-terminal-emulator", "alsamixer"},
         "x-terminal-emulator -e alsamixer -V capture",
         "x-terminal-emulator -e alsamixer -V playback"},
        {"none", {}, {}, {}},
    };
    const QByteArray savedPath = qgetenv("PATH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir bin;
        const QString log = bin.filePath(QStringLiteral("started.log"));
        for (const QString& program : c.present) {
            QFile script(bin.filePath(program));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            // The fake finds its shell by an absolute path and uses the built-in echo, so it runs
            // although PATH holds nothing but the fakes. $* joins the arguments with spaces:
            // pavucontrol-qt started with --tab 4 logs the line pavucontrol-qt --tab 4, which is
            // compared whole.
            script.write(
                QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(program, log).toUtf8());
            // Closing writes the script out, and Linux refuses to run a file that is still open
            // for writing.
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
        }
        // The desktop's own shell, counting the programs it started.
        struct CountingShell final : Shell {
            // Calls go on to the real QtShell, so the programs are truly searched for and started;
            // only startProgram adds something, the count.
            QtShell qt;
            int started = 0;
            bool openAddress(const QString& a) override { return qt.openAddress(a); }
            bool openDocument(const QString& p) override { return qt.openDocument(p); }
            bool openDocumentAt(const QString& p, const QString& s) override
            {
                return qt.openDocumentAt(p, s);
            }
            bool startProgram(const QString& program, const QStringList& arguments) override
            {
                const bool ok = qt.startProgram(program, arguments);
                started += ok ? 1 : 0;
                return ok;
            }
            QRect workArea() const override { return qt.workArea(); }
            QRect screenArea() const override { return qt.screenArea(); }
        } shell;
        TransportRig rig(singingNullEngine(), &shell);
        qputenv("PATH", bin.path().toUtf8());
        for (const auto& [button, expected] :
             {std::pair{"BSS2", c.recording}, std::pair{"BSS3", c.playback}}) {
            SCOPED_TRACE(button);
            // The log of the last button has to go, or the wait below would be satisfied by its
            // old line.
            QFile::remove(log);
            shell.started = 0;
            rig.window->status().setText(QString());
            QTest::mousePress(rig.control<QWidget>(button), Qt::LeftButton, {}, QPoint(5, 5));
            if (expected.isEmpty()) {
                EXPECT_TRUE(rig.status().contains(QStringLiteral("pavucontrol")))
                    << rig.status().toStdString();
                EXPECT_EQ(shell.started, 0);
                continue;
            }
            EXPECT_TRUE(rig.status().isEmpty());
            EXPECT_EQ(shell.started, 1) << "one program, the first that is there";
            // The fake runs as a process of its own and may write its line after the press has
            // returned, hence the wait.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(log).size() > 0; }, 5000));
            QFile f(log);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), expected);
        }
        qputenv("PATH", savedPath);
    }
}

TEST(SideCommands, TheReverbButtonsShowTheirDialogsModally)
{
    SideRig rig;
    EXPECT_FALSE(rig.on("BSS12"));
    rig.transport().StopPlayback();
    ASSERT_TRUE(rig.on("BSS12"));
    ASSERT_NE(rig.window->takePlayer().takeBuffer(), nullptr);
    for (const char* button : {"BSS12", "BSS14"}) {
        SCOPED_TRACE(button);
        // Unlike the language window, these dialogs do not block: the press returns with the
        // dialog up, so the test can go on without whileModal.
        rig.press(button);
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        EXPECT_NE(qobject_cast<frmWaves*>(modal.data()), nullptr)
            << modal->objectName().toStdString();
        EXPECT_EQ(modal->windowModality(), Qt::ApplicationModal);
        modal->close();
        // Deletion on close is a posted event, and no event loop runs here to deliver it, so it is
        // delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(modal.isNull()) << "deleted when closed";
    }
    // With no take there is nothing to edit: nothing happens.
    rig.window->takePlayer().releaseTakeBuffer();
    rig.press("BSS12");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(SideCommands, BackReversesTheTakeAndTheExitButtonsAskFirst)
{
    SideRig rig;
    rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::Wav));
    rig.transport().RecordTake();
    runFor(600);
    rig.transport().EndTake();
    rig.transport().StopPlayback();
    rig.dialogs.clear();
    rig.press("BSS15");
    ASSERT_EQ(rig.dialogs.shown().size(), 1u);
    EXPECT_EQ(rig.dialogs.shown()[0].text, QStringLiteral(" Reverse   effect - Ok ! "));

    for (const char* exit : {"BSS11", "BSS13"}) {
        SCOPED_TRACE(exit);
        rig.dialogs.clear();
        // The answer is laid ready before the press, because the box is answered while the press
        // is still being handled.
        rig.dialogs.answerMessage(MsgAnswer::Cancel);
        rig.press(exit);
        ASSERT_EQ(rig.dialogs.shown().size(), 1u);
        EXPECT_EQ(rig.dialogs.shown()[0].text, QStringLiteral("     Do you want to exit ?"));
        EXPECT_FALSE(rig.window->shutdown().ending());
    }
}

TEST(SideCommands, APressOnTheBackgroundMovesTheWindowAndOneOnAControlDoesNot)
{
    SideRig rig;
    int moves = 0;
    rig.side().setStartSystemMove([&] {
        ++moves;
        return true;
    });
    rig.window->show();
    // A point of the window's background with no control on it.
    QPoint background(-1, -1);
    // Scans a grid of 3-pixel steps for a point with no visible child. The break leaves only the
    // inner loop; the outer one stops because background.x() is no longer negative.
    for (int y = 2; y < rig.window->height() && background.x() < 0; y += 3)
        for (int x = 2; x < rig.window->width(); x += 3)
            if (!rig.window->childAt(x, y)) {
                background = QPoint(x, y);
                break;
            }
    ASSERT_GE(background.x(), 0);
    QTest::mousePress(rig.window.get(), Qt::LeftButton, {}, background);
    EXPECT_EQ(moves, 1);
    QTest::mousePress(rig.window.get(), Qt::RightButton, {}, background);
    EXPECT_EQ(moves, 1) << "the left button only";
    auto* label = rig.control<QWidget>("Label7");  // a label: its press reaches the window
    // A label lets the press through to its parent, so the window gets it too and must still tell
    // it from a press on its own background. The count stays at 1.
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(2, 2));
    rig.press("BSS8");
    EXPECT_EQ(moves, 1);
}

// Both help files exist, and every section, page and picture they link to is there.
TEST(SideCommands, TheHelpFilesLinksAndPicturesAllResolve)
{
    for (const char* name : {"help_eng.htm", "Aide.htm"}) {
        SCOPED_TRACE(name);
        QFile file(helpFile(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << helpFile(name).toStdString();
        const QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"")
                                  + (std::string(name) == "Aide.htm" ? QStringLiteral("apropos")
                                                                     : QStringLiteral("about"))));
        int links = 0;
        const QRegularExpression reference(QStringLiteral("(?:href|src)=\"([^\"]+)\""));
        for (auto it = reference.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            ++links;
            EXPECT_FALSE(target.contains(QStringLiteral("://")))
                << "no remote resource: " << target.toStdString();
            // A link within the page, such as #about, needs an element with that id in the same
            // file.
            if (target.startsWith(QLatin1Char('#'))) {
                EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(target.mid(1))))
                    << target.toStdString();
                continue;
            }
            // Cuts the section off a link to another file: Aide.htm#sauver becomes Aide.htm, and
            // the file is looked for in the help folder.
            const QString local =
                QDir(SideCommands::helpFolder()).filePath(target.section(QLatin1Char('#'), 0, 0));
            EXPECT_TRUE(QFileInfo::exists(local)) << target.toStdString();
        }
        // Guards against a pattern that finds nothing, with which the loop would pass without a
        // check.
        EXPECT_GT(links, 10);
    }
    // The French help is written in French, accents included.
    QFile french(helpFile("Aide.htm"));
    ASSERT_TRUE(french.open(QIODevice::ReadOnly));
    // The accented word matches only if the file really is stored as UTF-8, the encoding it
    // declares.
    EXPECT_TRUE(
        QString::fromUtf8(french.readAll()).contains(QStringLiteral("Où vont les fichiers")));
}
