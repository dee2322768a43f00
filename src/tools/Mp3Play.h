// tunelarke-tool mp3-play: how an MP3 song loads, starts and plays on the sound server.
#pragma once

#include <QStringList>

namespace tunelarke
{

// mp3-play FILE [--rate R] [--key N] [--key-every S] [--seconds S]: loads the file in the MP3
// player, plays it on the sound server at rate R (1.0) in key N (0), with --key-every changing the
// key every S seconds while it plays (round -6, 6, 0, -3, 3), for S seconds or to its end, stops
// it and plays it again, and prints one JSON line: the milliseconds LoadMP3 took, from each
// PlayMP3 until its first frame was heard, the seconds played, the process's CPU while it played
// as a share of one core, its resident memory after the first sound and at most while it played,
// the underruns, the changes of key, and the milliseconds TerminateEngine took to stop the song
// and its reader.
int runMp3Play(const QStringList& args);

}  // namespace tunelarke
