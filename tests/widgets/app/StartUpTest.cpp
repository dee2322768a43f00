// The program's start-up, its main window's controls and look, and its end.
#include "app/ControlGeometry.h"
#include "app/InitSequence.h"
#include "app/Program.h"
#include "app/Shutdown.h"
#include "app/SourceList.h"
#include "app/Splash.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/fx/SoundResult.h"
#include "karaoke/Karaoke.h"
#include "karaoke/LyricPanel.h"
#include "platform/AppPaths.h"
#include "platform/InputSources.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Shell.h"
#include "platform/SingleInstance.h"
#include "support/OfflineEngine.h"
#include "support/ProgramRig.h"
#include "support/SharedSoundFont.h"
#include "support/TakeFile.h"
#include "support/TestSources.h"
#include "voice/EffectSettings.h"
#include "voice/TakeWriter.h"
#include "voice/VoiceRecorder.h"
#include "widgets/DynaSlider.h"
#include "widgets/Lamp.h"
#include "widgets/NCTWavPlayer.h"
#include "widgets/NumberDisplay.h"
#include "widgets/ShapedButton.h"
#include "widgets/StatusLine.h"
#include "widgets/WaveContent.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tunelarke;

namespace
{

// The program started as a singer starts it, on the silent engine, with scripted boxes.
struct StartRig : test::ProgramRig {
    // Hands Program an engine factory in place of an engine, so a test can see whether one was
    // made at all; enginesMade counts them. failure names a start-up step to break, and left empty
    // it breaks none.
    explicit StartRig(InitFailure failure = {})
        : ProgramRig([](StartError*) { return test::silentEngine(); }, std::move(failure))
    {
    }
};

// Returns what the status line says once the mouse has moved over the control. The line is first
// set to "unchanged", so a control that writes no hint gives that word back and not the hint of
// the control before it.
QString hintOf(frmsing& window, QWidget* control)
{
    window.status().setText(QStringLiteral("unchanged"));
    const QPointF at(1, 1);
    QMouseEvent move(QEvent::MouseMove, at, control->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers before it returns, so the status can be read on the next line. A posted
    // event would need the event loop to run.
    QApplication::sendEvent(control, &move);
    return window.status().text();
}

}  // namespace

// --- The controls of the main window ---

TEST(MainWindow, EveryControlOfEveryAreaExistsShownOrHiddenInsideItsParent)
{
    StartRig rig;
    // start() returns an exit code when the program should end and nothing when it should go on,
    // so an empty result is success here and in the tests below.
    ASSERT_FALSE(rig.program->start().has_value());
    frmsing& window = rig.window();
    EXPECT_EQ(window.size(), QSize(990, 708));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);

    QStringList shown = {"command6",
                         "command7",
                         "command8",
                         "command9",
                         "command10",
                         "Picture6",
                         "Picture7",
                         "Picture8",
                         "Picture9",
                         "Label5",
                         "lbltime",
                         "Picpoz",
                         "led",
                         "HScroll2",
                         "Command22",
                         "Picture1",
                         "LED11",
                         "Label24",
                         "Label23",
                         "Label22",
                         "Command26",
                         "DynaSlider1",
                         "cbxDeviceList",
                         "cbxSamplesPerSecond",
                         "cbxBitsPerSample",
                         "cbxWaveType",
                         "Picture111",
                         "lstAvail",
                         "lstUse",
                         "sld3",
                         "sld5",
                         "sld4",
                         "revslide",
                         "LED12",
                         "BSS12",
                         "BSS14",
                         "sldwav",
                         "LED15",
                         "sldvol",
                         "LED13",
                         "sldmid",
                         "LED14",
                         "DynaSlider4",
                         "Text1",
                         "Command16",
                         "Label7",
                         "HScroll1",
                         "Command12",
                         "Dynmp3",
                         "Text6",
                         "Command24",
                         "DynaSlider2",
                         "Text8",
                         "LED16",
                         "NCT1",
                         "Command11",
                         "Cmdamp",
                         "Command3",
                         "norm",
                         "Command4",
                         "Command5",
                         "BSS15",
                         "Combo1",
                         "Cmdstr",
                         "Cmdfinish",
                         "NCT2",
                         "BSS16",
                         "BSS17",
                         "Shape2",
                         "Shape3",
                         "BSS18",
                         "BSS19",
                         "Command13",
                         "Command15",
                         "Label13",
                         "BSS2",
                         "BSS3",
                         "BSS4",
                         "BSS5",
                         "Shape12",
                         "BSS6",
                         "Shape11",
                         "BSS8",
                         "BSS10",
                         "BSS11",
                         "BSS13",
                         "status"};
    // These exist with the window but stay invisible. The SideCommands tests still reach Check1
    // and Chk2 by name, so a hidden control that is gone fails just as a visible one does.
    QStringList hidden = {"chkLoop",   "sldPlayVolumeControl",
                          "Command1",  "Command2",
                          "Command21", "Command23",
                          "sld1",      "sld2",
                          "Command17", "Command18",
                          "ScrlSpeed", "ScrlVolume",
                          "Command19", "Command20",
                          "Slider1",   "txtPathToFile",
                          "VScroll1",  "Check1",
                          "Chk2",      "Label4",
                          "Shape4"};
    // One slider, label and switch for each of 16 channels, numbered from 0 in the name:
    // sldVolume(0) to sldVolume(15). The switches are among the hidden ones.
    for (int c = 0; c < 16; ++c) {
        shown << QStringLiteral("sldVolume(%1)").arg(c) << QStringLiteral("Label3(%1)").arg(c);
        hidden << QStringLiteral("chkOnOff(%1)").arg(c);
    }
    const QRect inside(0, 0, 990, 708);
    for (const QString& name : shown) {
        SCOPED_TRACE(name.toStdString());
        auto* control = window.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        // geometry() is in the parent's coordinates and so is held against the parent's own
        // rectangle. The next check maps the corner to the window, for the controls that sit
        // inside Picture1 or Picture111.
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()));
        EXPECT_TRUE(inside.contains(QRect(control->mapTo(&window, QPoint(0, 0)), control->size())));
    }
    for (const QString& name : hidden) {
        SCOPED_TRACE(name.toStdString());
        auto* control = window.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->isVisible());
    }
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("Picture111"))->objectName(),
              QStringLiteral("Picture111"));
    // A control drawn over a panel but parented to the window could pass the checks above, so the
    // parent is asked for by name.
    for (const char* child : {"lstAvail", "lstUse", "sld3", "LED12", "BSS12", "BSS14"})
        EXPECT_EQ(rig.control<QWidget>(child)->parentWidget()->objectName(),
                  QStringLiteral("Picture111"))
            << child;
    for (const char* child : {"Shape4", "Label4", "LED11"})
        EXPECT_EQ(rig.control<QWidget>(child)->parentWidget()->objectName(),
                  QStringLiteral("Picture1"))
            << child;
    EXPECT_EQ(controlRect(QStringLiteral("Picpoz")).width(), 394);
}

