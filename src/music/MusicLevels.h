// The levels the songs' players are set to by the transport, the music switch and the playback
// level slider.
#pragma once

namespace tunelarke::music_levels
{

// The performance's master volume (hundredths of a decibel): after a WAV, RMI or MIDI song has
// loaded; at the start of a take with the music switched off; when the music switch is turned off.
inline constexpr int kMasterAtLoad = 4000;
inline constexpr int kMasterUnderTakeMusicOff = -6000;
inline constexpr int kMasterMusicOff = -5000;
// With the music on, the master volume is the playback-level slider's distance from its top less
// this offset.
inline constexpr int kMasterSliderOffset = 4000;
// The karaoke sequencer's level asked for with the music off (it keeps its floor, 5000).
inline constexpr int kKarMusicOff = -6000;
// The MP3 player's volume with the music off, and the step through which the music switch brings
// it back before the volume slider's level.
inline constexpr int kMp3MusicOff = -100;
inline constexpr int kMp3MusicOn = -10;

}  // namespace tunelarke::music_levels
