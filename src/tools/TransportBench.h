// tunelarke-tool transport-bench: how soon the take transport makes itself heard.
#pragma once

#include <QStringList>

namespace tunelarke
{

// transport-bench [--minutes M]: the main window on the sound server with songs made for it.
// For a karaoke, MIDI, WAV and RIFF MIDI song, the milliseconds from the record press to the
// music's first frame heard; then, for a take of M minutes (10), from the stop-recording press
// (reload, waveform, chain and schedule) and from a play press while it plays, to the take's
// first frame heard with its music. Prints one JSON object. Needs a screen, or
// QT_QPA_PLATFORM=offscreen.
int runTransportBench(const QStringList& args);

}  // namespace tunelarke
