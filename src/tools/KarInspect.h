#pragma once

#include <QStringList>

namespace tunelarke {

// tunelarke-tool kar FILE
// Reads a karaoke file's lyrics as the player does and prints the results as one JSON object.
int runKar(const QStringList& args);

}  // namespace tunelarke
