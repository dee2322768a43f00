// Which of the window's commands are on at each moment of the transport, the voice tools and the
// song saving: one table, read by one function.
#include "CommandTable.h"

#include "widgets/ShapedButton.h"

#include <QString>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

namespace tunelarke
{

namespace
{

struct Entry {
    CommandMoment moment;
    std::initializer_list<const char*> on;
    std::initializer_list<const char*> off;
    // On when no take records, off while one does.
    std::initializer_list<const char*> onUnlessRecording;
};

using M = CommandMoment;

// The transport's buttons: command6 load, command7 record, command8 end, command9 play, command10
// stop. The voice tools: Command11 louder, Cmdamp softer, Command3 reversed, norm as loud as can
// be; BSS15 the side button that reverses, BSS12 the reverb dialog. HScroll2 the voice delay and
// Command21 to Command23 its nudges; Command13 and Command15 play and stop the saved song. Dynmp3
// and Command24 the speed of recorded songs, held with their key while a take records or plays.
const std::array kTable{
    Entry{M::SongChosen, {}, {"command9", "command10"}, {}},
    Entry{M::SongOpening, {"Dynmp3", "Command24"}, {"command7"}, {}},
    Entry{M::SongOpened, {}, {"command9", "command10", "Command11", "Cmdamp", "Command3"}, {}},
    Entry{M::SongReady, {"command6", "Dynmp3", "Command24"}, {}, {}},
    Entry{M::RecordPressed, {}, {"HScroll2", "Command21", "Command22", "Command23"}, {}},
    Entry{M::RecordWithoutSong, {}, {"command8"}, {}},
    Entry{M::RecordingStarts,
          {"command8"},
          {"Command11", "Cmdamp", "Command3", "norm", "BSS15", "command6", "command7", "Dynmp3",
           "Command24"},
          {}},
    Entry{M::TakeEnding, {"Command21", "Command22", "Command23"}, {}, {}},
    Entry{M::TakeStopping, {}, {"command7"}, {}},
    Entry{M::TakeStopped,
          {"BSS15", "Dynmp3", "Command24"},
          {"command7", "Command11", "Cmdamp", "Command3", "command8"},
          {}},
    Entry{M::TakeLoaded, {"command9", "command10"}, {}, {}},
    Entry{M::PlaybackStarts,
          {"HScroll2"},
          {"command7", "Command11", "Cmdamp", "Command3", "Dynmp3", "Command24"},
          {}},
    Entry{M::PlaybackStops, {"BSS12", "HScroll2"}, {}, {}},
    Entry{
        M::PlaybackStopped,
        {},
        {},
        {"command7", "command6", "Cmdamp", "norm", "Command11", "Command3", "Dynmp3", "Command24"}},
    Entry{M::DelayHeld, {}, {"HScroll2"}, {}},
    Entry{M::ToolRefused, {}, {"Command11", "Cmdamp", "Command3", "norm"}, {}},
    Entry{M::ToolBegins, {}, {"command9"}, {}},
    Entry{M::SofterBegins, {}, {"command9", "Command11", "Command3"}, {}},
    Entry{M::SofterWritten, {"Command11", "Command3"}, {"Cmdamp"}, {}},
    Entry{M::ReverseBegins, {}, {"Command3"}, {}},
    Entry{M::ReverseWorking, {}, {"Cmdamp", "Command11"}, {}},
    Entry{M::ToolEnded, {"Command11", "Cmdamp", "Command3", "norm", "command9"}, {}, {}},
    Entry{M::ToolsBack, {"Command11", "Cmdamp", "Command3"}, {}, {}},
    Entry{M::ToolsAndPlayBack, {"Command11", "Cmdamp", "Command3", "command9"}, {}, {}},
    Entry{M::PlayBack, {"command9"}, {}, {}},
    Entry{M::SongSaved, {"Command13", "Command15"}, {}, {}},
};

void set(QWidget* window, std::initializer_list<const char*> names, bool on)
{
    for (const char* name : names)
        if (auto* control = window->findChild<QWidget*>(QString::fromLatin1(name)))
            setCommandEnabled(control, on);
}

}  // namespace

void applyCommands(QWidget* window, CommandMoment moment, bool takeRecording)
{
    if (!window)
        return;
    for (const Entry& entry : kTable) {
        if (entry.moment != moment)
            continue;
        set(window, entry.off, false);
        set(window, entry.on, true);
        set(window, entry.onUnlessRecording, !takeRecording);
    }
}

std::optional<bool> keyHeldAfter(CommandMoment moment, bool takeRecording)
{
    // The key holds with the speed slider, as the table takes it away and gives it back.
    const auto holdsSpeed = [](std::initializer_list<const char*> list) {
        return std::any_of(list.begin(), list.end(),
                           [](const char* name) { return std::strcmp(name, "Dynmp3") == 0; });
    };
    for (const Entry& entry : kTable) {
        if (entry.moment != moment)
            continue;
        if (holdsSpeed(entry.off))
            return true;
        if (holdsSpeed(entry.on))
            return false;
        if (holdsSpeed(entry.onUnlessRecording))
            return takeRecording;
    }
    return std::nullopt;
}

QStringList commandTableNames()
{
    QStringList names;
    for (const Entry& entry : kTable)
        for (const auto& list : {entry.on, entry.off, entry.onUnlessRecording})
            for (const char* name : list)
                if (!names.contains(QLatin1StringView(name)))
                    names << QString::fromLatin1(name);
    return names;
}

}  // namespace tunelarke
