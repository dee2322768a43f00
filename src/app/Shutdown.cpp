// Ending the program: the exit question and the release of everything in one order.
#include "Shutdown.h"

#include "engine/modDirectShow.h"
#include "karaoke/Karaoke.h"
#include "karaoke/LyricDisplay.h"
#include "karaoke/LyricsScreen.h"
#include "music/SongPlayer.h"
#include "platform/Dialogs.h"
#include "voice/TakePlayer.h"
#include "voice/VoiceRecorder.h"
#include "widgets/BusyPointer.h"
#include "widgets/NCTWavPlayer.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace tunelarke
{

Shutdown::Shutdown(Parts parts, QObject* parent) : QObject(parent), m_p(parts) {}

bool Shutdown::confirm()
{
    if (m_ending)
        return true;
    const QString title = QString::fromLatin1(kProgramTitle);
    if (m_p.dialogs.MsgBox(QString::fromLatin1(kQuestion), title, MsgButtons::OKCancel,
                           MsgIcon::Question)
        != MsgAnswer::OK)
        return false;
    if (m_p.NCT2.isRecording() || m_p.NCT2.holdsUnsavedSound()) {
        if (m_p.dialogs.MsgBox(QString::fromLatin1(kUnsavedQuestion), title, MsgButtons::OKCancel,
                               MsgIcon::Question)
            != MsgAnswer::OK)
            return false;
    }
    return true;
}

bool Shutdown::fromExitButton()
{
    if (m_ending)
        return true;
    if (!confirm())
        return false;
    release();
    return true;
}

bool Shutdown::fromClose()
{
    return fromExitButton();
}

void Shutdown::fromOutside()
{
    if (!m_ending)
        release();
}

void Shutdown::keepFilesOnLostDisplay()
{
    m_ending = true;
    if (m_p.recorder.isCapturing())
        m_p.recorder.StopRecording();
    m_p.NCT2.Stop();
}

void Shutdown::release()
{
    m_ending = true;
    BusyPointer busy;
    // The take being recorded is completed first: its file gets its true length.
    if (m_p.recorder.isCapturing())
        m_p.recorder.StopRecording();
    m_p.NCT2.Stop();
    // Every other window of the program closes: the effect dialogs, the lyrics screen, and any
    // other window still open (the language window).
    m_p.takePlayer.UnloadEffectDialogs();
    if (m_p.lyrics.hasForm1())
        m_p.lyrics.Form1().close();
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != &m_p.window && other->isVisible() && !other->inherits("QMenu"))
            other->close();
    // The players, then the take buffer they might play through.
    m_p.songPlayer.CloseMusicPlayer();
    m_p.mp3.TerminateEngine();
    m_p.NCT1.setActive(false);
    m_p.takePlayer.releaseTakeBuffer();
    m_p.Cl.CloseDevice();
    // No timer of the window fires again; its handlers are told by ending().
    for (QTimer* timer : m_p.window.findChildren<QTimer*>())
        timer->stop();
    QCoreApplication::exit(0);
    emit ended(0);
}

}  // namespace tunelarke