TEST(MainWindow, NoTwoShownControlsOverlapUnlessOneIsDeclaredOnTheOther)
{
    StartRig rig;
    ASSERT_FALSE(rig.program->start().has_value());
    // Says whether either control names the other as the one it lies on. Both directions are tried
    // because the order of a pair comes from the order of the children, and a name without an
    // entry in the table counts as undeclared from its side.
    const auto declared = [](const QWidget* a, const QWidget* b) {
        const ControlEntry* sa = controlEntry(a->objectName());
        const ControlEntry* sb = controlEntry(b->objectName());
        return (sa && b->objectName() == QLatin1String(sa->overlays))
               || (sb && a->objectName() == QLatin1String(sb->overlays));
    };
    QList<QWidget*> parents = {&rig.window(), rig.control<QWidget>("Picture1"),
                               rig.control<QWidget>("Picture111")};
    for (QWidget* parent : parents) {
        QList<QWidget*> children;
        // Only direct children are taken: geometry() is relative to the parent, so the rectangles
        // of two controls can be compared only when they share it. That is also why each of the
        // three containers gets a round of its own.
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !w->objectName().isEmpty()
                && w->objectName() != QLatin1String("Label4"))
                children << w;
        // j starts behind i, so each pair is looked at once and no control is compared with
        // itself: 4 children give 6 pairs.
        for (qsizetype i = 0; i < children.size(); ++i)
            for (qsizetype j = i + 1; j < children.size(); ++j)
                if (!declared(children[i], children[j])) {
                    EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                        << children[i]->objectName().toStdString() << " and "
                        << children[j]->objectName().toStdString();
                }
    }
    // The declared overlays do sit where they say.
    EXPECT_TRUE(
        controlRect(QStringLiteral("Label13")).contains(controlRect(QStringLiteral("BSS18"))));
    EXPECT_TRUE(
        controlRect(QStringLiteral("Label13")).contains(controlRect(QStringLiteral("BSS19"))));
    // These are rectangles from the table, not from the live widgets. After start-up the led
    // widget itself is 0 wide, though its table entry covers all of Picpoz.
    EXPECT_EQ(controlRect(QStringLiteral("led")), controlRect(QStringLiteral("Picpoz")));
}

TEST(MainWindow, EveryTextFitsItsControlNowAndWhenTheAreasWriteTheirs)
{
    StartRig rig;
    ASSERT_FALSE(rig.program->start().has_value());
    frmsing& window = rig.window();
    // A text fits when its widest line leaves spare pixels free and all its lines together are no
    // higher than the control. A two-line text such as "on" above "16" needs twice the font's line
    // height. spare is the width to keep free for things like the icon.
    const auto fits = [](QWidget* w, const QString& text, int spare) {
        const QFontMetrics m(w->font());
        const QStringList lines = text.split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, m.horizontalAdvance(line));
        return widest <= w->width() - spare && int(lines.size()) * m.height() <= w->height();
    };
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->objectName().isEmpty())
            continue;
        SCOPED_TRACE(w->objectName().toStdString());
        if (auto* label = qobject_cast<QLabel*>(w);
            label && label->objectName() != QLatin1String("Label4")) {
            EXPECT_TRUE(fits(label, label->text(), 0));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit != &window.status()) {
            EXPECT_TRUE(fits(edit, edit->text(), 8));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            // A plain button gives up 6 pixels; one with an icon gives up the icon's width and 10
            // more, so a 16-pixel icon leaves the text 26 pixels less than the button's width.
            EXPECT_TRUE(fits(button, button->text(),
                             button->icon().isNull() ? 6 : button->iconSize().width() + 10));
        } else if (auto* shaped = qobject_cast<ShapedButton*>(w);
                   shaped && !shaped->Caption().isEmpty()) {
            // The glyph takes a share of the button's height: at 30 pixels high, 25.5 is cut to 25
            // and 3 are added, so 28 pixels are kept from the caption. Without a glyph 4 are
            // enough.
            EXPECT_TRUE(
                fits(shaped, shaped->Caption(),
                     shaped->glyph() == Glyph::None ? 4 : int(shaped->height() * 0.85) + 3));
        }
    }
    // What the areas write there later.
    auto* label5 = rig.control<QLabel>("Label5");
    for (const char* text :
         {"Recording..", "Recording stoped.", " Playing ...", "Playing..", " Stop.", "3599"})
        EXPECT_TRUE(fits(label5, QString::fromLatin1(text), 0)) << text;
    for (int c = 0; c < 16; ++c) {
        auto* label = window.findChild<QLabel*>(QStringLiteral("Label3(%1)").arg(c));
        for (const QString& text : {QStringLiteral("Off"), QStringLiteral("On"),
                                    QStringLiteral("on\n16"), QStringLiteral("On\n16")})
            EXPECT_TRUE(fits(label, text, 0)) << text.toStdString();
    }
    for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
             {"Text1", "-12"}, {"Text6", "-4.5"}, {"Text8", "100"}})
        EXPECT_TRUE(fits(rig.control<QLineEdit>(name), QString::fromLatin1(text), 8)) << name;
    // A display has to have a cell for each digit of its longest number: LED13 shows 100 at
    // start-up and so needs 3.
    for (const auto& [name, digits] : std::vector<std::pair<const char*, int>>{
             {"LED11", 3}, {"LED12", 2}, {"LED13", 3}, {"LED14", 3}, {"LED15", 3}, {"LED16", 3}})
        EXPECT_GE(rig.control<NumberDisplay>(name)->cells(), digits) << name;
}

