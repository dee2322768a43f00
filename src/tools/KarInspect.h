// tunelarke-tool kar: a karaoke file's lyrics, words and titles as JSON, or followed word by word.
#pragma once

#include <QStringList>

namespace tunelarke
{

// tunelarke-tool kar FILE
// Reads a karaoke file's lyrics as the player does and prints the results as one JSON object.
// tunelarke-tool kar --follow FILE
// Plays it in real time without sound and prints a JSON line for each word as it is raised
// ({"index","word","due","pos"}: due = when the word became due, pos = the position then, in ms),
// then the process's CPU and wall seconds.
int runKar(const QStringList& args);

}  // namespace tunelarke
