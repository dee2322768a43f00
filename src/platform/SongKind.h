// What kind of song a file is, by its name.
#pragma once

#include <QString>

namespace tunelarke
{

// The kind of a song, which decides the player that plays it: karaoke songs on the sequencer, MIDI
// songs on the performance with the channel strip, RIFF MIDI and WAV songs on the performance, MP3
// songs on the MP3 player.
enum class SongKind { None, Kar, Mid, Rmi, Wav, Mp3 };

// The kind of the song at `path`, by the extension of its name in any case: ".kar", ".mid",
// ".rmi", ".wav", ".mp3"; None for any other name and for the empty path. Any thread.
SongKind songKind(const QString& path);

}  // namespace tunelarke
