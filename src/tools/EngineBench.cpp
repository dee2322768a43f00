// tunelarke-tool engine-bench: the engine's CPU and output latency on the sound server.
#include "EngineBench.h"

#include "ProcessCpu.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tunelarke
{

namespace
{

// Plays silence: what the engine costs without any sound of its own.
class SilentSource final : public AudioSource
{
  public:
    // The buffer is interleaved stereo, hence two floats a frame. Returning the full count tells
    // the engine that the block was filled.
    std::size_t render(float* out, std::size_t frames) override  // real-time
    {
        std::fill(out, out + 2 * frames, 0.0f);
        return frames;
    }
};

}  // namespace

// Sets up the engine and its sources first, then measures a stretch of playing or rendering, and
// prints one JSON line. Returns 2 for an unknown argument and 1 when the sound server's engine
// cannot be made.
int runEngineBench(const QStringList& args)
{
    int sources = 8;
    double seconds = 60.0;
    bool offline = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sources") && i + 1 < args.size())
            sources = args[++i].toInt();
        else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble();
        else if (args[i] == QLatin1String("--offline"))
            offline = true;
        else {
            std::fprintf(stderr, "engine-bench: unknown argument '%s'\n", qPrintable(args[i]));
            return 2;
        }
    }
    // Text that is no number reads as 0, and 0 sources is a valid run: it shows the cost of the
    // engine alone. A negative count becomes 0 as well.
    sources = std::clamp(sources, 0, AudioEngine::kMaxSources);

    std::unique_ptr<AudioEngine> engine;
    if (offline) {
        NullBackendOptions options;
        // Without real time, the rendering is driven by the renderOffline call below, as fast as
        // the machine allows.
        options.realtime = false;
        engine = createNullEngine(options);
    } else {
        SoundError error;
        engine = createPulseEngine(&error);
        if (!engine) {
            std::fprintf(stderr, "engine-bench: %s\n", qPrintable(error.text));
            return 1;
        }
    }
    for (int i = 0; i < sources; ++i)
        engine->addSource(std::make_shared<SilentSource>());

    // Taken after the engine is made and the sources are added, so that their cost stays out of
    // the result.
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    double latencySum = 0.0, latencyMax = 0.0;
    int latencyCount = 0;
    if (offline) {
        // Seconds become frames: 60 s at 44100 Hz is 2646000 frames.
        engine->renderOffline(static_cast<std::int64_t>(seconds * AudioEngine::kSampleRate));
    } else {
        // Sleep in the event loop as the program does; sample the latency now and then.
        QEventLoop loop;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] {
            const double latency = engine->outputLatencyMs();
            latencySum += latency;
            latencyMax = std::max(latencyMax, latency);
            ++latencyCount;
        });
        // Ten samples a second, so a 60 s run averages about 600. The lambda runs on this thread
        // inside loop.exec, so the sums need no lock.
        sample.start(100);
        QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double cpu = processCpuSeconds() - cpuBefore;
    const double wallSeconds = wall.elapsed() / 1000.0;
    // Offline no latency is sampled, so both latency figures print as 0. The CPU percentage is
    // relative to wall time, so for an offline run compare cpu_s with audio_s instead. The two
    // conditions avoid dividing by zero when the run took under a millisecond or no sample was
    // taken.
    std::printf(
        "{\"backend\":\"%s\",\"sources\":%d,\"audio_s\":%.3f,\"wall_s\":%.3f,\"cpu_s\":%.3f,"
        "\"cpu_percent_of_core\":%.3f,\"latency_ms_mean\":%.2f,\"latency_ms_max\":%.2f}\n",
        qPrintable(engine->backend().name()), sources,
        engine->engineFrame() / double(AudioEngine::kSampleRate), wallSeconds, cpu,
        wallSeconds > 0 ? 100.0 * cpu / wallSeconds : 0.0,
        latencyCount ? latencySum / latencyCount : 0.0, latencyMax);
    return 0;
}

}  // namespace tunelarke
