// tunelarke-tool strip-bench: what the MIDI channel strip's refresh costs while a song plays.
#pragma once

#include <QStringList>

namespace tunelarke
{

// strip-bench FILE... [--seconds S]: plays each MIDI song in the main window's song player on the
// sound server for S seconds (60), the first half without the channel strip's refresh and the
// second half with it called every 25 ms, as while a take plays back, and prints one JSON line a
// song: the process's CPU in each half as a share of one core (the song's own load changes from
// half to half), the refreshes' own time as a share of one core, and the microseconds a refresh
// took, on average and at most. Needs a screen, or QT_QPA_PLATFORM=offscreen.
int runStripBench(const QStringList& args);

}  // namespace tunelarke
