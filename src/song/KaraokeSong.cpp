// A karaoke song: music and words, on the karaoke player.
#include "KaraokeSong.h"

#include "MusicSwitch.h"

#include "karaoke/Karaoke.h"
#include "karaoke/LyricDisplay.h"
#include "karaoke/LyricPanel.h"
#include "music/ChannelStrip.h"
#include "music/MusicLevels.h"
#include "music/SongPlayer.h"
#include "widgets/DynaSlider.h"

namespace tunelarke
{

bool KaraokeSong::open()
{
    m_p.Picture1.Cls();
    m_p.Picture1.setForeColor(Qt::white);
    // A new song's key is 0, so this returns the player to the song's own key before the device
    // opens, whatever was set on it earlier.
    applyKey();
    return m_p.Cl.OpenDevice(path());
}

int KaraokeSong::keyRange() const
{
    return ChannelStrip::kTransposeRange;
}

void KaraokeSong::applyKey()
{
    m_p.Cl.setKey(key());
}

ClockedMusic* KaraokeSong::music()
{
    return &m_p.Cl;
}

void KaraokeSong::recordOver(const TakeCues& cues)
{
    // The voice is caught from its first note: the recorder starts before the music.
    m_p.Picture1.Cls();
    cues.voice();
    m_p.lyrics.DynaSlider1_Change();
    // Play() returns only once the song has stopped, so the transport's last steps have to run
    // here; left until this method returns, they would wait out the whole song.
    cues.ready();
    m_p.Cl.startNextAt(cues.startFrame());
    m_p.Cl.Play();
}

void KaraokeSong::endTake()
{
    m_p.Cl.StopPlay();
}

void KaraokeSong::playWithTake(const TakeCues& cues)
{
    // The start frame is read before the voice starts, the reverse of recordOver().
    m_p.Cl.startNextAt(cues.startFrame());
    cues.voice();
    m_p.Cl.SeekIni();
    cues.ready();
    m_p.Cl.Play();
}

void KaraokeSong::stopPlayback()
{
    m_p.Cl.StopPlay();
    m_p.Cl.SeekIni();
}

void KaraokeSong::stop()
{
    if (m_p.Cl.IsPlaying())
        m_p.Cl.StopPlay();
}

void KaraokeSong::applyMusicSwitch(bool on)
{
    performanceMusicSwitch(m_p, on);
}

}  // namespace tunelarke
