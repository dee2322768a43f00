// Times the wave component on a long recording: opening a 10-minute stereo WAV and drawing it,
// then normalising it. Prints one JSON line. Usage: tunelarke-wave-bench [FILE]
// (without FILE, a 10-minute stereo 16-bit WAV of noise is written to a temporary folder first).
// tunelarke-wave-bench --record [MINUTES] records MINUTES (60) of the program's own output in
// stereo, freewheeling on the null backend, and prints the peak resident memory.
#include "NoiseWav.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "platform/RecordingInput.h"
#include "widgets/NCTWavPlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Endless quiet noise on both channels: something for the own output to carry.
class NoiseSource final : public tunelarke::AudioSource
{
  public:
    std::size_t render(float* out, std::size_t frames) override
    {
        for (std::size_t i = 0; i < 2 * frames; ++i) {
            m_state = m_state * 1664525u + 1013904223u;
            out[i] = static_cast<float>(static_cast<int>(m_state >> 16) % 20000 - 10000) / 40000.0f;
        }
        return frames;
    }

  private:
    std::uint32_t m_state = 1;
};

double peakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

int recordOwnOutput(double minutes)
{
    tunelarke::NullBackendOptions options;
    options.realtime = false;
    auto engine = tunelarke::createNullEngine(options);
    tunelarke::RecordingInput input;
    input.setSourceName(tunelarke::AudioEngine::ownOutputName());
    auto wave = std::make_unique<tunelarke::NCTWavPlayer>(*engine, input);
    const auto noise = engine->addSource(std::make_shared<NoiseSource>());
    wave->NewWave(2, 44100);
    const double beforeMb = peakResidentMb();
    QElapsedTimer clock;
    clock.start();
    if (!wave->Record()) {
        std::fprintf(stderr, "%s\n", qPrintable(wave->errorText()));
        return 1;
    }
    // Ten seconds at a time (the capture holds twelve), then the component's drain runs.
    const auto total = static_cast<std::int64_t>(minutes * 60 * 44100);
    for (std::int64_t done = 0; done < total && wave->isRecording(); done += 441000) {
        engine->renderOffline(441000);
        QEventLoop loop;
        QTimer::singleShot(25, &loop, &QEventLoop::quit);
        loop.exec();
    }
    wave->Stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("{\"recorded_minutes\":%.2f,\"peak_resident_mb\":%.1f,\"resident_before_mb\":%.1f,"
                "\"seconds\":%.1f}\n",
                wave->content().frames() / 44100.0 / 60.0, peakResidentMb(), beforeMb, seconds);
    engine->removeSource(noise);
    wave.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--record")
        return recordOwnOutput(argc > 2 ? std::atof(argv[2]) : 60.0);
    QTemporaryDir dir;
    QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("long.wav"));
    if (argc <= 1 && !tunelarke::bench::writeNoiseWav(path, 2, 600))
        return 1;

    tunelarke::NullBackendOptions options;
    options.realtime = false;
    auto engine = tunelarke::createNullEngine(options);
    tunelarke::RecordingInput input;
    tunelarke::NCTWavPlayer wave(*engine, input);
    wave.resize(990, 120);
    QImage image(wave.size(), QImage::Format_ARGB32);

    QElapsedTimer clock;
    clock.start();
    const bool opened = wave.OpenFile(path);
    wave.render(&image);
    const double openDrawMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    wave.Normalize(99);
    const double normalizeMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    wave.render(&image);
    const double redrawMs = clock.nsecsElapsed() / 1e6;
    std::printf("{\"opened\":%s,\"frames\":%zu,\"open_and_draw_ms\":%.1f,\"normalize_ms\":%.1f,"
                "\"redraw_ms\":%.1f}\n",
                opened ? "true" : "false", wave.content().frames(), openDrawMs, normalizeMs,
                redrawMs);
    return opened ? 0 : 1;
}
