// tunelarke-tool engine-bench: the engine's CPU and output latency on the sound server.
#pragma once

#include <QStringList>

namespace tunelarke
{

// tunelarke-tool engine-bench [--sources N] [--seconds S] [--offline]
// Plays N silent sources for S seconds through the sound server (or renders them offline on the
// null backend) and prints the process's CPU use and the measured output latency as JSON.
int runEngineBench(const QStringList& args);

}  // namespace tunelarke
