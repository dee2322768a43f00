// Saving the sung song, and the saved song's buttons.
#include "SongSaver.h"

#include "CommandTable.h"

#include "VoiceTools.h"
#include "engine/FileAccess.h"

#include "platform/Dialogs.h"
#include "widgets/BusyPointer.h"
#include "widgets/Lamp.h"
#include "widgets/NCTWavPlayer.h"
#include "widgets/ShapedButton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QWidget>

#include <optional>

namespace tunelarke
{

namespace
{

const QString kToolTitle = QStringLiteral(" Tunelarke ");

}  // namespace

const QString& SongSaver::wavFilter()
{
    static const QString text = QStringLiteral("Wav Files (*.wav)|*.wav");
    return text;
}

SongSaver::SongSaver(Parts parts, Controls controls, QObject* parent)
    : QObject(parent), m_p(std::move(parts)), m_c(controls)
{
    onCommand(m_c.Cmdstr, this, [this] { Cmdstr_Click(); });
    onCommand(m_c.Cmdfinish, this, [this] { Cmdfinish_Click(); });
    onCommand(m_c.BSS16, this, [this] { BSS16_Click(); });
    onCommand(m_c.BSS17, this, [this] { BSS17_Click(); });
    onCommand(m_c.BSS18, this, [this] { BSS18_Click(); });
    onCommand(m_c.BSS19, this, [this] { BSS19_Click(); });
    onCommand(m_c.Command13, this, [this] { Command13_Click(); });
    onCommand(m_c.Command15, this, [this] { Command15_Click(); });
    // Starting a running QTimer restarts it, so after repeated presses the lamp goes out kLampMs
    // after the last one.
    for (QTimer* timer : {&m_timer5, &m_timer6}) {
        timer->setInterval(kLampMs);
        timer->setSingleShot(true);
    }
    connect(&m_timer5, &QTimer::timeout, this, [this] { m_c.Shape2->setLit(false); });
    connect(&m_timer6, &QTimer::timeout, this, [this] { m_c.Shape3->setLit(false); });
    connect(&m_p.NCT2, &NCTWavPlayer::recordingLimitReached, this,
            &SongSaver::recordingLimitReached);
}

// The platform may report no music folder, or one that does not exist, so both are tested before
// falling back to the home folder.
QString SongSaver::saveFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music;
    return QDir::homePath();
}

// Adds the suffix and never replaces one: "song" becomes "song.wav", "song.mp3" becomes
// "song.mp3.wav", and "song.WAV" stays as it is.
QString SongSaver::withWavSuffix(const QString& path)
{
    if (path.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".wav");
}

// --- Saving the song ---

void SongSaver::Cmdstr_Click()
{
    m_p.resetTakePath();
    m_p.NCT1.setActive(false);
    m_p.NCT2.NewWave(kChannels, kRate);
    m_p.NCT2.setActive(false);
    // Kept so that the status line can be put back if recording does not start.
    const QString before = m_c.status->text();
    m_c.status->setText(QStringLiteral("RECORDING ..."));
    // The box comes before Record(), so the time the user takes to answer it is not part of the
    // recording.
    m_p.dialogs.MsgBox(QStringLiteral("When the song finish to play - press  finish "),
                       QStringLiteral("Mid to Wav"), MsgButtons::OK, MsgIcon::Information);
    m_p.transport.StopPlayback();
    // Recording has to be running before PlayTake() below, or the beginning of the song would be
    // missing from the file. If it fails, the take is not played.
    if (!m_p.NCT2.Record()) {
        m_c.status->setText(before);
        m_p.dialogs.MsgBox(QStringLiteral("The song cannot be saved: recording could not start.")
                               + QChar('\r') + m_p.NCT2.errorText(),
                           kToolTitle, MsgButtons::OK, MsgIcon::Critical);
        return;
    }
    m_p.transport.PlayTake();
}