TEST(MainWindow, TooltipsAndHintsAreTheAreasOwn)
{
    StartRig rig;
    ASSERT_FALSE(rig.program->start().has_value());
    frmsing& window = rig.window();
    struct Row {
        const char* name;
        const char* tooltip;  // null: not checked
        const char* hint;     // null: none
    };
    // Texts are compared to the letter, with their spelling and their doubled or trailing spaces,
    // so a change of wording on a control has to be made here too.
    const Row rows[] = {
        {"command6", "Start here  first load  a song", "Start here: load a song."},
        {"command7", "Start recording your voice", "Start Recording"},
        {"command8", "Stop recording", nullptr},
        {"command9", "Play the recorder take", nullptr},
        {"command10", "Stop playing", nullptr},
        {"sld3", "Equalizer  high -Low bands", nullptr},
        {"sld5", "Chorus effect", nullptr},
        {"sld4", "Echo delay", nullptr},
        {"revslide", "Hall reverb ", nullptr},
        {"LED12", "Hall amount", nullptr},
        {"sldwav", "Master level", nullptr},
        {"sldvol", "Recorded voice level", nullptr},
        {"sldmid", "Playback level", nullptr},
        {"NCT1", "Wave analize", nullptr},
        {"Command11", "Increase recoded level", nullptr},
        {"Cmdamp", "Decrease recoded level", nullptr},
        {"Command3", "Reverse your voice", nullptr},
        {"norm", "Maximize recorded voice level", "Amplify recorded voice on file to its maximum."},
        {"Command4", "Zoom in wave form", "Zoom in wav"},
        {"Command5", "Zoom out Wave form", "Zoom out wave"},
        {"Cmdstr", "Start saveing the song to a file.", nullptr},
        {"Cmdfinish", "Save up to here.", nullptr},
        {"Command13", "Play the saved file", nullptr},
        {"Command15", "Stop", nullptr},
        {"CmdSaveHelp", "How to save your song", nullptr},
        {"BSS2", "Input controls", "Control your inputs level"},
        {"BSS3", "Output controls", "Control your outputs level."},
        {"BSS4", "Run Tunelarke help file", nullptr},
        {"BSS5", "Auto help wizard Off / On", nullptr},
        {"BSS6", "Music playback On /Off", nullptr},
        {"BSS8", nullptr, "Great karaoke songs . "},
        {"BSS10", nullptr, "Mid songs search engine"},
        {"BSS11", nullptr, "Exit ."},
        {"Label7", nullptr, "Set the midi songs pitch"},
        {"Label3(0)", nullptr, "Midi instruments for mid songs"},
        {"Label3(15)", nullptr, "Midi instruments for mid songs"},
        {"Picture1", "lyrics shown when a \"kar\" song is loaded", "Lyrics  for kar files."},
        {"Picture111", nullptr, "Voice Effects"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* control = rig.control<QWidget>(row.name);
        ASSERT_NE(control, nullptr);
        if (row.tooltip) {
            EXPECT_EQ(control->toolTip(), QString::fromLatin1(row.tooltip));
        }
        if (row.hint) {
            EXPECT_EQ(hintOf(window, control), QString::fromLatin1(row.hint));
        }
    }
    // The shaped buttons that start disabled give their hints too.
    for (const auto& [name, hint] : std::vector<std::pair<const char*, const char*>>{
             {"command8", "Stop recording"},
             {"command9", " Play "},
             {"command10", " Stop play"},
             {"norm", "Amplify recorded voice on file to its maximum."}})
        EXPECT_EQ(hintOf(window, rig.control<QWidget>(name)), QString::fromLatin1(hint)) << name;
    EXPECT_EQ(hintOf(window, &window), QStringLiteral(" "));  // the background
    const std::pair<const char*, const char*> captions[] = {
        {"Label13", "Saved song       +       -"},
        {"Label7", "Midi Pitch"},
        {"Label24", "Fonts size"},
        {"Label22", " +"},
        {"Label23", " -"},
        {"KarLevelCaption", "    Kar songs level"},
        {"EffectSlidersCaption", " Eq Comp Echo Hall   "}};
    for (const auto& [name, text] : captions)
        EXPECT_EQ(rig.control<QLabel>(name)->text(), QString::fromLatin1(text)) << name;
    EXPECT_EQ(rig.control<ShapedButton>("BSS12")->Caption(), QStringLiteral("E d i t"));
    EXPECT_EQ(rig.control<ShapedButton>("BSS8")->Caption(), QStringLiteral("Search"));
    EXPECT_EQ(rig.control<QScrollBar>("HScroll2")->maximum(), 1000);
    EXPECT_EQ(rig.control<QScrollBar>("HScroll2")->minimum(), 0);
}

// --- Start-up ---

TEST(StartUp, LeavesTheWindowReadyToLoadASong)
{
    StartRig rig;
    ASSERT_FALSE(rig.program->start().has_value());
    frmsing& window = rig.window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(rig.enginesMade, 1);
    EXPECT_TRUE(rig.dialogs.shown().empty());

    const std::pair<const char*, bool> enabled[] = {
        {"command6", true},   {"command7", true},   {"command8", false},  {"command9", false},
        {"command10", false}, {"HScroll2", false},  {"BSS12", false},     {"Command13", false},
        {"Command15", false}, {"norm", false},      {"Command21", false}, {"Command22", false},
        {"Command23", false}, {"sld1", false},      {"sld2", false},      {"chkLoop", true},
        {"Command3", false},  {"Command11", false}, {"Cmdamp", false},    {"Cmdstr", true},
        {"Cmdfinish", true},  {"BSS11", true},      {"BSS13", true},      {"Command4", true},
        {"Command5", true}};
    for (const auto& [name, on] : enabled) {
        QWidget* w = rig.control<QWidget>(name);
        auto* shaped = qobject_cast<ShapedButton*>(w);
        // A shaped button keeps its own enabled state, read with ButtonEnabled, so isEnabled alone
        // would not tell. The shaped buttons that start disabled still answer the mouse with a
        // hint.
        EXPECT_EQ(shaped ? shaped->ButtonEnabled() : w->isEnabled(), on) << name;
    }
    for (const char* lamp : {"Picture6", "Picture7", "Picture8", "Picture9"})
        EXPECT_FALSE(rig.control<Lamp>(lamp)->isLit()) << lamp;
    for (const char* lamp : {"Shape11", "Shape12"})
        EXPECT_EQ(rig.control<Lamp>(lamp)->color(), QColor(128, 255, 255)) << lamp;
    EXPECT_TRUE(rig.control<QCheckBox>("Check1")->isChecked());
    EXPECT_TRUE(rig.control<QCheckBox>("Chk2")->isChecked());
    EXPECT_EQ(window.status().text(), QStringLiteral("Load a song to start."));
    EXPECT_TRUE(rig.control<QLabel>("Label5")->text().isEmpty());
    EXPECT_EQ(rig.control<NumberDisplay>("LED13")->text(), QStringLiteral("100"));
    EXPECT_EQ(rig.control<NumberDisplay>("LED14")->text(), QStringLiteral("100"));
    EXPECT_EQ(rig.control<NumberDisplay>("LED12")->text(), QStringLiteral("41"));
    EXPECT_EQ(rig.control<DynaSlider>("sld5")->value(), 100);
    EXPECT_EQ(rig.control<DynaSlider>("sld3")->value(), 16000);
    EXPECT_EQ(rig.control<QWidget>("led")->width(), 0);
    // The greeting is checked twice: that the panel shows what greeting() returns, and that
    // greeting() is this text, with its line ends and the spaces that place each line.
    EXPECT_EQ(window.Picture1().printed(), Program::greeting());
    EXPECT_EQ(Program::greeting(), QStringLiteral("        Tunelarke karaoke recorder \r\n"
                                                  "       Push the Load song - button \r\n"
                                                  "      ( near the START HERE .) "));
    EXPECT_EQ(window.transport().takePath, AppPaths::takeFile());
    EXPECT_EQ(window.txtPathToFile().text(), AppPaths::takeFile());
    EXPECT_EQ(window.transport().takeOffset, 0);
    EXPECT_TRUE(window.transport().songPath.isEmpty());
    EXPECT_FALSE(window.transport().musicLoaded);
    EXPECT_EQ(window.effectSettings().storedReverb().reverbTime, 3000);
    EXPECT_EQ(window.effectSettings().storedReverb().highFreq, 999);
    EXPECT_TRUE(window.NCT1().Active());
    // Only timers parented directly to the window are looked at. The search goes down into its
    // controls as well, and timers belonging to those may run.
    for (QTimer* timer : window.findChildren<QTimer*>()) {
        if (timer->parent() == &window) {
            EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
        }
    }
    // The silent engine has no server behind it, so the title says so; caption(true) is the title
    // without that remark.
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("no sound server")));
    EXPECT_FALSE(frmsing::caption(true).contains(QStringLiteral("no sound server")));
    EXPECT_TRUE(frmsing::caption(true).startsWith(QStringLiteral("Tunelarke ")));
    // Every step ran, in order, none skipped.
    std::vector<int> all(24);
    for (int i = 0; i < 24; ++i)
        all[std::size_t(i)] = i + 1;
    // ran() holds 1 to 24 in rising order, so a step left out, run twice or moved makes the
    // vectors differ. A step added to start-up needs both numbers of 24 above raised.
    EXPECT_EQ(window.initSteps().ran(), all);
    EXPECT_TRUE(window.initSteps().skipped().empty());
}

