// An MP3 song on the MP3 player, with its speed and volume controls.
#include "Mp3Song.h"

#include "engine/SoundStream.h"
#include "engine/modDirectShow.h"
#include "music/Mp3Controls.h"
#include "music/MusicLevels.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QScrollBar>

namespace tunelarke
{

bool Mp3Song::open()
{
    if (m_p.mp3Controls.loadSong(path())) {
        // The key reaches the player only after a successful load; a failed one leaves it
        // untouched and ends in the message box below.
        applyKey();
        return true;
    }
    // Both texts go into one arg() call, which fills them in a single pass, so a file name holding
    // "%2" is shown as it is.
    m_p.dialogs.MsgBox(QStringLiteral("Tunelarke cannot play the song \"%1\": %2.")
                           .arg(QFileInfo(path()).fileName(), m_p.mp3.loadError()),
                       QString::fromLatin1(kProgramTitle), MsgButtons::OK, MsgIcon::Critical);
    return false;
}

int Mp3Song::keyRange() const
{
    return SoundStream::kMaxKey;
}

double Mp3Song::speed() const
{
    return m_p.mp3.rate();
}

bool Mp3Song::setSpeed(double rate)
{
    return m_p.mp3.SetPlayBackSpeed(float(rate));
}

void Mp3Song::applyKey()
{
    m_p.mp3.SetKey(key());
}

ClockedMusic* Mp3Song::music()
{
    return &m_p.mp3;
}

void Mp3Song::quietUnderTake()
{
    m_p.mp3.SetPlayBackVolume(music_levels::kMp3MusicOff);
}

// The music starts first and the voice last, the opposite of a karaoke song. ready() is not called
// here, so the transport calls it once this method has returned.
void Mp3Song::recordOver(const TakeCues& cues)
{
    m_p.mp3.startNextAt(cues.startFrame());
    m_p.mp3.PlayMP3();
    m_p.mp3Controls.DynaSlider2_Change();
    cues.voice();
}

void Mp3Song::endTake()
{
    m_p.mp3.StopMP3();
}

void Mp3Song::playWithTake(const TakeCues& cues)
{
    m_p.mp3.startNextAt(cues.startFrame());
    m_p.mp3.StopMP3();
    m_p.mp3.PlayMP3();
    // When Check1 is off no level is set here, so music turned down by applyMusicSwitch(false) is
    // not brought back up for the playback.
    if (m_p.Check1->isChecked())
        m_p.mp3.SetPlayBackVolume(m_p.ScrlVolume->value());
    cues.voice();
}

void Mp3Song::stopPlayback()
{
    m_p.mp3.StopMP3();
}

void Mp3Song::stop()
{
    m_p.mp3.StopMP3();
}

void Mp3Song::applyMusicSwitch(bool on)
{
    if (on) {
        // Back at the level the volume slider shows.
        m_p.mp3.SetPlayBackVolume(music_levels::kMp3MusicOn);
        m_p.mp3.SetPlayBackVolume(m_p.ScrlVolume->value());
    } else {
        m_p.mp3.SetPlayBackVolume(music_levels::kMp3MusicOff);
    }
}

}  // namespace tunelarke
