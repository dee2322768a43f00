// Where the program's files go: the user's data folder and the installed data.
#pragma once

#include <QString>

namespace tunelarke
{

// Where the program keeps its files.
class AppPaths
{
  public:
    // The program's own folder: $XDG_DATA_HOME/Tunelarke (by default ~/.local/share/Tunelarke).
    // It holds the take file and is where the song dialogs open. Any thread.
    static QString programFolder();
    // Creates the program folder when it is missing (saying in *created whether it was).
    // Returns false when it cannot be created.
    static bool ensureProgramFolder(bool* created = nullptr);
    // Copies the demo songs of the installed data into the program folder, leaving any file of
    // the same name there alone; a song that cannot be copied is skipped. Returns how many were
    // copied.
    static int copyDemoSongs();
    // The take file, the voice of the last recording: <program folder>/1.wav.
    static QString takeFile();
    // The program's settings file: $XDG_CONFIG_HOME/Tunelarke/tunelarke.conf (by default
    // ~/.config/Tunelarke/tunelarke.conf).
    static QString settingsFile();
    // Installed read-only data (help files, demo songs): <prefix>/share/tunelarke, or the
    // source tree's data/ folder when the program runs from its build folder.
    static QString sharedDataFolder();
};

}  // namespace tunelarke