TEST(StartUp, AFirstStartPutsTheDemoSongsWhereTheSongDialogOpens)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // The program folder follows XDG_DATA_HOME, so this keeps the test, which deletes that folder,
    // away from the user's own songs and takes.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // Both as tests start it (the running-copy lock elsewhere) and as the program does (the lock
    // in the program folder, made before the folder's songs are looked at).
    for (const bool lockInProgramFolder : {false, true}) {
        SCOPED_TRACE(lockInProgramFolder);
        // Each round has to be a first start, so the folder and the songs put there by the round
        // before are removed.
        QDir(AppPaths::programFolder()).removeRecursively();
        StartRig rig;
        if (lockInProgramFolder) {
            StartOptions options = rig.options([](StartError*) { return test::silentEngine(); });
            options.instanceFolder = AppPaths::programFolder();
            // The rig's program, not yet started, is replaced by one whose lock goes into the
            // program folder. The folder is then no longer missing or empty when the songs are
            // looked at, and they have to be put there all the same.
            rig.program = std::make_unique<Program>(options);
        }
        ASSERT_FALSE(rig.program->start().has_value());
        EXPECT_TRUE(
            QFileInfo::exists(QDir(AppPaths::programFolder())
                                  .filePath(QStringLiteral("Twinkle_Twinkle_Little_Star.kar"))));
    }
    qputenv("XDG_DATA_HOME", saved);
}

