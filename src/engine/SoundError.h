// The engine's one error type: a number and a text a singer can read.
#pragma once

#include <QString>

namespace tunelarke
{

// Why something the engine was asked for failed: the sound server's own error number and text, or
// one of the program's codes below with its text.
struct SoundError {
    int number = 0;
    QString text;
};

// The program's own error numbers, above the sound server's.
enum SoundErrorCode : int {
    kErrNoInput = 1001,          // the input asked for does not exist
    kErrNoCaptureDevice = 1002,  // recording asked for while no capture device was found
    kErrTooManyCaptures = 1003,  // every capture slot is in use
    kErrNoServer = 1004,         // not connected to a sound server
    kErrInputFailed = 1005,      // the input exists but failed
    kErrServerSilent = 1006,     // the sound server did not answer in time
    // The singer's files: the text says what is wrong with the one named.
    kErrFileMissing = 1101,     // it (or its folder) does not exist, or no file was named
    kErrNotAFile = 1102,        // a folder, pipe, socket or device where a file was wanted
    kErrFileUnreadable = 1103,  // it exists but cannot be read
    kErrFileTooLarge = 1104,    // larger than any song
    kErrFileUnwritable = 1105,  // it cannot be created or written (a full disk, no permission)
    kErrNotSound = 1106,        // not a sound file the program reads
    kErrNoSoundFont = 1107,     // MIDI cannot sound: no SoundFont was found
    kErrDamagedSound = 1108,    // a sound file, but damaged, empty or at a rate it cannot play
};

// A clear description of one of the codes above. Any thread.
QString soundErrorText(int number);

// Fills `error`, when the caller asked for it, with a number and its text (the code's own text
// when none is given). Any thread.
inline void setSoundError(SoundError* error, int number, const QString& text)
{
    if (error)
        *error = SoundError{number, text};
}
inline void setSoundError(SoundError* error, int number)
{
    if (error)
        *error = SoundError{number, soundErrorText(number)};
}

}  // namespace tunelarke