// Ends the recording, asks for a name and checks it before writing. None of the early returns
// clears NCT2's recording, so the user can press Finish again and choose another name.
void SongSaver::Cmdfinish_Click()
{
    m_c.status->setText(QStringLiteral("Done"));
    m_p.clearLyrics();
    // The recorder stops before the playback does, so the cut in the music is not recorded.
    m_p.NCT2.Stop();
    m_p.transport.StopPlayback();
    // An empty recording is turned away before a file name is asked for.
    if (m_p.NCT2.content().frames() == 0) {
        m_c.status->setText(QStringLiteral("Nothing recorded to save."));
        m_p.dialogs.MsgBox(
            QStringLiteral("There is nothing recorded to save yet.") + QChar('\r')
                + QStringLiteral("Press Start, let the song play, then press Finish."),
            kToolTitle, MsgButtons::OK, MsgIcon::Information);
        return;
    }
    const QString answer = AskSavePath(QStringLiteral("save as"), 1);
    // The user cancelled: no file is written, and the last saved path stays as it was.
    if (answer.isEmpty())
        return;
    // The suffix is completed before the checks below, so they look at the very name that will be
    // written. For "song" it is "song.wav" that gets compared with the take and tested on disk.
    const QString path = withWavSuffix(answer);
    if (sameFile(path, m_p.takePath())) {
        m_p.dialogs.MsgBox(QStringLiteral("The song cannot be saved as ") + path + QChar('\r')
                               + QStringLiteral("That file holds your take, and the next recording "
                                                "would replace it. Please choose another name."),
                           kToolTitle, MsgButtons::OK, MsgIcon::Critical);
        return;
    }
    // A name that is there but no regular file (a folder, a pipe) is never written through.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        // exists() follows links and is false for a link whose target is missing, which is why
        // links are asked about separately. A name that is still free skips this test.
        if (SoundError why; !isRegularFile(path, &why)) {
            m_p.dialogs.MsgBox(QStringLiteral("The song cannot be saved as ") + path + QChar('\r')
                                   + QStringLiteral("Tunelarke cannot write it: %1. Please choose "
                                                    "another name.")
                                         .arg(why.text),
                               kToolTitle, MsgButtons::OK, MsgIcon::Critical);
            return;
        }
    }
    // repaint() draws at once. A plain update() would wait for the event loop, which does not run
    // while the file is being written, and the window could keep the traces of the closed file
    // dialog.
    if (QWidget* window = m_c.Cmdfinish->window())
        window->repaint();
    // Held in an optional so the busy pointer can be ended before a message box opens; otherwise
    // it would still show while the user has to answer.
    std::optional<BusyPointer> busy(std::in_place);
    if (!m_p.NCT2.SaveFile(path)) {
        busy.reset();
        m_c.status->setText(QStringLiteral("The song was not saved."));
        m_p.dialogs.MsgBox(QStringLiteral("The song could not be saved as ") + path + QChar('\r')
                               + m_p.NCT2.errorText() + QChar('\r')
                               + QStringLiteral("The recording is kept: press Finish to try "
                                                "another name or folder."),
                           kToolTitle, MsgButtons::OK, MsgIcon::Critical);
        return;
    }
    busy.reset();
    commands(CommandMoment::SongSaved);
    // Set only after a successful save. changeSavedLevel rewrites this file, so a failed save must
    // leave the path of the earlier song in place.
    m_savedPath = path;
    m_p.dialogs.MsgBox(QStringLiteral("Song was saved.  * If you want to start a new song - dont "
                                      "forget to select the microphone again."),
                       QStringLiteral("Song was saved."), MsgButtons::OK, MsgIcon::Information);
    m_c.status->setText(QStringLiteral("Song was saved ."));
}

QString SongSaver::AskSavePath(const QString& title, int kind)
{
    FileDialogRequest request;
    request.title = title;
    request.initialFolder = saveFolder();
    request.fileName = QString();
    request.flags = HideReadOnly;
    // Kind 0 shows no dialog and gives the same empty answer that Cmdfinish_Click takes as
    // cancelled.
    if (kind == 0)
        return {};
    request.filter = wavFilter();
    request.defaultSuffix = QStringLiteral("wav");
    return m_p.dialogs.ShowSave(request);
}

// Only tells the user. What was recorded stays in NCT2, and Finish saves it in the usual way.
void SongSaver::recordingLimitReached()
{
    m_c.status->setText(QStringLiteral("The recording reached its longest and stopped: press "
                                       "Finish to save it."));
}

// --- The saved song ---

void SongSaver::commands(CommandMoment moment)
{
    applyCommands(m_c.command9->window(), moment);
}

