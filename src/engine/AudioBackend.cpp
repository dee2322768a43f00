// The texts of the program's own sound error codes.
#include "AudioBackend.h"

namespace tunelarke
{

// Turns an error number of the program's own into the sentence shown to a person, often with
// advice on what to do next. It is a plain lookup that keeps no state. A number without a case
// ends as "Unknown error.", so a new code needs its own case here.
QString soundErrorText(int number)
{
    switch (number) {
    case kErrNoInput:
        return QStringLiteral("No recording input was found. Connect a microphone, or choose "
                              "another input in the input source list.");
    case kErrNoCaptureDevice:
        return QStringLiteral("No capture device was found when the program started. Connect a "
                              "microphone and start the program again.");
    case kErrTooManyCaptures:
        return QStringLiteral("Too many recordings are running at once.");
    case kErrNoServer:
        return QStringLiteral("The program is not connected to a sound server.");
    case kErrInputFailed:
        return QStringLiteral("The recording input does not work.");
    case kErrServerSilent:
        return QStringLiteral("The sound server does not answer.");
    default:
        return QStringLiteral("Unknown error.");
    }
}

}  // namespace tunelarke
