// The main window's side commands.
#include "SideCommands.h"

#include "HelpWindow.h"
#include "frmeng.h"
#include "platform/AppPaths.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "song/SongFactory.h"
#include "voice/EffectSettings.h"
#include "voice/TakePlayer.h"
#include "widgets/ClickLabel.h"
#include "widgets/DynaSlider.h"
#include "widgets/Lamp.h"
#include "widgets/Look.h"
#include "widgets/ShapedButton.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardPaths>

namespace tunelarke
{

namespace
{

// The KAR player's level while the music is off: the sequencer raises it to its lowest, 5000.

}  // namespace

const QString& SideCommands::SongSearchPage1()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold on to it. The other address and section functions work the same
    // way.
    static const QString address = QStringLiteral("https://www.mutopiaproject.org/");
    return address;
}

const QString& SideCommands::SongSearchPage2()
{
    static const QString address =
        QStringLiteral("https://commons.wikimedia.org/wiki/Category:MIDI_files");
    return address;
}

// A fragment name rather than an address: Label13_Click hands it to openHelp, which opens the help
// page at that anchor.
const QString& SideCommands::HomePageSection()
{
    static const QString section = QStringLiteral("about");
    return section;
}

// Order is preference, since startVolumeControl stops at the first entry that starts. Each entry
// gives the program, its arguments for input devices, those for output devices, and a second
// program it depends on. The terminal entry needs that last field: a terminal can start even where
// alsamixer is not installed, and would then count as a success.
const std::vector<SideCommands::VolumeProgram>& SideCommands::volumePrograms()
{
    static const std::vector<VolumeProgram> programs{
        {QStringLiteral("pavucontrol"),
         {QStringLiteral("--tab=4")},
         {QStringLiteral("--tab=3")},
         {}},
        {QStringLiteral("pavucontrol-qt"),
         {QStringLiteral("--tab"), QStringLiteral("4")},
         {QStringLiteral("--tab"), QStringLiteral("3")},
         {}},
        {QStringLiteral("gnome-control-center"),
         {QStringLiteral("sound")},
         {QStringLiteral("sound")},
         {}},
        {QStringLiteral("x-terminal-emulator"),
         {QStringLiteral("-e"), QStringLiteral("alsamixer"), QStringLiteral("-V"),
          QStringLiteral("capture")},
         {QStringLiteral("-e"), QStringLiteral("alsamixer"), QStringLiteral("-V"),
          QStringLiteral("playback")},
         QStringLiteral("alsamixer")},
    };
    return programs;
}

QString SideCommands::helpFolder()
{
    return QDir(AppPaths::sharedDataFolder()).filePath(QStringLiteral("help"));
}

SideCommands::SideCommands(Parts parts, Controls controls, QObject* parent)
    : QObject(parent), m_p(std::move(parts)), m_c(controls)
{
    // Ties a button's press to a member function. With `this` as context object, Qt drops the
    // connection when this object is destroyed, so no press reaches a dead one.
    const auto on = [this](ShapedButton* button, void (SideCommands::*command)()) {
        connect(button, &ShapedButton::Pressed, this, [this, command] { (this->*command)(); });
    };
    on(m_c.BSS2, &SideCommands::BSS2_Click);
    on(m_c.BSS3, &SideCommands::BSS3_Click);
    on(m_c.BSS4, &SideCommands::BSS4_Click);
    on(m_c.BSS5, &SideCommands::BSS5_Click);
    on(m_c.BSS6, &SideCommands::BSS6_Click);
    on(m_c.BSS8, &SideCommands::BSS8_Click);
    on(m_c.BSS10, &SideCommands::BSS10_Click);
    on(m_c.BSS12, &SideCommands::BSS12_Click);
    on(m_c.BSS14, &SideCommands::BSS14_Click);
    on(m_c.BSS15, &SideCommands::BSS15_Click);
    // Both exit buttons share the one callback from Parts, which must be set: calling an empty
    // std::function throws.
    for (ShapedButton* exit : {m_c.BSS11, m_c.BSS13})
        connect(exit, &ShapedButton::Pressed, this, [this] { m_p.exitButton(); });
    connect(m_c.Label13, &ClickLabel::clicked, this, [this] { Label13_Click(); });
    // toggled fires only when the state really changes, whether through BSS6_Click or by other
    // code setting the box, so the music follows the box either way.
    connect(m_c.Check1, &QCheckBox::toggled, this, [this] { ApplyMusicSwitch(); });
    // The highlight faces: the first move over one of these shows its third face, for good.
    for (ShapedButton* button : {m_c.BSS4, m_c.BSS5, m_c.BSS6, m_c.BSS11, m_c.BSS14}) {
        // The handler has to disconnect itself, but its handle exists only once connect has
        // returned. The shared pointer is captured first and filled afterwards, and the handler's
        // copy keeps the handle alive.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(button, &ShapedButton::MouseMoved, this, [button, connection] {
            button->setUpFace(button->DisabledFace());
            disconnect(*connection);
        });
    }
    // Lets eventFilter see the background's events before the background handles them.
    m_c.background->installEventFilter(this);
}