TEST(StartUp, CentresTheWindowInTheWorkAreaOrElseTheScreen)
{
    struct Case {
        QRect work, screen, expected;
    };
    // The window is placed at the area's corner plus half the room left over. In the first row
    // (1280 - 990) / 2 = 145 and (760 - 708) / 2 = 26; in the second the panel's 64 is added to
    // (1216 - 990) / 2 = 113, which makes 177. An empty work area hands over to the screen: (1920
    // - 990) / 2 = 465.
    const Case cases[] = {
        {{0, 0, 1280, 760}, {0, 0, 1280, 800}, {145, 26, 990, 708}},
        {{64, 0, 1216, 800}, {0, 0, 1280, 800}, {177, 46, 990, 708}},  // a panel on the left
        {{}, {0, 0, 1920, 1080}, {465, 186, 990, 708}},                // no work area
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        RecordingShell shell;
        shell.setWorkArea(c.work);
        shell.setScreenArea(c.screen);
        auto engine = test::silentEngine();
        WindowOptions options;
        options.shell = &shell;
        frmsing window(*engine, test::sharedSoundFont(), dialogs, options);
        EXPECT_EQ(window.pos(), c.expected.topLeft()) << c.work.width();
    }
}

TEST(StartUp, AFailingStepOfTheFirstThirteenEndsItWithTheAutomationErrorBox)
{
    struct Case {
        int step;
        std::int32_t number;
        const char* text;  // null: the step is skipped and start-up goes on
    };
    // The box shows the number in decimal and then in hexadecimal, taken as unsigned 32 bits:
    // -2147024882 is 8007000E, and -2147467259 + 7 = -2147467252 is 8000400C. The last line comes
    // from the number, not from the description handed in. Steps 16 and 19 lie behind the first
    // thirteen, so they are skipped.
    const Case cases[] = {
        {6, 5, "Automation Error \r5 (5)\rInput/output error"},
        {3, kSoundOutOfMemory,
         "Automation Error \r-2147024882 (8007000E)\rThere is not enough memory."},
        {13, -2147467259 + 7, "Automation Error \r-2147467252 (8000400C)\rError not found."},
        {1, 2, "Automation Error \r2 (2)\rNo such file or directory"},
        {16, 5, nullptr},
        {19, 1006, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        StartRig rig({c.step, c.number, QStringLiteral("given by the test")});
        const auto status = rig.program->start();
        if (c.text) {
            ASSERT_TRUE(status.has_value());
            EXPECT_NE(*status, 0);
            EXPECT_EQ(rig.program->window(), nullptr);
            const auto shown = rig.dialogs.messages();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, QString::fromLatin1(c.text));
            EXPECT_EQ(shown[0].title, QStringLiteral("Tunelarke"));
            EXPECT_EQ(shown[0].buttons, MsgButtons::OK);
        } else {
            EXPECT_FALSE(status.has_value());
            ASSERT_NE(rig.program->window(), nullptr);
            EXPECT_EQ(rig.window().initSteps().skipped(), std::vector<int>{c.step});
            EXPECT_TRUE(rig.dialogs.shown().empty());
            EXPECT_EQ(rig.window().status().text(), QStringLiteral("Load a song to start."));
        }
    }
}

TEST(StartUp, NoEngineAtAllOrAnotherErrorGivesItsBoxAndEnds)
{
    struct Case {
        StartError error;
        QString text;
    };
    // Number 429 gets a text of its own, without the number or the description; 1004 shows the
    // description followed by three spaces and the number.
    const Case cases[] = {
        {{429, QStringLiteral("Cannot create the object")},
         QStringLiteral("You dont have any Directx 8.1 drivers install on your system ,Install it "
                        "from the CD or "
                        "You can download Directx8.1 from https://wiki.debian.org/PulseAudio ")},
        {{1004, QStringLiteral("The program is not connected to a sound server.")},
         QStringLiteral("The program is not connected to a sound server.   1004")},
    };
    for (const Case& c : cases) {
        // A factory that fails fills in the error and returns null; start() then has to choose the
        // box from that error.
        test::ProgramRig rig([&c](StartError* error) {
            *error = c.error;
            return std::unique_ptr<AudioEngine>();
        });
        const auto status = rig.program->start();
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
        EXPECT_EQ(rig.program->window(), nullptr);
        ASSERT_EQ(rig.dialogs.messages().size(), 1u);
        EXPECT_EQ(rig.dialogs.messages()[0].text, c.text);
        EXPECT_EQ(rig.dialogs.messages()[0].title, QStringLiteral("Tunelarke"));
        // The splash is a top-level window of its own and would stay on the screen if the failing
        // start did not take it down.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->objectName() == QLatin1String("splash") && w->isVisible());
    }
}

TEST(StartUp, TheSplashIsABlackBorderlessPictureWithItsLetter)
{
    splash s;
    s.showNow();
    EXPECT_EQ(s.size(), QSize(333, 210));
    EXPECT_TRUE(s.windowFlags() & Qt::FramelessWindowHint);
    // Qt::SplashScreen is made of several bits, some of which other window types share, so the
    // masked flags must equal it; being non-zero would prove little.
    EXPECT_TRUE((s.windowFlags() & Qt::SplashScreen)
                == Qt::SplashScreen);  // kept out of the task bar
    auto* b = s.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QStringLiteral("B"));
    EXPECT_EQ(b->font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_DOUBLE_EQ(b->font().pointSizeF(), 17.25);
    EXPECT_TRUE(b->font().bold());
    EXPECT_TRUE(b->font().italic());
    EXPECT_GT(b->x(), 333 / 2);
    EXPECT_GT(b->y(), 210 / 2);
    const QImage picture = splash::picture();
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(330, 2), QColor(Qt::black));
}

// --- The input source list ---

namespace
{

// setSourceIndex moves to an entry, and SourceName and setSourceSelected then speak of that entry.
// selected keeps each choice in order, so a test sees one choice too many as well as the last one.
struct FakeSources final : InputSources {
    QStringList names;
    int index = 0;
    std::vector<int> selected;
    int SourceIndex() const override { return index; }
    void setSourceIndex(int i) override { index = i; }
    // The last index, not the count: -1 for an empty list, so a loop up to it does not run at all.
    int LastSource() const override { return int(names.size()) - 1; }
    QString SourceName() const override
    {
        return index >= 0 && index < names.size() ? names[index] : QString();
    }
    void setSourceSelected(bool on) override
    {
        if (on)
            selected.push_back(index);
    }
};

}  // namespace

