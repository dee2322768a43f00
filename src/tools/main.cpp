// tunelarke-tool: command-line access to Tunelarke's engines, for inspection, offline rendering
// and benchmarks. Each subcommand is one entry of the table below.
#include "Calibrate.h"
#include "EffectsTool.h"
#include "EngineBench.h"
#include "KarInspect.h"
#include "MidiRender.h"
#include "Mp3Play.h"
#include "SongLoad.h"
#include "SongRender.h"
#include "StartBench.h"
#include "StripBench.h"
#include "TransportBench.h"
#include "VoiceRecord.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

using Command = int (*)(const QStringList& args);

// The strings are not owned, so a row must point to text that lives as long as the program, as
// literals do. `run` gets the arguments after the command name, and its result becomes the exit
// status. Rows that leave `widgets` out get false and run under a plain QCoreApplication.
struct Subcommand {
    const char* name;
    const char* usage;
    const char* summary;
    Command run;
    bool widgets = false;  // runs the main window's controls
};

// Arguments are ignored. Each qPrintable buffer is a temporary that lives until its printf
// statement ends, so none of them may be kept in a pointer for later use.
int runPaths(const QStringList&)
{
    std::printf("program folder: %s\n", qPrintable(tunelarke::AppPaths::programFolder()));
    std::printf("take file:      %s\n", qPrintable(tunelarke::AppPaths::takeFile()));
    std::printf("settings file:  %s\n", qPrintable(tunelarke::AppPaths::settingsFile()));
    std::printf("shared data:    %s\n", qPrintable(tunelarke::AppPaths::sharedDataFolder()));
    return 0;
}

// The help text, the choice of application class and the dispatch in main all read this table, so
// a new command needs a row here and nothing else in this file. Rows print in this order. Names
// are matched whole and with case, and the first match runs, so each name must be unique.
const Subcommand kSubcommands[] = {
    {"kar", "kar [--follow] FILE",
     "read a karaoke file's lyrics, words and titles and print them as JSON; with --follow, play "
     "it "
     "silently in real time and print each word as it is raised",
     tunelarke::runKar},
    {"paths", "paths", "print where Tunelarke keeps its files", runPaths},
    {"fx", "fx --chain NAME[,NAME...] [--set NAME.FIELD=VALUE ...] IN.wav OUT.wav",
     "play a sound file offline through voice effects (wavesreverb, parameq, echo, compressor, "
     "chorus, flanger, gargle, distortion) into a WAV file",
     tunelarke::runEffects},
    {"engine-bench", "engine-bench [--sources N] [--seconds S] [--offline]",
     "CPU and output latency of the sound engine playing N silent sources",
     tunelarke::runEngineBench},
    {"midi-render", "midi-render FILE OUT.wav [--from MS] [--seconds S] [--tempo BPM]",
     "play a MIDI or karaoke file offline through the sequencer into a WAV file",
     tunelarke::runMidiRender},
    {"midi-play", "midi-play FILE [--seconds S]",
     "play a MIDI or karaoke file through the sound server and print the CPU used",
     tunelarke::runMidiPlay},
    {"song-load", "song-load [--play] FILE...",
     "load songs as the song player does and print how long each took, or why it cannot be "
     "played; with --play, play each to its end offline and print how soon it started and the "
     "memory it held",
     tunelarke::runSongLoad},
    {"song-render", "song-render FILE OUT.wav [--key N] [--speed S] [--seconds S]",
     "play any song offline into a WAV file as the program plays it: on the player of its kind, "
     "in key N (semitones) and at speed S, to its end or for S seconds",
     tunelarke::runSongRender},
    {"mp3-play", "mp3-play FILE [--rate R] [--key N] [--key-every S] [--seconds S]",
     "play a song in the MP3 player on the sound server at rate R in key N (changed every S "
     "seconds with --key-every) for S seconds or to its end, "
     "then stop it and play it again, and print how long the load took, how soon each play was "
     "heard, the CPU and memory it used and its underruns",
     tunelarke::runMp3Play},
    {"strip-bench", "strip-bench FILE... [--seconds S]",
     "play MIDI songs on the sound server, half the time with the channel strip refreshed every "
     "25 ms, and print the CPU with and without it and the microseconds a refresh takes",
     tunelarke::runStripBench, true},
    {"start-bench", "start-bench [--seconds S]",
     "start the program as a singer does, record for S seconds, answer OK to the exit question and "
     "print as JSON how long the start-up and each of its steps took and how long the end took",
     tunelarke::runStartBench, true},
    {"transport-bench", "transport-bench [--minutes M]",
     "on the sound server, time from the record press to the music heard for each kind of song, "
     "and for a take of M minutes (10) from the stop-recording press, and from a play press while "
     "it plays, to the take heard with its music; prints JSON",
     tunelarke::runTransportBench, true},
    {"window-shot", "window-shot OUT.png",
     "start the program and save a picture of its main window", tunelarke::runWindowShot, true},
    {"calibrate", "calibrate [--input NAME] [--keep]",
     "play a short hiss through the output and measure how late it comes back through the "
     "recording input (or NAME), beyond what the sound server accounts for; prints JSON; with "
     "--keep, keep the delay for this output and input as the Sync window's Use it does",
     tunelarke::runCalibrate},
    {"record", "record FILE [--seconds N]",
     "record the recording input into a WAV take file (16 bits, mono, 44100 Hz) until N seconds "
     "have passed or the tool is interrupted",
     tunelarke::runRecord},
};

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// wrong, so that the output of a failed call never mixes with results.
void printHelp(std::FILE* out)
{
    std::fprintf(out, "Usage: tunelarke-tool COMMAND [ARGS...]\n"
                      "       tunelarke-tool --help | --version\n\n"
                      "Commands:\n");
    // The texts go in as %s arguments, never as the format, so a percent sign in a summary would
    // print as it stands.
    for (const Subcommand& c : kSubcommands)
        std::fprintf(out, "  %s\n      %s\n", c.usage, c.summary);
}

}  // namespace

