// The take transport: load a song, record a take over it, stop, hear it back, stop.
#include "TakeTransport.h"

#include "engine/AudioEngine.h"
#include "engine/ClockedMusic.h"
#include "engine/FileAccess.h"
#include "karaoke/Karaoke.h"
#include "karaoke/LyricDisplay.h"
#include "karaoke/LyricPanel.h"
#include "platform/AppPaths.h"
#include "platform/Dialogs.h"
#include "song/SongFactory.h"
#include "voice/CommandTable.h"
#include "voice/EffectSettings.h"
#include "voice/TakePlayer.h"
#include "voice/VoiceRecorder.h"
#include "voice/VoiceSync.h"
#include "widgets/BusyPointer.h"
#include "widgets/DynaSlider.h"
#include "widgets/Lamp.h"
#include "widgets/NCTWavPlayer.h"
#include "widgets/ShapedButton.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace tunelarke
{

namespace
{

// Carries a take through its steps: a song is loaded, the voice is recorded over it, the recording
// is ended, and voice and song are played back together. The steps share the song path, from which
// kind() picks the player to start or stop. The start frames of voice and music, read when
// recording ends, give takeDelta; playback turns it and the delay slider into planned start frames
// for both. A timer then moves the take if the music came in late. Ending a take leads straight to
// playback, and loading leads to recording when the help box is ticked.
constexpr char16_t kCr = u'\r';

const QString& autoHelpText()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QString text =
        QStringLiteral(" Step 1: Select a song to sing with :") + kCr
        + QStringLiteral(
            " Wav ,Mp3 , Mid ,Rmi or Kar    (Kar files are songs with music + lyrics ).")
        + kCr
        + QStringLiteral(
            " If you want to search and download songs (free) you can try the Find Songs button.")
        + kCr
        + QStringLiteral("(You can disable these auto help msgs by pressing the help off button )");
    return text;
}

const QString& playHelpText()
{
    static const QString text =
        QStringLiteral("Once you press the Ok button you will hear the music playing.") + kCr
        + QStringLiteral("you can start singing ,when done press the Stop button.");
    return text;
}

}  // namespace

// The busy pointer of one command: shown and put back as the command's steps say, and always back
// to normal when the command ends, whichever way it ends.
class TakeTransport::Pointer
{
  public:
    void busy()
    {
        // A second busy() keeps the pointer already shown, so a command may call it again after a
        // step without stacking pointers that normal() would have to undo one by one.
        if (!m_busy)
            m_busy.emplace();
    }
    void normal() { m_busy.reset(); }

  private:
    std::optional<BusyPointer> m_busy;
};