TEST(SourceList, ChoosesTheLastMicrophoneElseKeepsTheInputInForce)
{
    struct Case {
        QStringList names;
        int inForce;
        int chosen;  // -1: nothing chosen
    };
    // A name counts when it holds "mic" in either case. In the first row entries 1 and 2 both do
    // and 2 is taken; in the second none does, so entry 1, the input in force, is kept.
    const Case cases[] = {
        {{"Monitor of Speakers", "Microphone", "USB MIC headset", "Line in"},
         0,
         2},                                                 // the last one wins
        {{"Monitor of Speakers", "Line in", "HDMI"}, 1, 1},  // none: the input in force
        {{"Mic 1"}, 0, 0},
        {{}, 0, -1},  // no sources at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(QLatin1Char(',')).toStdString());
        QComboBox Combo1;
        // Filling must begin by emptying the box, or this entry would make the count one too high.
        Combo1.addItem(QStringLiteral("stale"));
        FakeSources sources;
        sources.names = c.names;
        // The index the list stands on before it is filled is the input in force. Filling has to
        // move the index to read the names, so it must note this one first.
        sources.index = c.inForce;
        SourceList list(Combo1, sources);
        list.FillSourceList();
        EXPECT_EQ(Combo1.count(), c.names.size());
        for (int i = 0; i < Combo1.count(); ++i)
            EXPECT_EQ(Combo1.itemText(i), c.names[i]);
        EXPECT_EQ(Combo1.currentIndex(), c.chosen);
        if (c.chosen < 0) {
            EXPECT_TRUE(sources.selected.empty());
        } else {
            EXPECT_EQ(sources.selected, std::vector<int>{c.chosen});
        }
    }
    // The singer's pick becomes the recording input.
    QComboBox Combo1;
    FakeSources sources;
    sources.names = {"Monitor", "Microphone"};
    SourceList list(Combo1, sources);
    list.FillSourceList();
    Combo1.setCurrentIndex(0);
    list.Combo1_Click();
    // The 1 is Microphone, chosen while filling; the 0 is the singer's pick. That there are just
    // two entries shows that setCurrentIndex chose nothing by itself.
    EXPECT_EQ(sources.selected, (std::vector<int>{1, 0}));
}

TEST(SourceList, OnTheWindowTheChoiceBecomesTheProgramsRecordingInput)
{
    StartRig rig;
    ASSERT_FALSE(rig.program->start().has_value());
    auto* combo = rig.control<QComboBox>("Combo1");
    ASSERT_EQ(combo->count(), 2);  // the silent engine's one input, then the program's output
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Tunelarke output"));
    EXPECT_EQ(combo->currentIndex(), 0);
    // No name holds "mic": the input in force, the server's default, is chosen.
    EXPECT_EQ(rig.window().recordingInput().sourceName(), NullBackend::inputName());
}

// --- One running copy ---

TEST(SingleInstance, ALaterCopyFindsTheFirstAndItsRequestReachesIt)
{
    QTemporaryDir dir;
    const QString key =
        QStringLiteral("tl-one-") + QString::number(QCoreApplication::applicationPid());
    SingleInstance first(dir.path(), key);
    ASSERT_EQ(first.check(), SingleInstance::Role::First);
    QByteArray received;
    int requests = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&](const QByteArray& token) {
        received = token;
        ++requests;
    });
    SingleInstance second(dir.path(), key);
    // The role depends on the lock, not the process: a second object in this same process is a
    // later copy too.
    ASSERT_EQ(second.check(), SingleInstance::Role::Second);
    // The later copy waits for an answer; the first answers from its event loop.
    bool acknowledged = false;
    // askFirstToShow blocks until it is answered, and the answer comes from this thread's event
    // loop. Asking from here would stop the loop that has to answer, so the asking gets a thread
    // of its own.
    std::thread asker([&] {
        SingleInstance third(dir.path(), key);
        acknowledged = third.askFirstToShow("token-123");
    });
    QElapsedTimer clock;
    clock.start();
    while (requests == 0 && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The join also makes acknowledged readable here: the other thread wrote it, and without a
    // join the read would be a race.
    asker.join();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(received, QByteArray("token-123"));
    EXPECT_TRUE(acknowledged);
}

