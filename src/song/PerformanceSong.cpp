// The songs the performance plays: MIDI songs with the channel strip, RIFF MIDI and WAV songs.
#include "PerformanceSong.h"

#include "MusicSwitch.h"
#include "engine/midi/Performance.h"
#include "music/ChannelStrip.h"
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
    beforeLoad();
    SoundError why;
    auto segment = performance->LoadSegment(path(), &why);
    if (!segment)
        return false;
    m_p.songPlayer.setSegment(std::move(segment));
    m_p.songPlayer.SetMasterVolume(music_levels::kMasterAtLoad);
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

void StripSong::startSong(const TakeCues& cues)
{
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

}  // namespace tunelarke
