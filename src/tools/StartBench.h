// tunelarke-tool start-bench and window-shot: the program's start-up and end, measured and seen.
#pragma once

#include <QStringList>

namespace tunelarke
{

// start-bench [--seconds S]: starts the program as a singer does (the running-copy check, the
// splash, the sound engine, the main window and its numbered steps), records the take for S
// seconds (1), then answers OK to the exit question and ends it. Prints one JSON object: the
// milliseconds from the start to the window shown, each phase and each start-up step, whether
// the SoundFont was still loading when the window showed, and the milliseconds from the answer to
// everything released. Needs a screen, or QT_QPA_PLATFORM=offscreen.
int runStartBench(const QStringList& args);

// window-shot OUT.png: starts the program and saves a picture of its main window after start-up.
int runWindowShot(const QStringList& args);

}  // namespace tunelarke
