// tunelarke-tool song-render: any song rendered offline as the program plays it.
#pragma once

#include <QStringList>

namespace tunelarke
{

// song-render FILE OUT.wav [--key N] [--speed S] [--seconds S]: plays the song on the player the
// program plays its kind on (karaoke songs on the sequencer, MIDI, RIFF MIDI and WAV songs on the
// performance, MP3 songs on the MP3 player), in key N (semitones: -12 … 12 for MIDI and karaoke
// songs, -6 … 6 for recordings) and at speed S (0.5 … 2.2; the tempo of MIDI songs, the speed
// with the pitch kept of recordings; karaoke songs keep theirs), offline into a stereo WAV file
// of floats at 44100 Hz, to its end or for S seconds, and prints one JSON line. Exits 2 for a
// key, speed or kind the song does not take, 1 when it cannot be played.
int runSongRender(const QStringList& args);

}  // namespace tunelarke
