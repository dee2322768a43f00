// Which of the window's commands are on at each moment of the transport, the voice tools and the
// song saving: one table, read by one function.
#pragma once

#include <QStringList>

#include <optional>

class QWidget;

namespace tunelarke
{

// The moments at which commands are given or taken away, in the order the commands meet them.
enum class CommandMoment {
    // The take transport.
    SongChosen,         // a song was chosen: nothing of the last take plays
    SongOpening,        // record waits while the song opens
    SongOpened,         // the song opened: no take to play or change yet
    SongReady,          // the load has ended: another song can be chosen
    RecordPressed,      // record pressed: the delay and its nudges wait
    RecordWithoutSong,  // record pressed with no song: nothing to end
    RecordingStarts,    // a take records: only End is given
    TakeEnding,         // End pressed: the nudges come back
    TakeStopping,       // End: no new take while the old one stops
    TakeStopped,        // the take has stopped: it can be reversed, nothing else yet
    TakeLoaded,         // the take has loaded: it can be played and stopped
    PlaybackStarts,     // the take plays with its music
    PlaybackStops,      // stop: the delay and the effect dialog come back
    PlaybackStopped,    // stopped: the tools, record and load come back unless a take records
    DelayHeld,          // the delay waits (it has moved; or the song keeps none after a stop)
    // The voice tools, and the saved song's louder and softer.
    ToolRefused,       // a tool pressed while a take records: the tools stay off
    ToolBegins,        // a tool works: the take cannot be played meanwhile
    SofterBegins,      // softer works: neither louder nor reversed meanwhile
    SofterWritten,     // softer has written the take: louder and reversed come back
    ReverseBegins,     // reversed pressed: it cannot be pressed again
    ReverseWorking,    // reversed works: neither louder nor softer meanwhile
    ToolEnded,         // a tool has ended, done or not: every tool and play are back
    ToolsBack,         // the tools are back (the take can be played after its reload)
    ToolsAndPlayBack,  // the tools and play are back
    PlayBack,          // play is back
    // The saved song.
    SongSaved,  // the saved song can be played and stopped
};

// Gives and takes away the commands of `window` (found by their names) as the table says for
// `moment`. The commands the table gives back only when no take records stay off while
// `takeRecording`. UI thread only.
void applyCommands(QWidget* window, CommandMoment moment, bool takeRecording = false);

// Every control name the table uses, once each: the window has a control of each name.
QStringList commandTableNames();

// Whether the song's key and speed are held after `moment`: from the start of a take until it has
// stopped, and while it plays back, the music keeps the key and speed it began in. The table says
// it by what it does with the speed slider; empty for a moment that changes nothing of it.
std::optional<bool> keyHeldAfter(CommandMoment moment, bool takeRecording);

}  // namespace tunelarke