TEST(SingleInstance, ALockLeftByADeadCopyAndItsSocketFileAreTakenOver)
{
    QTemporaryDir dir;
    const QString key =
        QStringLiteral("tl-stale-") + QString::number(QCoreApplication::applicationPid());
    // A copy that held the lock and was killed: its lock file names a process that is gone.
    QProcess child;
    // A real process is started and killed to get a number that did belong to a program and no
    // longer does. waitForFinished also clears the dead child away; until then its number would
    // still be taken.
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30")});
    ASSERT_TRUE(child.waitForStarted());
    const qint64 pid = child.processId();
    child.kill();
    child.waitForFinished();
    QFile lock(dir.filePath(key + QStringLiteral(".lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lines hold the process number, the program name and the host name. The host has to be
    // this machine, since a process number can be checked for life only where it was given out.
    lock.write(QByteArray::number(pid) + "\nsh\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // And the socket file it left.
    SingleInstance probe(dir.path(), key);
    QLocalServer leftover;
    leftover.listen(probe.serverName());
    const QString socketFile = leftover.fullServerName();
    leftover.close();
    QFile stale(socketFile);
    if (!stale.exists()) {  // close() removed it: leave one behind as a crash would
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
    }
    SingleInstance first(dir.path(), key);
    EXPECT_EQ(first.check(), SingleInstance::Role::First);
    SingleInstance second(dir.path(), key);
    // The takeover leaves a working lock, not just a removed file: the next copy is turned away.
    EXPECT_EQ(second.check(), SingleInstance::Role::Second);
}

TEST(SingleInstance, JunkPeersAreIgnoredAndAHungFirstCopyIsGivenUpOn)
{
    QTemporaryDir dir;
    const QString key =
        QStringLiteral("tl-junk-") + QString::number(QCoreApplication::applicationPid());
    SingleInstance first(dir.path(), key);
    ASSERT_EQ(first.check(), SingleInstance::Role::First);
    int requests = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++requests; });
    // Four ways to be wrong: a line that is no request, 300 bytes without an end of line, silence,
    // and "show" without its line end.
    const QList<QByteArray> junk = {QByteArray("hello\n"), QByteArray(300, 'x'), QByteArray(),
                                    QByteArray("show")};
    for (const QByteArray& bytes : junk) {
        QLocalSocket peer;
        peer.connectToServer(first.serverName());
        ASSERT_TRUE(peer.waitForConnected(1000));
        peer.write(bytes);
        peer.flush();
        QElapsedTimer clock;
        clock.start();
        // Silence and a request without its end are dropped when their second is up.
        while (peer.state() == QLocalSocket::ConnectedState && clock.elapsed() < 2500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Both ends live on this thread, so each turn runs the first copy's events and then
            // gives the peer a moment to notice that it was dropped. The 2500 ms limit leaves room
            // for the one-second wait.
            peer.waitForDisconnected(10);
        }
        EXPECT_NE(peer.state(), QLocalSocket::ConnectedState) << bytes.left(10).toStdString();
    }
    EXPECT_EQ(requests, 0);
    // This thread does not run the first copy's events while it asks: the first copy hangs, and
    // the later copy gives up on it (within kAskTimeoutMs; bench/startup.sh times it).
    SingleInstance later(dir.path(), key);
    EXPECT_FALSE(later.askFirstToShow("t"));
    // Nobody listening at all: the same.
    QTemporaryDir empty;
    SingleInstance alone(empty.path(), QStringLiteral("tl-none-")
                                           + QString::number(QCoreApplication::applicationPid()));
    EXPECT_FALSE(alone.askFirstToShow(""));
}

// The socket lives in the user's runtime folder when that is the user's own and closed to others,
// else in a private folder of the user's own in the temporary folder; a folder someone else made
// or opened, or a link, is never used. Two program folders (two homes) get two sockets.
// A take whose recording was killed before its header caught up (both sizes still 0) is repaired
// when the program next starts: it opens with all the sound that reached the disk.
TEST(StartUp, ATakeCutShortByAKillIsWholeAtTheNextStart)
{
    ASSERT_TRUE(AppPaths::ensureProgramFolder());
    const QString take = AppPaths::takeFile();
    // Rebuilds what the disk holds after a kill: a header made for 0 bytes of sound, then its RIFF
    // size at offset 4 set to 0 as well, then 88200 bytes of sound.
    const auto header = TakeWriter::header(WaveFormat{}, 0);
    QByteArray bytes(reinterpret_cast<const char*>(header.data()), TakeWriter::kHeaderBytes);
    bytes.replace(4, 4, QByteArray(4, '\0'));
    bytes.append(QByteArray(88200, '\x11'));
    {
        QFile f(take);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // The take lies at the program's real take path, so it is removed however the test ends, also
    // when an ASSERT returns early.
    const auto removeTake = qScopeGuard([&] { QFile::remove(take); });
    test::ProgramRig rig([](StartError*) { return createNullEngine(NullBackendOptions{}); }, {},
                         false);
    ASSERT_FALSE(rig.program->start().has_value());
    // In this WAV header the size at offset 40 counts the sound alone, 88200, and the one at
    // offset 4 counts all that follows it: 36 more bytes of header, so 88236. At 2 bytes a frame
    // the sound is the 44100 frames checked below.
    EXPECT_EQ(test::le32(test::readBytes(take), 40), 88200u);
    EXPECT_EQ(test::le32(test::readBytes(take), 4), 88236u);
    NCTWavPlayer& nct = rig.window().NCT1();
    ASSERT_TRUE(nct.OpenFile(take)) << nct.errorText().toStdString();
    EXPECT_EQ(nct.content().frames(), 44100u);
    rig.program.reset();
}

TEST(SingleInstance, TheSocketLivesOnlyInAFolderOfTheUsersOwn)
{
    QTemporaryDir base;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // Both variables steer where the socket goes, so they are put back however the test ends.
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTmp);
    });
    const QString runtime = base.filePath(QStringLiteral("runtime"));
    const QString tmp = base.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(runtime) && QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QString fallback = QDir(tmp).filePath(QStringLiteral("tunelarke-%1").arg(::getuid()));
    // Gives the permission bits alone, or -1 when there is nothing at the path. lstat looks at a
    // link itself and not at what it points to.
    const auto modeOf = [](const QString& path) {
        struct stat st {
        };
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                      : -1;
    };

    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    EXPECT_EQ(SingleInstance::socketFolder(), runtime);

    // A runtime folder others may enter, or another user's: the private fallback, made 0700.
    ::chmod(QFile::encodeName(runtime).constData(), 0755);
    // 0755 lets others enter, which is enough to refuse the folder even though only the owner can
    // write there.
    EXPECT_EQ(SingleInstance::socketFolder(), fallback);
    EXPECT_EQ(modeOf(fallback), 0700);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    // Only root may give a folder away. As root the chown succeeds with 0 and the check for a
    // foreign owner runs; as an ordinary user it fails with -1, the folder stays the user's own
    // and that check is left out.
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), ::getuid() + 4242, ::getgid()),
              ::getuid() == 0 ? 0 : -1);
    if (::getuid() == 0) {
        EXPECT_EQ(SingleInstance::socketFolder(), fallback);
    }

    // A fallback someone else left open, or a link to elsewhere: no socket at all.
    qunsetenv("XDG_RUNTIME_DIR");
    ::chmod(QFile::encodeName(fallback).constData(), 0777);
    // An open fallback is not taken over by tightening its mode; the answer is an empty path, and
    // the copy goes without a socket.
    EXPECT_EQ(SingleInstance::socketFolder(), QString());
    ASSERT_TRUE(QDir(fallback).removeRecursively());
    // The link takes the name of the fallback just removed and points to a folder of the user's
    // own, so the refusal is for its being a link.
    ASSERT_TRUE(QFile::link(base.path(), fallback));
    EXPECT_EQ(SingleInstance::socketFolder(), QString());
    const QString key =
        QStringLiteral("tl-private-") + QString::number(QCoreApplication::applicationPid());
    QTemporaryDir home;
    SingleInstance nowhere(home.path(), key);
    EXPECT_EQ(nowhere.serverName(), QString());
    EXPECT_EQ(nowhere.check(), SingleInstance::Role::First) << "the lock alone still holds";
    EXPECT_FALSE(SingleInstance(home.path(), key).askFirstToShow("t"));

    // Two homes of one user: two first copies, each reachable on a socket of its own.
    ASSERT_TRUE(QFile::remove(fallback));
    QTemporaryDir otherHome;
    // Both have the same key and differ only in their folder, so the folder has to be part of the
    // socket's name; otherwise the two would listen in the same place.
    SingleInstance a(home.path() + QStringLiteral("/a"), key), b(otherHome.path(), key);
    ASSERT_EQ(a.check(), SingleInstance::Role::First);
    ASSERT_EQ(b.check(), SingleInstance::Role::First);
    EXPECT_NE(a.serverName(), b.serverName());
    EXPECT_TRUE(a.serverName().startsWith(fallback + QLatin1Char('/')));
    int shownA = 0, shownB = 0;
    QObject::connect(&a, &SingleInstance::showRequested, [&] { ++shownA; });
    QObject::connect(&b, &SingleInstance::showRequested, [&] { ++shownB; });
    QThread asker;
    // With no receiver object named, the lambda runs in the thread that emits started, which is
    // the new one. So the blocking request is made there, and this thread is free to answer it.
    QObject::connect(&asker, &QThread::started, [&] {
        SingleInstance(home.path() + QStringLiteral("/a"), key).askFirstToShow("t");
        asker.quit();
    });
    asker.start();
    // Waits for the thread's end as well as the request, because a QThread must not be destroyed
    // while it still runs.
    EXPECT_TRUE(test::waitUntil([&] { return shownA == 1 && asker.isFinished(); }));
    EXPECT_EQ(shownB, 0);
}

