// The transport's variables, shared by the controllers of every area.
#pragma once

#include <QString>

#include <cstdint>

namespace tunelarke
{

// The transport's variables, owned by the main window and handed by reference to the controllers
// of every area that reads or writes them. UI thread only.
struct TransportState {
    QString songPath;                // the selected song, empty when none
    QString takePath;                // the take file (the voice of the last recording)
    std::int16_t recordSeconds = 0;  // seconds of the take being recorded
    bool musicLoaded = false;        // result of the last song load on the music player
    double takeOffset = 0.0;         // byte offset of the take's nudge buttons
    // Where the take's first sample lies against its music, in engine frames: the music frame
    // that was heard when it was sung (negative when the recording started before the music).
    // Set by each recording; the voice tools keep the take's length and so keep it.
    std::int64_t takeDelta = 0;
    // The voice delay measured for the speaker and microphone the take was recorded with
    // (frames): the take is placed that much earlier against its music.
    std::int64_t voiceCorrection = 0;
    // The key (semitones) and speed the take was sung in: its playbacks and the saved song play
    // the music in them, whatever the controls were moved to since.
    int takeKey = 0;
    double takeSpeed = 1.0;
};

}  // namespace tunelarke