// --- Volume controls ---

void SideCommands::BSS2_Click()
{
    startVolumeControl(true);
}

void SideCommands::BSS3_Click()
{
    startVolumeControl(false);
}

// Tries each candidate until one starts. With no pavucontrol or pavucontrol-qt on the path but
// gnome-control-center present, the first two are passed over and the third is started with
// "sound" for either list.
void SideCommands::startVolumeControl(bool recording)
{
    // The candidates are different programs: the first that starts is enough.
    for (const VolumeProgram& candidate : volumePrograms()) {
        const QString found = QStandardPaths::findExecutable(candidate.program);
        if (found.isEmpty())
            continue;
        if (!candidate.alsoNeeded.isEmpty()
            && QStandardPaths::findExecutable(candidate.alsoNeeded).isEmpty())
            continue;
        // A program that is found but fails to start doesn't end the search; the next candidate
        // gets its turn.
        if (m_p.shell.startProgram(found, recording ? candidate.recording : candidate.playback))
            return;
    }
    m_c.status->setText(QStringLiteral("No volume control was found: install the package "
                                       "pavucontrol (sudo apt install pavucontrol)."));
}

// --- Help and web pages ---

void SideCommands::BSS4_Click()
{
    // The dialog lives on the stack and exec() blocks until it closes, so its connection to
    // openHelp ends with this call.
    frmeng languages(m_c.background);
    connect(&languages, &frmeng::helpChosen, this,
            [this](const QString& fileName) { openHelp(fileName); });
    languages.exec();
}

// Tries the desktop first and falls back to HelpWindow only when the shell answers false. The
// file's existence is checked before either, so a missing file gives the message box and not an
// empty window.
void SideCommands::openHelp(const QString& fileName, const QString& section)
{
    const QString path = QDir(helpFolder()).filePath(fileName);
    if (!QFileInfo::exists(path)) {
        m_p.dialogs.MsgBox(QStringLiteral("The help file was not found. It was looked for here:")
                               + QChar('\r') + QDir::toNativeSeparators(path),
                           QStringLiteral("Tunelarke help"), MsgButtons::OK, MsgIcon::Critical);
        return;
    }
    const bool opened =
        section.isEmpty() ? m_p.shell.openDocument(path) : m_p.shell.openDocumentAt(path, section);
    if (opened)
        return;
    // The absolute path makes a complete file URL. For help_eng.htm with section "about" it ends
    // in help_eng.htm#about; the default null section adds no fragment.
    QUrl page = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    page.setFragment(section);
    // Shown without blocking, so it must outlive this function: it deletes itself on closing, or
    // goes with its parent, the background.
    auto* window = new HelpWindow(page, m_c.background);
    window->show();
}

void SideCommands::BSS8_Click()
{
    m_p.shell.openAddress(SongSearchPage1());
}

void SideCommands::BSS10_Click()
{
    m_p.shell.openAddress(SongSearchPage2());
}

void SideCommands::Label13_Click()
{
    openHelp(QStringLiteral("help_eng.htm"), HomePageSection());
}

// --- Switches ---

void SideCommands::flip(QCheckBox* box, Lamp* lamp)
{
    // setChecked emits toggled before it returns, so for Check1 the music has already changed when
    // the lamp is coloured. The lamp is set only here: changing a box directly leaves its colour
    // as it was.
    box->setChecked(!box->isChecked());
    lamp->setColor(box->isChecked() ? look::switchOn : look::switchOff);
}

void SideCommands::BSS5_Click()
{
    flip(m_c.Chk2, m_c.Shape12);
}

void SideCommands::BSS6_Click()
{
    flip(m_c.Check1, m_c.Shape11);
}

// Passes on the box's present state rather than flipping anything, so a repeated call sends the
// same value.
void SideCommands::ApplyMusicSwitch()
{
    m_p.song.current()->applyMusicSwitch(m_c.Check1->isChecked());
}

// --- Voice effects ---

void SideCommands::BSS12_Click()
{
    if (!m_p.takePlayer.takeBuffer())
        return;  // no take loaded: nothing to edit
    m_p.effects.editReverb();
}

// Unlike BSS12_Click, this doesn't depend on a loaded take.
void SideCommands::BSS14_Click()
{
    m_p.effects.showSharedReverb();
}

void SideCommands::BSS15_Click()
{
    m_p.reverseVoice();
}

// --- Dragging the window by its background ---

bool SideCommands::eventFilter(QObject* watched, QEvent* event)
{
    // A press that a child widget ignores is passed on to its parent, so the background can
    // receive presses made over its children. childAt rules those out, and only a left press on
    // bare background starts a move.
    if (watched == m_c.background && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const QPoint at = press->position().toPoint();
        if (press->button() == Qt::LeftButton && !m_c.background->childAt(at)
            && m_p.startSystemMove)
            m_p.startSystemMove();
    }
    // The base class answers false, so the press still reaches the background after a move has
    // been requested.
    return QObject::eventFilter(watched, event);
}

}  // namespace tunelarke
