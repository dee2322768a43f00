// tunelarke-tool midi-render and midi-play: MIDI songs offline and in real time.
#pragma once

#include <QStringList>

namespace tunelarke
{

// tunelarke-tool midi-render FILE OUT.wav [--from MS] [--seconds S] [--tempo BPM]
// Plays a MIDI or karaoke file through the sequencer on the null backend as fast as the machine
// can and writes what it sounds like to OUT.wav; prints the song's length and the CPU used.
int runMidiRender(const QStringList& args);

// tunelarke-tool midi-play FILE [--seconds S]
// Plays a song through the sound server in real time and prints the CPU the process used.
int runMidiPlay(const QStringList& args);

}  // namespace tunelarke
