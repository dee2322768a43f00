// Times the main window's effect sliders while a take is ready: each step runs the settings of
// its chain entry through its dialog, as a drag does hundreds of times. Offscreen, on the null
// backend. Prints one JSON line with the mean and the slowest step of 1000 steps per slider.
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/midi/SoundFontBank.h"
#include "platform/ScriptedDialogs.h"
#include "voice/EffectSettings.h"
#include "voice/TakePlayer.h"
#include "widgets/DynaSlider.h"

#include "BenchWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tunelarke::bench::BenchWindow bench;
    tunelarke::frmsing& window = bench.window;
    if (!bench.writeTake(60))
        return 1;
    tunelarke::TakePlayer& player = window.takePlayer();
    player.LoadTake();
    player.AddStandardChain();

    std::string json = "{";
    bool first = true;
    for (const char* name : {"revslide", "sld3", "sld4", "sld5"}) {
        auto* slider = window.findChild<tunelarke::DynaSlider*>(QString::fromLatin1(name));
        const int low = slider->minvalue(), span = slider->maxvalue() - low;
        double total = 0.0, slowest = 0.0;
        for (int step = 0; step < 1000; ++step) {
            slider->setValue(low + (step * 7919) % (span + 1));
            QElapsedTimer clock;
            clock.start();
            emit slider->Change(slider->value());
            const double ms = clock.nsecsElapsed() / 1e6;
            total += ms;
            slowest = std::max(slowest, ms);
        }
        char field[160];
        std::snprintf(field, sizeof field, "%s\"%s_step_mean_ms\":%.3f,\"%s_step_max_ms\":%.3f",
                      first ? "" : ",", name, total / 1000.0, name, slowest);
        json += field;
        first = false;
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    json += ",\"dialogs\":" + std::to_string(window.findChildren<QDialog*>().size()) + "}";
    std::printf("%s\n", json.c_str());
    player.releaseTakeBuffer();
    return bench.dialogs.shown().empty() ? 0 : 1;
}