TEST(SingleInstance, AnUnwritableFolderSkipsTheCheck)
{
    // No folder can be made under /proc, even by root, so the lock cannot be tried. The answer is
    // Failed, not Second, and the caller can tell no lock from a lock held by another.
    SingleInstance check(QStringLiteral("/proc/tunelarke-cannot-be-made"), QStringLiteral("tl"));
    EXPECT_EQ(check.check(), SingleInstance::Role::Failed);
}

TEST(StartUp, ASecondCopyBringsTheFirstForwardAsksAndEndsWithoutSound)
{
    // Both answers are tried because both end the second copy with status 0.
    for (const MsgAnswer answer : {MsgAnswer::OK, MsgAnswer::Cancel}) {
        test::ProgramRig second([](StartError*) { return test::silentEngine(); });
        const QString folder = second.dir.path();
        // Folder and key have to be the ones the rig's program uses, or the two copies would not
        // meet.
        const QString key =
            QStringLiteral("tunelarke-test-") + QString::number(QCoreApplication::applicationPid());
        // The running copy, answering from its own event loop.
        std::atomic<int> requests{0};
        // Shared by the two threads while both run, hence atomic. token can be a plain value
        // because it is read only after the join.
        std::atomic<bool> ready{false}, stop{false};
        QByteArray token;
        std::thread firstCopy([&] {
            QEventLoop loop;  // this thread's events, before its socket is made
            SingleInstance first(folder, key);
            if (first.check() != SingleInstance::Role::First) {
                ready = true;  // the test fails on the missing request, it does not hang
                return;
            }
            QObject::connect(&first, &SingleInstance::showRequested, [&](const QByteArray& t) {
                token = t;
                ++requests;
            });
            // Set only once the lock is held and the signal is connected; the second copy is not
            // started before that, so it cannot come first or ask unheard.
            ready = true;
            while (!stop)
                loop.processEvents(QEventLoop::AllEvents, 20);
        });
        while (!ready)
            QThread::msleep(5);

        // start() changes the application's display name, which outlives the rig, so the old one
        // is kept for the comparison and put back at the end of the round.
        const QString title = QGuiApplication::applicationDisplayName();
        // The desktop hands its activation token over in this variable. The second copy passes it
        // on with its request, where the first copy receives it.
        qputenv("XDG_ACTIVATION_TOKEN", "from-the-desktop");
        second.dialogs.answerMessage(answer);
        const auto status = second.program->start();
        qunsetenv("XDG_ACTIVATION_TOKEN");
        // The first copy has to keep running until start() is back, since it answers during that
        // call.
        stop = true;
        firstCopy.join();

        EXPECT_EQ(requests, 1);
        EXPECT_EQ(token, QByteArray("from-the-desktop"));
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(second.enginesMade, 0);  // no server connection, capture or SoundFont just to end
        EXPECT_EQ(second.program->window(), nullptr);
        ASSERT_EQ(second.dialogs.messages().size(), 1u);
        EXPECT_EQ(second.dialogs.messages()[0].text, QStringLiteral("     Do you want to exit ?"));
        EXPECT_EQ(second.dialogs.messages()[0].title, QStringLiteral("Tunelarke"));
        EXPECT_EQ(second.dialogs.messages()[0].buttons, MsgButtons::OKCancel);
        EXPECT_EQ(QGuiApplication::applicationDisplayName(),
                  title + QStringLiteral("... duplicate instance."));
        QGuiApplication::setApplicationDisplayName(title);
    }
}

TEST(StartUp, TheRunningCopyComesForwardWhenAsked)
{
    StartRig rig;
    ASSERT_FALSE(rig.program->start().has_value());
    // Minimized first, so that coming forward has something to undo. A minimized window can still
    // count as visible, which is why isMinimized is asked as well.
    rig.window().showMinimized();
    rig.program->bringToFront("token");
    EXPECT_EQ(rig.program->frontRequests(), 1);
    EXPECT_TRUE(rig.window().isVisible());
    EXPECT_FALSE(rig.window().isMinimized());
}
