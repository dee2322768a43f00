// tunelarke-tool mp3-play: how an MP3 song loads, starts and plays on the sound server.
#include "Mp3Play.h"

#include "ProcessCpu.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/modDirectShow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace tunelarke
{

namespace
{

// Plays the song and returns the milliseconds until its first frame was heard; -1 when it was
// not heard within two seconds.
double playUntilHeard(AudioEngine& engine, modDirectShow& player)
{
    // Started before PlayMP3, so the time that call takes is part of the result.
    QElapsedTimer clock;
    clock.start();
    if (!player.PlayMP3())
        return -1.0;
    // Waits for the position that was heard, not merely rendered, so the output's delay counts
    // too. Events are processed between looks to keep this thread's timers and queued signals
    // going, and the short sleep avoids spinning on the CPU.
    while (engine.heardPosition(player.sourceId()) <= 0) {
        if (clock.elapsed() > 2000)
            return -1.0;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

// Times the load and the first sound, watches the song play, then times a second start and the
// shutdown. The figures gather in one JSON object that is printed only at the end, so a run that
// fails on the way writes to stderr and prints no JSON.
int runMp3Play(const QStringList& args)
{
    QString file;
    // The huge default for seconds lets the song play to its end, and 0 for keyEvery means that
    // the key is not changed while playing.
    double rate = 1.0, seconds = 1e9, keyEvery = 0.0;
    int key = 0;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rate") && i + 1 < args.size())
            rate = args[++i].toDouble();
        else if (args[i] == QLatin1String("--key") && i + 1 < args.size())
            key = args[++i].toInt();
        else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble();
        else if (args[i] == QLatin1String("--key-every") && i + 1 < args.size())
            keyEvery = args[++i].toDouble();
        else
            file = args[i];
    }
    if (file.isEmpty()) {
        std::fprintf(stderr,
                     "usage: tunelarke-tool mp3-play FILE [--rate R] [--key N] [--key-every S] "
                     "[--seconds S]\n");
        return 2;
    }
    SoundError error;
    auto engine = createPulseEngine(&error);
    if (!engine) {
        std::fprintf(stderr, "mp3-play: %s\n", qPrintable(error.text));
        return 1;
    }
    QJsonObject line{{QStringLiteral("file"), file},
                     {QStringLiteral("rate"), rate},
                     {QStringLiteral("key"), key}};
    {
        // The player lives in this inner block because it refers to the engine and must be gone
        // before it.
        modDirectShow player(*engine);
        QElapsedTimer clock;
        clock.start();
        if (!player.LoadMP3(file)) {
            std::fprintf(stderr, "mp3-play: %s\n", qPrintable(player.loadError()));
            return 1;
        }
        line[QStringLiteral("load_ms")] = clock.nsecsElapsed() / 1e6;
        // Speed and key are set between loading and the first start, so the first sound already
        // has them. A value the player refuses is an error in the arguments and returns 2, while a
        // failed load returns 1.
        if (!player.SetPlayBackSpeed(float(rate))) {
            std::fprintf(stderr, "mp3-play: the rate %g is not one the player takes\n", rate);
            return 2;
        }
        if (!player.SetKey(key)) {
            std::fprintf(stderr, "mp3-play: the key %d is not one the player takes\n", key);
            return 2;
        }
        line[QStringLiteral("first_sound_ms")] = playUntilHeard(*engine, player);
        // Memory is first read once the song is loaded and has been started, so rss_mb is the
        // level at the beginning of steady playing and peak_rss_mb the highest seen from there on.
        const double rss = residentMb();
        double peak = rss;
        const double cpuBefore = processCpuSeconds();
        clock.restart();
        // With --key-every, the key goes round these, one every S seconds.
        constexpr int kKeys[] = {-6, 6, 0, -3, 3};
        // Counts the changes made so far; it picks the next key and also sets when that change is
        // due.
        int changes = 0;
        QElapsedTimer unwell;  // since the server stopped taking sound
        while (clock.elapsed() < seconds * 1000.0 && !engine->isFinished(player.sourceId())) {
            // This call returns early when no events wait, so the sleep below sets the pace: a
            // pass takes at least 50 ms.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(50);
            // One healthy look clears the timer, so only trouble seen on each look for more than
            // two seconds ends the run; a short hiccup does not.
            if (engine->health() == ServerHealth::Fine) {
                unwell.invalidate();
            } else if (!unwell.isValid()) {
                unwell.start();
            } else if (unwell.elapsed() > 2000) {
                std::fprintf(stderr,
                             "mp3-play: the sound server stopped taking sound after %.1f s\n",
                             clock.elapsed() / 1000.0);
                return 1;
            }
            peak = std::max(peak, residentMb());
            // With --key-every 2 the changes fall due at 2, 4, 6, 8 and 10 s with the keys -6, 6,
            // 0, -3 and 3, and at 12 s the remainder brings back -6. Due times count from the
            // start, so a late pass does not shift the later ones.
            if (keyEvery > 0 && clock.elapsed() >= (changes + 1) * keyEvery * 1000.0)
                player.SetKey(kKeys[changes++ % std::size(kKeys)]);
        }
        line[QStringLiteral("key_changes")] = changes;
        // Taken from the same clock as the loop and before the stop, so the CPU percentage covers
        // the watched playing only.
        const double played = clock.nsecsElapsed() / 1e9;
        const double cpu = processCpuSeconds() - cpuBefore;
        line[QStringLiteral("played_s")] = played;
        line[QStringLiteral("position_s")] = player.position();
        line[QStringLiteral("cpu_percent_of_core")] = 100.0 * cpu / played;
        line[QStringLiteral("rss_mb")] = rss;
        line[QStringLiteral("peak_rss_mb")] = peak;
        line[QStringLiteral("underruns")] = double(player.underruns());
        // The song stays loaded here, so the next figure is the time to start again without a
        // load; like the first, it is -1 when nothing was heard in two seconds.
        player.StopMP3();
        line[QStringLiteral("first_sound_after_stop_ms")] = playUntilHeard(*engine, player);
        clock.restart();
        player.TerminateEngine();
        line[QStringLiteral("terminate_ms")] = clock.nsecsElapsed() / 1e6;
    }
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    return 0;
}

}  // namespace tunelarke
