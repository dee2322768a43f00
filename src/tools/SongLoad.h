// tunelarke-tool song-load: how fast songs load and start, the memory loading takes, and what
// memory a playing song holds.
#pragma once

#include <QStringList>

namespace tunelarke
{

// song-load [--play] FILE...: loads each file as the song player does and prints one JSON line
// for it (loaded or why not, the milliseconds the load took and the most memory it took above what
// the tool held before, in MB). With --play, each song that
// loads also plays to its end on a freewheeling engine: the milliseconds from the play to its
// first frame rendered, the frames played and the resident memory before and at most while it
// played.
int runSongLoad(const QStringList& args);

}  // namespace tunelarke