// Returns true when the action must not go on, with the reason already in the status line. The
// play and level buttons ask it first; the two stop buttons do not.
bool SongSaver::refuseWhileRecording()
{
    if (!m_p.NCT2.isRecording())
        return false;
    m_c.status->setText(QStringLiteral("The song is being saved: press Finish first."));
    return true;
}

// Does what Command13_Click does, and also lights Shape2 until m_timer5 runs out.
void SongSaver::BSS16_Click()
{
    if (refuseWhileRecording())
        return;
    m_c.Shape2->setLit(true);
    m_timer5.start();
    m_p.NCT2.Play();
}

void SongSaver::Command13_Click()
{
    if (refuseWhileRecording())
        return;
    m_p.NCT2.Play();
}

void SongSaver::BSS17_Click()
{
    m_c.Shape3->setLit(true);
    m_timer6.start();
    m_p.NCT2.Stop();
}

void SongSaver::Command15_Click()
{
    m_p.NCT2.Stop();
}

void SongSaver::BSS18_Click()
{
    changeSavedLevel(true);
}

void SongSaver::BSS19_Click()
{
    changeSavedLevel(false);
}

// Changes the level of the sound in NCT2 and, if the song was saved before, writes it back to the
// same file. Each way out after the buttons are switched must give them back through commands(),
// or they would stay as ToolBegins or SofterBegins left them.
void SongSaver::changeSavedLevel(bool louder)
{
    if (refuseWhileRecording())
        return;
    // Its stop would take the music from under a take being recorded.
    if (m_p.transport.takeRecording && m_p.transport.takeRecording()) {
        // The takeRecording callback may be unset, which counts as no take being recorded.
        m_c.status->setText(QStringLiteral("A take is being recorded: press End first."));
        return;
    }
    std::optional<BusyPointer> busy(std::in_place);
    NCTWavPlayer& nct2 = m_p.NCT2;
    m_p.transport.StopPlayback();
    commands(louder ? CommandMoment::ToolBegins : CommandMoment::SofterBegins);
    // Louder never passes full scale: where it would, the song goes only as far as its peak
    // allows.
    double applied = kLouderPercent;
    // RaiseLevel reports through applied how far it really went. It starts at the full
    // kLouderPercent, and the closing message compares the two to tell whether the peak held the
    // song back.
    if (louder)
        nct2.RaiseLevel(kLouderPercent, VoiceTools::kNormalizePercent, &applied);
    else
        nct2.ChangeLevel(kSofterPercent);
    // Louder gives the controls back in two steps, this one and PlayBack after the save; softer
    // gives both back at the end.
    if (louder)
        commands(CommandMoment::ToolsBack);
    // Before any save there is no file of the saved song: only NCT2's sound changes.
    if (!m_savedPath.isEmpty() && !nct2.SaveFile(m_savedPath)) {
        // The text is taken now because the OpenFile below works on the same player and could
        // replace the error of the failed save.
        const QString reason = nct2.errorText();
        // What is shown and played is what the file still holds.
        if (!nct2.OpenFile(m_savedPath))
            nct2.Close();
        // The pointer and the buttons are restored before the box, so a failed write leaves the
        // window usable.
        busy.reset();
        commands(CommandMoment::ToolsAndPlayBack);
        m_p.dialogs.MsgBox(QStringLiteral("The saved song could not be written again as ")
                               + m_savedPath + QChar('\r') + reason,
                           kToolTitle, MsgButtons::OK, MsgIcon::Critical);
        return;
    }
    // Handles waiting events, such as repaints, before the play controls come back. Other handlers
    // can run inside this call.
    QCoreApplication::processEvents();
    if (louder) {
        m_p.transport.StopPlayback();
        m_p.transport.setLed(TransportCommands::kLedFull);
        commands(CommandMoment::PlayBack);
    } else {
        commands(CommandMoment::ToolsAndPlayBack);
        m_p.transport.setLed(513.0);
    }
    m_p.transport.StopPlayback();
    busy.reset();
    const QString done =
        louder ? QStringLiteral("Mix level Amplifyed . ") : QStringLiteral("Mix level decreased.");
    // The second line appears only when louder fell short of kLouderPercent; softer always shows
    // the plain text.
    m_p.dialogs.MsgBox(louder && applied < kLouderPercent
                           ? done + QChar('\r') + VoiceTools::raisedOnlyText(applied)
                           : done,
                       kToolTitle, MsgButtons::OK, MsgIcon::Information);
}

}  // namespace tunelarke
