// The texts of the program's own sound error codes.
#include "SoundError.h"

namespace tunelarke
{

// Maps an error number to a fixed English sentence through one switch, keeping no state. The
// two-argument setSoundError calls it to fill in the text when its caller gives only a number. The
// file texts name no path and some begin with "It", so whoever shows them has to say which file is
// meant.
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
    case kErrFileMissing:
        return QStringLiteral("The file does not exist.");
    case kErrNotAFile:
        return QStringLiteral("It is not a file.");
    case kErrFileUnreadable:
        return QStringLiteral("The file cannot be read.");
    case kErrFileTooLarge:
        return QStringLiteral("The file is too large.");
    case kErrFileUnwritable:
        return QStringLiteral("The file cannot be written.");
    case kErrNotSound:
        return QStringLiteral("It is not a sound file the program can read.");
    case kErrDamagedSound:
        return QStringLiteral("The sound file is damaged.");
    case kErrNoSoundFont:
        return QStringLiteral("No SoundFont was found, so MIDI songs cannot sound.");
    // Any number without a case ends here, 0 included. The parameter is a plain int and this
    // branch catches everything, so a code added to SoundErrorCode needs its own case above to get
    // its own text.
    default:
        return QStringLiteral("Unknown error.");
    }
}

}  // namespace tunelarke
