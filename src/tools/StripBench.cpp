// tunelarke-tool strip-bench: what the MIDI channel strip's refresh costs while a song plays.
#include "StripBench.h"

#include "ProcessCpu.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/midi/SoundFontBank.h"
#include "music/ChannelStrip.h"
#include "music/SongPlayer.h"
#include "platform/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace tunelarke
{

namespace
{

// Runs the event loop for `ms`, calling `tick` every 25 ms when given; the CPU share of one core.
double cpuWhile(int ms, const std::function<void()>& tick)
{
    // The timer and the loop are local and the call blocks until the time is up, so tick cannot
    // run after the return and may capture the caller's locals by reference. With an empty tick
    // the same loop runs without the timer, which gives the baseline.
    QTimer timer;
    if (tick) {
        QObject::connect(&timer, &QTimer::timeout, tick);
        timer.start(25);
    }
    // This is the CPU of the whole process, all threads included, so the result can pass 100. For
    // example, 0.6 CPU seconds over 30 s give 2 percent.
    const double before = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (processCpuSeconds() - before) / (clock.nsecsElapsed() / 1e9);
}

}  // namespace

// Plays each song in a real main window and measures two halves one after the other, first without
// and then with the refresh. A song that cannot be played is reported and skipped, and the exit
// code is 1 only when that happened to all of them.
int runStripBench(const QStringList& args)
{
    QStringList files;
    double seconds = 60.0;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble();
        else
            files << args[i];
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: tunelarke-tool strip-bench FILE... [--seconds S]\n");
        return 2;
    }
    SoundError error;
    auto engine = createPulseEngine(&error);
    if (!engine) {
        std::fprintf(stderr, "strip-bench: %s\n", qPrintable(error.text));
        return 1;
    }
    SoundFontBank bank;
    // Otherwise the SoundFont's loading would add to the CPU of the first song's first half.
    bank.waitReady();
    ScriptedDialogs dialogs;
    int failures = 0;
    {
        // The window uses the engine, the bank and the dialogs, so it must be destroyed before
        // them.
        frmsing window(*engine, bank, dialogs);
        ChannelStrip& strip = window.strip();
        for (const QString& file : files) {
            // CreateMusicPlayer is given no path, so the song has to be set in the transport
            // first.
            window.transport().songPath = file;
            window.transport().musicLoaded = window.songPlayer().CreateMusicPlayer();
            if (!window.transport().musicLoaded) {
                std::fprintf(stderr, "strip-bench: %s cannot be played\n", qPrintable(file));
                ++failures;
                continue;
            }
            strip.newSong();
            strip.StartMidiSong();
            strip.RefreshChannelStrip(file);
            // Half of the time in milliseconds: 60 s give 30000.
            const int half = int(seconds * 500.0);
            const double without = cpuWhile(half, {});
            double total = 0.0, worst = 0.0;
            int calls = 0;
            const double with = cpuWhile(half, [&] {
                QElapsedTimer call;
                call.start();
                strip.refreshTick();
                const double us = call.nsecsElapsed() / 1e3;
                total += us;
                worst = std::max(worst, us);
                ++calls;
            });
            strip.StopMidiSong();
            // The refresh share turns microseconds into percent of a core: 1200 refreshes of 50 µs
            // total 60000 µs, and 60000 / 1e4 / 30 s is 0.2 percent.
            const QJsonObject line{
                {QStringLiteral("file"), file},
                {QStringLiteral("cpu_percent_without_refresh"), without},
                {QStringLiteral("cpu_percent_with_refresh"), with},
                {QStringLiteral("refreshes"), calls},
                // The refresh's own time, as a share of one core.
                {QStringLiteral("refresh_percent_of_core"), total / 1e4 / (half / 1000.0)},
                {QStringLiteral("us_per_refresh"), calls ? total / calls : 0.0},
                {QStringLiteral("us_per_refresh_max"), worst}};
            std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
            std::fflush(stdout);
        }
    }
    return failures == int(files.size()) ? 1 : 0;
}

}  // namespace tunelarke
