// Times loading a long take as the transport does before every play: the take file into the take
// buffer, the standard chain added and set on it. Prints one JSON line with the best and the
// median of several loads (the file in the page cache, as it is right after recording).
// Usage: tunelarke-take-load-bench [FILE] (without FILE, a 10-minute mono 16-bit take of noise
// is written to a temporary folder first).
#include "NoiseWav.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/SoundBuffer.h"
#include "platform/ScriptedDialogs.h"
#include "voice/TakePlayer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("1.wav"));
    if (argc <= 1 && !tunelarke::bench::writeNoiseWav(path, 1, 600))
        return 1;

    tunelarke::NullBackendOptions options;
    options.realtime = false;
    auto engine = tunelarke::createNullEngine(options);
    tunelarke::ScriptedDialogs dialogs;
    QWidget window;
    auto* mnuPop = new QMenu(&window);
    double takeOffset = 0;
    tunelarke::TakePlayer player(*engine, dialogs, takeOffset, [&] { return path; },
                                 {new QListWidget(&window), new QListWidget(&window), mnuPop,
                                  mnuPop->addAction(QString()), mnuPop->addAction(QString()),
                                  new QCheckBox(&window), new QSlider(&window),
                                  new QPushButton(&window), new QPushButton(&window),
                                  new QPushButton(&window), new QPushButton(&window)});
    auto* lstUse = window.findChildren<QListWidget*>().at(1);

    std::vector<double> ms;
    bool ok = true;
    for (int run = 0; run < 7; ++run) {
        player.releaseTakeBuffer();
        lstUse->clear();
        QElapsedTimer clock;
        clock.start();
        ok = player.LoadTake() && ok;
        player.AddStandardChain();
        ok = player.ApplyEffectChain(true) && ok;
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    const long long bytes = player.takeBuffer() ? player.takeBuffer()->sizeBytes() : 0;
    std::sort(ms.begin(), ms.end());
    std::printf("{\"loaded\":%s,\"take_bytes\":%lld,\"load_and_chain_best_ms\":%.1f,"
                "\"load_and_chain_median_ms\":%.1f}\n",
                ok ? "true" : "false", bytes, ms.front(), ms[ms.size() / 2]);
    return ok ? 0 : 1;
}