// The order matters: the kind of application is chosen from the raw argv, then the platform is
// set, then the application is built, and only then are the arguments parsed. Returns 0 for help
// and version, 2 for a missing or unknown command, otherwise what the command returned.
int main(int argc, char* argv[])
{
    // The commands that run the main window's controls need a GUI application; without a screen
    // they draw offscreen.
    bool widgets = false;
    // QCoreApplication::arguments() needs an application object, and which one to build depends on
    // this answer, so argv is read directly. `argc > 1` is tested before strcmp, which must not
    // get a null pointer. For example, `strip-bench a.mid` sets the flag and `kar a.kar` leaves it
    // false.
    for (const Subcommand& c : kSubcommands)
        widgets |= argc > 1 && std::strcmp(argv[1], c.name) == 0 && c.widgets;
    // Must run before the QApplication is built, because Qt picks its platform plugin in that
    // constructor. An unset variable counts as empty; one display variable with a value is enough
    // to keep the real screen.
    if (widgets && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps references to argc and argv, which is sound here because main's own parameters
    // outlive the object. It is destroyed when main returns, after the command has finished.
    const std::unique_ptr<QCoreApplication> app =
        widgets ? std::make_unique<QApplication>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    // Qt builds its standard per-application folders from this name, so it is set before any
    // command runs.
    QCoreApplication::setApplicationName(QStringLiteral("Tunelarke"));
    QStringList args = QCoreApplication::arguments().mid(1);

    if (args.isEmpty()) {
        printHelp(stderr);
        return 2;
    }
    // The list is not empty here, as takeFirst requires. For `record take.wav --seconds 5` it
    // removes `record`, and the command receives the other three items.
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help")) {
        printHelp(stdout);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        // TUNELARKE_VERSION has to expand to a C string, since %s reads it.
        std::printf("tunelarke-tool %s\n", TUNELARKE_VERSION);
        return 0;
    }
    // The built-in words were handled above, so a row named `help` would never be reached.
    for (const Subcommand& c : kSubcommands)
        if (command == QLatin1String(c.name))
            return c.run(args);
    std::fprintf(stderr, "tunelarke-tool: unknown command '%s'\n\n", qPrintable(command));
    printHelp(stderr);
    return 2;
}
