// The players and controls the songs play through.
#pragma once

class QCheckBox;
class QScrollBar;

namespace tunelarke
{

class ChannelStrip;
class Dialogs;
class DynaSlider;
class Karaoke;
class LyricDisplay;
class LyricPanel;
class Mp3Controls;
class SongPlayer;
class modDirectShow;

// Everything a song of any kind may need, owned by the main window, which outlives every song.
struct SongParts {
    Dialogs& dialogs;
    Karaoke& Cl;
    LyricDisplay& lyrics;
    LyricPanel& Picture1;
    SongPlayer& songPlayer;
    ChannelStrip& strip;
    modDirectShow& mp3;
    Mp3Controls& mp3Controls;
    // Where the latest load on the performance says whether its player was made.
    bool& musicLoaded;
    // The music switch, the MP3 volume and the performance's playback level.
    QCheckBox* Check1;
    QScrollBar* ScrlVolume;
    DynaSlider* sldmid;
};

}  // namespace tunelarke
