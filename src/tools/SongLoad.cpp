// tunelarke-tool song-load: how fast songs load and start, the memory loading takes, and what
// memory a playing song holds.
#include "SongLoad.h"

#include "ProcessCpu.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/midi/Performance.h"
#include "engine/midi/SoundFontBank.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace tunelarke
{

// Runs each file through the same measurement: load it on a Performance of its own, note time and
// peak memory, then with --play render it offline to its end. The engine and the bank are shared
// by the whole run, while the Performance lives for one pass of the loop, so a song is released
// before the next baseline is read. Returns 2 without files, 1 when no file loaded and 0 when at
// least one did.
int runSongLoad(const QStringList& args)
{
    const bool play = args.contains(QStringLiteral("--play"));
    QStringList files = args;
    files.removeAll(QStringLiteral("--play"));
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: tunelarke-tool song-load [--play] FILE...\n");
        return 2;
    }
    SoundFontBank bank;
    // The bank finishes loading here, so that its time and memory do not count towards the first
    // song.
    bank.waitReady();
    NullBackendOptions options;
    options.realtime = false;
    auto engine = createNullEngine(options);
    int failures = 0;
    for (const QString& file : files) {
        Performance performance(*engine, bank);
        QJsonObject line{{QStringLiteral("file"), file}};
        // The baseline has to be read before loading starts, because load_peak_mb is the peak less
        // this value.
        const double before = residentMb();
        resetPeakMemory();
        QElapsedTimer clock;
        clock.start();
        SoundError why;
        const auto segment = performance.LoadSegment(file, &why);
        line[QStringLiteral("load_ms")] = clock.nsecsElapsed() / 1e6;
        // What loading took above what the program held before it.
        line[QStringLiteral("load_peak_mb")] = std::max(0.0, peakResidentMb() - before);
        line[QStringLiteral("loaded")] = segment != nullptr;
        if (!segment) {
            line[QStringLiteral("why")] = why.text;
            ++failures;
        } else if (play) {
            const double idle = residentMb();
            double peak = idle;
            performance.SetMasterVolume(Performance::kFileLevel);
            clock.restart();
            performance.PlaySegmentEx(segment, 0x4000, 0);
            // Blocks of 64 frames, about 1.5 ms of sound at 44100 Hz, keep little rendering past
            // the first frame in the time. The isPlaying test ends the wait for a song that stops
            // without sounding.
            while (performance.firstFrame() < 0 && performance.isPlaying())
                engine->renderOffline(64);
            line[QStringLiteral("first_frame_ms")] = clock.nsecsElapsed() / 1e6;
            const std::int64_t start = engine->engineFrame();
            // To its end, or an hour and a half of song at most.
            for (int block = 0; performance.isPlaying() && block < 5400; ++block) {
                // One second a block, so memory is sampled once for each second of song.
                engine->renderOffline(44100);
                peak = std::max(peak, residentMb());
            }
            line[QStringLiteral("played_frames")] = double(engine->engineFrame() - start);
            line[QStringLiteral("underruns")] = double(performance.underruns());
            line[QStringLiteral("idle_rss_mb")] = idle;
            line[QStringLiteral("playing_rss_mb")] = peak;
            performance.StopEx(0, 0);
        }
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    }
    return failures == int(files.size()) ? 1 : 0;
}

}  // namespace tunelarke
