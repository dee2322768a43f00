// tunelarke-tool record: a take from the recording input, as the program records it.
#pragma once

#include <QStringList>

namespace tunelarke
{

// tunelarke-tool record FILE [--seconds N]: records the program's recording input with the voice
// recorder into FILE, until N seconds have passed or the tool is interrupted (Ctrl+C, SIGTERM).
int runRecord(const QStringList& args);

}  // namespace tunelarke