TakeTransport::TakeTransport(Parts parts, Controls controls, QObject* parent)
    : QObject(parent), m_p(parts), m_c(controls)
{
    connect(m_c.command6, &QPushButton::clicked, this, [this] { LoadSong(); });
    connect(m_c.command7, &ShapedButton::Pressed, this, [this] { RecordTake(); });
    connect(m_c.command8, &ShapedButton::Pressed, this, [this] { EndTake(); });
    connect(m_c.command9, &ShapedButton::Pressed, this, [this] { PlayTake(); });
    connect(m_c.command10, &ShapedButton::Pressed, this, [this] { StopPlayback(); });
    // The delay acts on the value the singer sets, not on every step of a drag.
    m_c.HScroll2->setTracking(false);
    connect(m_c.HScroll2, &QScrollBar::valueChanged, this, [this] { HScroll2_Change(); });
    connect(m_c.Command22, &QPushButton::clicked, this, [this] { Command22_Click(); });
    connect(&m_timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(&m_tmrtimer, &QTimer::timeout, this, [this] { Tmrtimer_Timer(); });
    m_timer1.setInterval(kSecondMs);
    m_tmrtimer.setInterval(kPlayTickMs);
    connect(&m_p.Cl, &Karaoke::statusText, m_c.status, &QLineEdit::setText);
    // Both commands capture this object, so the destructor has to take them back.
    m_p.takePlayer.setTransportCommands([this] { StopPlayback(); }, [this] { PlayTake(); });
}

TakeTransport::~TakeTransport()
{
    // Empty commands replace the ones that point to this object, so the take player cannot call
    // into it once it is gone.
    m_p.takePlayer.setTransportCommands({}, {});
}

std::shared_ptr<Song> TakeTransport::song()
{
    return m_p.song.current();
}

ClockedMusic* TakeTransport::music()
{
    return song()->music();
}

void TakeTransport::setLed(double width)
{
    // The exact width is kept here while the widget gets whole pixels: the 0.2 that RecordTake
    // sets is stored as 0.2 but shown as 0.
    m_ledWidth = width;
    m_c.led->resize(static_cast<int>(std::lround(width)), m_c.led->height());
}

void TakeTransport::commands(CommandMoment moment, bool takeRecording)
{
    applyCommands(m_c.command6->window(), moment, takeRecording);
    emit commandsAt(moment, takeRecording);
}

std::int64_t TakeTransport::startBase() const
{
    // The start lies a little ahead of the engine's clock, so that music and take can both be
    // given their frames before the first of them is due.
    return m_p.engine.engineFrame() + kStartAheadFrames;
}

// --- LoadSong ---

QString TakeTransport::whyNotASong(const QString& path) const
{
    if (sameFile(path, AppPaths::takeFile()))
        return QStringLiteral("\"%1\" is the file of your recorded voice, not a song: choose a "
                              "song to sing with. Your recorded voice is kept.")
            .arg(QFileInfo(path).fileName());
    if (SoundError why; !isRegularFile(path, &why))
        return QStringLiteral("Tunelarke cannot play the song \"%1\": %2.")
            .arg(QFileInfo(path).fileName(), why.text);
    return {};
}

void TakeTransport::LoadSong()
{
    emit commandBegins(Command::LoadSong);
    Pointer pointer;
    pointer.busy();
    for (;;) {
        if (m_c.Chk2->isChecked())
            m_p.dialogs.MsgBox(autoHelpText(), QStringLiteral("Tunelarke auto help"),
                               MsgButtons::OK, MsgIcon::None);
        FileDialogRequest request;
        request.initialFolder = AppPaths::programFolder();
        request.filter = QStringLiteral(
            "Music Files (*.mid;*.wav;*.mp3;*.kar;*.rmi)|*.mid;*.wav;*.mp3;*.kar;*.rmi");
        request.flags = HideReadOnly | FileMustExist;
        // The take lives in the program folder too, but it is never a song.
        request.hiddenFiles = QStringList{AppPaths::takeFile()};
        const QString chosen = m_p.dialogs.ShowOpen(request);
        // Cancelled: the song, its controls and the take stay exactly as they were.
        if (chosen.isEmpty())
            return;
        // Nothing is stopped or deleted for a file that cannot be a song: the take is kept.
        if (const QString why = whyNotASong(chosen); !why.isEmpty()) {
            pointer.normal();
            m_p.dialogs.MsgBox(why, QString::fromLatin1(kProgramTitle), MsgButtons::OK,
                               MsgIcon::Critical);
            return;
        }

        m_p.Picture1.Cls();
        m_c.VScroll1->setValue(0);
        setLed(0);
        commands(CommandMoment::SongChosen);
        // Whatever plays stops here: the stop button goes off with the song it would stop, and
        // two songs never play at once.
        stopEverything();

        m_p.transport.songPath = chosen;
        m_p.song.renew();

        // A new song replaces the last take.
        m_p.takePlayer.releaseTakeBuffer();
        m_p.transport.takePath = AppPaths::takeFile();
        m_p.transport.takeDelta = 0;
        m_p.transport.takeKey = 0;
        m_p.transport.takeSpeed = 1.0;
        QFile::remove(m_p.transport.takePath);
        m_p.NCT1.NewWave(VoiceRecorder::kCaptureFormat.channels,
                         VoiceRecorder::kCaptureFormat.samplesPerSec);
        m_p.NCT1.SaveFile(m_p.transport.takePath);
        m_p.NCT1.Close();
        m_c.txtPathToFile->setText(m_p.transport.takePath);

        m_c.status->setText(m_p.transport.songPath);
        m_c.Picture6->setLit(true);
        pointer.busy();
        // While the song opens the window still repaints, but record waits for the song: a take
        // started now would have no music under it.
        const bool recordWasOn = m_c.command7->isEnabled();
        commands(CommandMoment::SongOpening);
        const bool prepared = song()->open();
        setCommandEnabled(m_c.command7, recordWasOn);
        if (!prepared)
            return;

        m_c.status->setText(QStringLiteral(" "));
        m_c.Picture8->setLit(false);
        commands(CommandMoment::SongOpened);
        if (m_c.Chk2->isChecked())
            m_p.dialogs.MsgBox(playHelpText(), QStringLiteral("Tunelarke help"), MsgButtons::OK,
                               MsgIcon::None);
        if (!m_p.transport.songPath.isEmpty())
            break;
        // A dialog that gave no name without saying it was cancelled: ask again.
        m_c.status->setText(QStringLiteral("You didnt select any song ."));
        pointer.normal();
    }
    m_p.takePlayer.chainList().clear();
    m_c.Picture9->setLit(false);
    m_p.lyrics.hideMarker();
    pointer.normal();
    commands(CommandMoment::SongReady);
    if (m_c.Chk2->isChecked())
        RecordTake();
}

void TakeTransport::stopEverything()
{
    m_timer1.stop();
    m_tmrtimer.stop();
    m_followStart = false;
    m_p.takePlayer.stopTake();
    song()->stop();
}

// --- RecordTake ---

void TakeTransport::RecordTake()
{
    emit commandBegins(Command::RecordTake);
    Pointer pointer;
    setLed(0);
    m_p.transport.takePath = AppPaths::takeFile();
    m_p.transport.takeOffset = 0;
    m_p.transport.voiceCorrection = m_p.sync.framesNow();
    commands(CommandMoment::RecordPressed);
    if (m_p.transport.songPath.isEmpty()) {
        m_c.status->setText(QStringLiteral("You didnt select any song ."));
        m_c.command7->setDownFace(m_c.command7->UpFace());
        commands(CommandMoment::RecordWithoutSong);
        LoadSong();
        return;
    }

    m_p.Picture1.Print(QStringLiteral("          Recording..."));
    m_c.Label5->setText(QStringLiteral("Recording.."));
    m_timer1.stop();
    m_tmrtimer.stop();
    m_followStart = false;
    m_p.transport.recordSeconds = 0;
    setLed(0.2);
    // A new take replaces the last one, and one still waiting to start with it.
    m_p.takePlayer.releaseTakeBuffer();
    // While a take records, every road to a voice tool is off (the four tools and the side
    // button that reverses), and a stop gives none of them back until the recording ends.
    commands(CommandMoment::RecordingStarts);
    m_c.Picture6->setLit(false);
    m_c.Picture7->setLit(true);
    m_timer1.start(kSecondMs);

    // The command holds its song while it runs: a karaoke song's start returns only when the
    // song has stopped.
    const std::shared_ptr<Song> current = song();
    m_p.transport.takeKey = current->key();
    m_p.transport.takeSpeed = current->speed();
    if (!m_c.Check1->isChecked())
        current->quietUnderTake();
    bool shown = false;
    const TakeCues cues{[this] { return startBase(); }, [this] { m_p.recorder.StartRecording(); },
                        [this, &shown] {
                            if (!std::exchange(shown, true))
                                showRecording();
                        }};
    current->recordOver(cues);
    cues.ready();
}

void TakeTransport::showRecording()
{
    // A delay measured for this speaker and microphone is said, so the singer knows it is in force.
    const std::int64_t correction = m_p.transport.voiceCorrection;
    // A correction of 0 means none is in force, and the plain text is shown.
    m_c.status->setText(correction != 0 ? VoiceSync::statusText(correction)
                                        : QStringLiteral("Recording..."));
}

// --- EndTake ---

void TakeTransport::EndTake()
{
    emit commandBegins(Command::EndTake);
    Pointer pointer;
    pointer.busy();
    m_p.Picture1.Cls();
    m_timer1.stop();
    commands(CommandMoment::TakeEnding);
    m_c.Label5->setText(QStringLiteral("Recording stoped."));
    if (m_p.transport.songPath.isEmpty()) {
        m_c.status->setText(QStringLiteral("First you have to select a song and sing."));
        pointer.normal();
        const MsgAnswer answer = m_p.dialogs.MsgBox(
            QStringLiteral("Do you want to load a song now?"), QString::fromLatin1(kProgramTitle),
            MsgButtons::YesNo, MsgIcon::None);
        m_c.command8->setDownFace(m_c.command8->DisabledFace());
        if (answer == MsgAnswer::Yes)
            LoadSong();
        return;
    }

    commands(CommandMoment::TakeStopping);
    const std::shared_ptr<Song> current = song();
    // Where the music started is read before it stops (a stopped player forgets it).
    ClockedMusic* music = current->music();
    const std::int64_t musicStart = music ? music->firstFrame() : -1;
    current->endTake();
    m_p.recorder.StopRecording();
    keepTakeOffset(musicStart);

    pointer.busy();
    m_p.takePlayer.chainList().clear();
    setLed(0);
    m_c.status->setText(QString());
    m_c.Picture9->setLit(false);
    m_c.Picture8->setLit(false);
    commands(CommandMoment::TakeStopped);

    if (m_p.takePlayer.LoadTake())
        m_p.takePlayer.AddStandardChain();

    setLed(150);
    commands(CommandMoment::TakeLoaded);
    m_c.Picture7->setLit(false);
    m_c.status->setText(QStringLiteral("Done"));
    setLed(kLedTrack);
    m_p.NCT1.OpenFile(m_p.transport.takePath);
    m_c.sld5->setValue(99);
    m_p.effects.sld5_Change(99);
    m_c.sld5->setValue(100);
    m_p.effects.sld5_Change(100);
    pointer.normal();
    PlayTake();
    m_p.effects.storedReverb() = m_p.effects.sharedReverbValues();
}

void TakeTransport::keepTakeOffset(std::int64_t musicStart)
{
    const std::int64_t voiceStart = m_p.recorder.firstEngineFrame();
    // The voice reached the program later than the server's figures say by the measured delay:
    // it was sung that much earlier against the music.
    m_p.transport.takeDelta = voiceStart >= 0 && musicStart >= 0
                                  ? voiceStart - m_p.transport.voiceCorrection - musicStart
                                  : 0;
}

// --- PlayTake ---

void TakeTransport::planPlayback(std::int64_t base)
{
    // The slider's steps are added to the measured offset. The value is widened before the
    // multiplication so that it is not done in int.
    const std::int64_t offset =
        m_p.transport.takeDelta + std::int64_t(m_c.HScroll2->value()) * kDelayStepFrames;
    // The one that comes first starts at the base; the other follows by the offset.
    m_musicStart = offset >= 0 ? base : base - offset;
    m_takeStart = offset >= 0 ? base + offset : base;
}

void TakeTransport::startTake()
{
    // Uses m_takeStart as it stands, so planPlayback or followLateMusic must have set it first.
    m_p.takePlayer.playTake(m_p.takePlayer.loopFlags(), m_takeStart);
}

void TakeTransport::followLateMusic()
{
    if (!m_followStart)
        return;
    ClockedMusic* music = this->music();
    const std::int64_t first = music ? music->firstFrame() : -1;
    if (music && first < 0)
        return;  // not rendered yet
    m_followStart = false;
    if (!music)
        return;
    const std::int64_t late = first - m_musicStart;
    if (late > 0 && m_p.takePlayer.takeBuffer()) {
        // The music came later than asked: the take, not yet heard, goes with it.
        m_takeStart += late;
        m_musicStart = first;
        startTake();
    }
}

void TakeTransport::PlayTake()
{
    emit commandBegins(Command::PlayTake);
    Pointer pointer;
    pointer.busy();
    m_c.Label5->setText(QStringLiteral(" Playing ..."));
    m_p.takePlayer.stopTake();
    m_tmrtimer.start(kPlayTickMs);
    m_p.transport.recordSeconds = 0;
    m_timer1.stop();
    setLed(0);
    m_c.command9->setUpFace(m_c.command9->DownFace());
    m_c.status->setText(QStringLiteral("Playing..."));
    commands(CommandMoment::PlaybackStarts);
    m_c.Picture8->setLit(false);
    m_c.Picture9->setLit(true);
    m_followStart = false;

    if (!m_p.takePlayer.takeBuffer()) {
        m_p.dialogs.MsgBox(QStringLiteral("You must select a song first. "), QStringLiteral("No"),
                           MsgButtons::OK, MsgIcon::Information);
        // Nothing plays: the window says so, and the stop button leads back to record and load.
        m_tmrtimer.stop();
        m_c.status->setText(QStringLiteral("The take could not be loaded."));
        m_c.Label5->clear();
        m_c.Picture9->setLit(false);
        return;
    }

    m_p.takePlayer.releaseTakeBuffer();
    m_p.takePlayer.chainList().clear();
    if (!m_p.takePlayer.LoadTake()) {
        m_tmrtimer.stop();
        return;
    }
    m_p.takePlayer.AddStandardChain();
    for (int entry = 0; entry <= 2; ++entry) {
        m_p.takePlayer.chainList().setCurrentRow(entry);
        m_p.effects.ChangeEffectSettings();
    }

    const std::shared_ptr<Song> current = song();
    // The music plays in the key and at the speed the take was sung in.
    const bool keyBack = current->key() != m_p.transport.takeKey;
    const bool speedBack = current->offersSpeed() && current->speed() != m_p.transport.takeSpeed;
    if (keyBack)
        current->setKey(m_p.transport.takeKey);
    if (speedBack)
        current->setSpeed(m_p.transport.takeSpeed);
    if (keyBack || speedBack)
        emit takeSettingsRestored();
    planPlayback(startBase());
    m_followStart = current->music() != nullptr;
    if (!current->music())
        m_takeStart = m_musicStart = -1;  // nothing plays
    bool finished = false;
    const TakeCues cues{[this] { return m_musicStart; }, [this] { startTake(); },
                        [this, &pointer, &finished] {
                            if (!std::exchange(finished, true))
                                finishPlayTake(pointer);
                        }};
    current->playWithTake(cues);
    cues.ready();
}

void TakeTransport::finishPlayTake(Pointer& pointer)
{
    // The slider counts downwards from full volume, so its value is negated: 300 on the slider
    // gives -300. It is set again for each playback because PlayTake has loaded a new buffer.
    m_p.takePlayer.setTakeVolume(-m_c.sldvol->value());
    m_c.Label5->setText(QStringLiteral("Playing.."));
    pointer.normal();
    m_c.chkLoop->setEnabled(false);
    m_c.sld1->setEnabled(false);
    m_c.sld1->setEnabled(true);
    m_c.sld2->setEnabled(true);
}

// --- StopPlayback ---

void TakeTransport::StopPlayback()
{
    emit commandBegins(Command::StopPlayback);
    Pointer pointer;
    pointer.busy();
    m_c.Label5->setText(QStringLiteral(" Stop."));
    m_c.command9->setUpFace(m_c.command9->DisabledFace());
    commands(CommandMoment::PlaybackStops);
    m_tmrtimer.stop();
    m_timer1.stop();
    m_followStart = false;
    setLed(0);
    const std::shared_ptr<Song> current = song();
    if (!current->keepsDelayAfterStop())
        commands(CommandMoment::DelayHeld);
    current->stopPlayback();
    // Stopping the take also drops one still waiting for its start.
    m_p.takePlayer.stopTake();
    // A stop while a take records stops the playback only: the take file stays the recorder's,
    // and only End ends the take (no new take or song over it).
    commands(CommandMoment::PlaybackStopped, m_p.recorder.isCapturing());
    m_c.status->setText(QStringLiteral(" "));
    m_p.takePlayer.setTakePosition(0);
    m_c.status->setText(QStringLiteral("Stoped ! "));
    m_c.Picture9->setLit(false);
}

// --- The voice delay and the timers ---

void TakeTransport::HScroll2_Change()
{
    StopPlayback();
    commands(CommandMoment::DelayHeld);
    PlayTake();
}

void TakeTransport::Command22_Click()
{
    // A changed value goes on to HScroll2_Change and restarts the playback. If the slider is
    // already at its minimum, no signal is sent and nothing happens.
    m_c.HScroll2->setValue(m_c.HScroll2->minimum());
}

void TakeTransport::Timer1_Timer()
{
    const QString seconds = QString::number(m_p.transport.recordSeconds);
    m_c.Label5->setText(seconds);
    m_c.lbltime->setText(seconds);
    // The bar grows with the seconds and stops at the full track, however long the take lasts. The
    // count is raised only after it is shown, so the first tick shows 0 and the fifth shows 4.
    setLed(std::min(m_p.transport.recordSeconds * kLedPerSecond, kLedTrack));
    ++m_p.transport.recordSeconds;
}

void TakeTransport::Tmrtimer_Timer()
{
    followLateMusic();
    if (!m_p.takePlayer.takeBuffer())
        return;
    const std::int64_t position = m_p.takePlayer.takePosition();
    m_c.lbltime->setText(QString::number(double(position) / 10000.0, 'g', 15));
    if (std::abs(double(position)) / 10000.0 < 380.0)
        m_c.Picpoz->resize(0, m_c.Picpoz->height());
    if (m_c.Picpoz->width() >= 44)
        return;
    song()->tick();
}

}  // namespace tunelarke
