// Times the wave component on a long recording: opening a 10-minute stereo WAV and drawing it,
// then normalising it. Prints one JSON line. Usage: tunelarke-wave-bench [FILE]
// (without FILE, a 10-minute stereo 16-bit WAV of noise is written to a temporary folder first).
#include "NoiseWav.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "platform/RecordingInput.h"
#include "widgets/NCTWavPlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("long.wav"));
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
    std::printf("{\"opened\":%s,\"frames\":%zu,\"open_and_draw_ms\":%.1f,\"normalize_ms\":%.1f,\"redraw_ms\":%.1f}\n",
                opened ? "true" : "false", wave.content().frames(), openDrawMs, normalizeMs, redrawMs);
    return opened ? 0 : 1;
}
