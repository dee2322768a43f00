// The song player for recordings and MIDI songs: the program's one music performance.
#include "SongPlayer.h"

#include "engine/EventHost.h"
#include "engine/midi/Performance.h"
#include "platform/Dialogs.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace tunelarke
{

namespace
{

// Handed to both ways of playing and to StopEx(); StopMusicSegment() passes 0 in its place.
constexpr std::uint32_t kDefaultTiming = 0x4000;

}  // namespace

// Only stores its collaborators and wires the two buttons. No performance exists until
// CreateMusicPlayer(), which is why the forwarding methods test the pointer and otherwise do
// nothing.
SongPlayer::SongPlayer(AudioEngine& engine, SoundFontBank& soundFont, EventHost& events,
                       Dialogs& dialogs, std::function<QString()> songName,
                       std::function<void()> segmentEnded, Controls controls, QObject* parent)
    : QObject(parent), m_engine(engine), m_soundFont(soundFont), m_events(events),
      m_dialogs(dialogs), m_songName(std::move(songName)), m_segmentEnded(std::move(segmentEnded)),
      m_controls(controls)
{
    connect(m_controls.Command17, &QPushButton::clicked, this, [this] { PlayMusicSegment(); });
    connect(m_controls.Command18, &QPushButton::clicked, this, [this] { StopMusicSegment(); });
}

SongPlayer::~SongPlayer()
{
    CloseMusicPlayer();
}

// Builds a new performance, its event and the segment, in that order. A false result can leave the
// performance in place without a segment: control messages still reach it, but the play calls do
// nothing.
bool SongPlayer::CreateMusicPlayer()
{
    // The player there was goes first: its song stops and its event is given back.
    CloseMusicPlayer();
    m_performance = std::make_unique<Performance>(m_engine, m_soundFont);
    m_performance->AddNotificationType(Performance::kSegmentNotification);
    m_eventId = m_events.createEvent([this] { musicNotification(); });
    if (!m_eventId)
        return false;
    // The event must exist before this, as its id is what the performance signals through.
    m_performance->SetNotificationHandle(m_eventId);
    m_controls.status->setText(QStringLiteral("Ready!"));
    const QString name = m_songName();
    // An empty name ends quietly, with "Ready!" still on the status line; only a failed load
    // brings up a message box.
    if (name.isEmpty())
        return false;
    SoundError why;
    m_segment = m_performance->LoadSegment(name, &why);
    if (!m_segment) {
        m_dialogs.MsgBox(QStringLiteral("Tunelarke cannot play the song \"%1\": %2.")
                             .arg(QFileInfo(name).fileName(), why.text),
                         QString::fromLatin1(kProgramTitle), MsgButtons::OK, MsgIcon::Critical);
        return false;
    }
    m_controls.status->setText(QStringLiteral("Song loaded..."));
    return true;
}

// Takes things down in the reverse of their use: notifications, event, segment, then the
// performance. Each step tolerates what is already gone, so the call can be repeated, as when
// CreateMusicPlayer() starts or the destructor runs.
bool SongPlayer::CloseMusicPlayer()
{
    if (m_performance)
        m_performance->RemoveNotificationType(Performance::kSegmentNotification);
    if (m_eventId) {
        m_events.destroyEvent(m_eventId);
        // Zero means no event, which keeps a second close from destroying the same id again.
        m_eventId = 0;
    }
    m_segment.reset();
    if (m_performance) {
        m_performance->CloseDown();
        m_performance.reset();
    }
    return true;
}

void SongPlayer::PlayMusicSegment()
{
    m_controls.status->setText(QStringLiteral("Play button clicked"));
    if (m_performance && m_segment)
        m_performance->PlaySegmentEx(m_segment, kDefaultTiming, 0);
}

void SongPlayer::StopMusicSegment()
{
    if (m_performance)
        m_performance->StopEx(0, 0);
}

void SongPlayer::SendMIDIPMSG(int channel, int status, int data1, int data2)
{
    if (m_performance)
        m_performance->SendMIDIPMSG(channel, status, data1, data2);
}

void SongPlayer::SendTransposePMSG(int semitones)
{
    if (m_performance)
        m_performance->SendTransposePMSG(semitones);
}

void SongPlayer::SetMasterTempo(double factor)
{
    if (m_performance)
        m_performance->SetMasterTempo(factor);
}

void SongPlayer::SetMasterVolume(int hundredthsDb)
{
    if (m_performance)
        m_performance->SetMasterVolume(hundredthsDb);
}

void SongPlayer::PlaySegmentEx()
{
    if (m_performance && m_segment)
        m_performance->PlaySegmentEx(m_segment, kDefaultTiming, 0);
}

void SongPlayer::StopEx()
{
    if (m_performance)
        m_performance->StopEx(0, kDefaultTiming);
}

void SongPlayer::musicNotification()
{
    // Several signals can come as one call: every message waiting is read.
    NotificationMsg message;
    // The pointer is tested again on each round because m_segmentEnded() may lead to
    // CloseMusicPlayer(), which resets the performance while this loop is running.
    while (m_performance && m_performance->GetNotificationPMsg(&message))
        if (message.option == Performance::SegmentEnd && m_segmentEnded)
            m_segmentEnded();
}

}  // namespace tunelarke
