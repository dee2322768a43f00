// The songs the performance plays: MIDI songs with the channel strip, RIFF MIDI and WAV songs.
#include "PerformanceSong.h"

#include "MusicSwitch.h"
#include "engine/SoundStream.h"
#include "engine/midi/Performance.h"
#include "music/ChannelStrip.h"
#include "music/Mp3Controls.h"
#include "music/MusicLevels.h"
#include "music/SongPlayer.h"

namespace tunelarke
{

bool PerformanceSong::open()
{
    m_p.musicLoaded = m_p.songPlayer.CreateMusicPlayer();
    Performance* performance = m_p.songPlayer.performance();
    if (!m_p.musicLoaded || !performance)
        return false;
    // Runs only once the performance is known to exist, which WavSong::beforeLoad() relies on when
    // it uses the pointer unchecked.
    beforeLoad();
    SoundError why;
    auto segment = performance->LoadSegment(path(), &why);
    if (!segment)
        return false;
    m_p.songPlayer.setSegment(std::move(segment));
    m_p.songPlayer.SetMasterVolume(music_levels::kMasterAtLoad);
    // The key goes on after the segment is in place. For a StripSong this does nothing, as its key
    // lives in the strip and it does not override applyKey().
    applyKey();
    return true;
}

ClockedMusic* PerformanceSong::music()
{
    return m_p.songPlayer.performance();
}

void PerformanceSong::quietUnderTake()
{
    m_p.songPlayer.SetMasterVolume(music_levels::kMasterUnderTakeMusicOff);
}

void PerformanceSong::stop()
{
    m_p.songPlayer.StopMusicSegment();
}

void PerformanceSong::applyMusicSwitch(bool on)
{
    performanceMusicSwitch(m_p, on);
}

// --- MIDI songs ---

void StripSong::beforeLoad()
{
    m_p.strip.newSong();
}

int StripSong::keyRange() const
{
    return ChannelStrip::kTransposeRange;
}

int StripSong::key() const
{
    return m_p.strip.transposition();
}

// Replaces the base method so that the key is kept in the strip; Song's own m_key stays 0 here.
// With a range of 12, both 12 and -12 are taken, while 13 returns false and leaves the strip as it
// was.
bool StripSong::setKey(int semitones)
{
    if (!takesKey(semitones))
        return false;
    m_p.strip.setTransposition(semitones);
    return true;
}

void StripSong::startSong(const TakeCues& cues)
{
    // Must come before StartMidiSong(), since the frame applies to the next start. With no
    // performance the frame is not asked for at all.
    if (ClockedMusic* player = music())
        player->startNextAt(cues.startFrame());
    m_p.strip.StartMidiSong();
    m_p.strip.RefreshChannelStrip(path());
}

void StripSong::recordOver(const TakeCues& cues)
{
    startSong(cues);
    m_p.strip.VScroll1_Change();
    m_p.strip.HScroll1_Change();
    m_p.strip.sldmid_Change();
    cues.voice();
}

void StripSong::endTake()
{
    m_p.strip.StopMidiSong();
    m_p.strip.settingsNotCurrent();
}

// The voice starts before the two scroll handlers run, whereas recordOver() runs all three
// handlers first and starts the recorder last.
void StripSong::playWithTake(const TakeCues& cues)
{
    startSong(cues);
    m_p.strip.sldmid_Change();
    cues.voice();
    m_p.strip.VScroll1_Change();
    m_p.strip.HScroll1_Change();
}

void StripSong::stopPlayback()
{
    m_p.strip.StopMidiSong();
}

void StripSong::tick()
{
    m_p.strip.refreshTick();
}

// --- WAV and RIFF MIDI songs ---

void SegmentSong::startSegment(const TakeCues& cues)
{
    if (ClockedMusic* player = music())
        player->startNextAt(cues.startFrame());
    m_p.songPlayer.PlayMusicSegment();
    m_p.strip.sldmid_Change();
    // Serves both commands: voice() starts the recorder under recordOver() and the take under
    // playWithTake().
    cues.voice();
}

void SegmentSong::recordOver(const TakeCues& cues)
{
    startSegment(cues);
}

void SegmentSong::endTake()
{
    m_p.songPlayer.StopMusicSegment();
}

void SegmentSong::playWithTake(const TakeCues& cues)
{
    startSegment(cues);
}

void SegmentSong::stopPlayback()
{
    m_p.songPlayer.StopMusicSegment();
}

int RiffMidiSong::keyRange() const
{
    return ChannelStrip::kTransposeRange;
}

void RiffMidiSong::applyKey()
{
    // Without a performance the key is still kept in m_key, and open() applies it after the load.
    if (Performance* performance = m_p.songPlayer.performance())
        performance->SendTransposePMSG(key());
}

int WavSong::keyRange() const
{
    return SoundStream::kMaxKey;
}

double WavSong::speed() const
{
    const Performance* performance = m_p.songPlayer.performance();
    return performance ? performance->soundRate() : 1.0;
}

bool WavSong::setSpeed(double rate)
{
    Performance* performance = m_p.songPlayer.performance();
    // With no performance the rate is accepted but stored nowhere; beforeLoad() takes the slider's
    // speed when the song is opened.
    return !performance || performance->SetSoundRate(rate);
}

void WavSong::beforeLoad()
{
    // It starts at the speed the slider shows.
    m_p.songPlayer.performance()->SetSoundRate(m_p.mp3Controls.speed());
}

void WavSong::applyKey()
{
    if (Performance* performance = m_p.songPlayer.performance())
        performance->SetSoundKey(key());
}

}  // namespace tunelarke
