// Times each voice file tool on a 10-minute take in the main window, the reload of the take
// player included: louder, softer, reversed, as loud as it can be. Offscreen, on the null
// backend, with the boxes answered. Prints one JSON line. Usage: tunelarke-voice-tools-bench
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/midi/SoundFontBank.h"
#include "platform/ScriptedDialogs.h"
#include "voice/TakePlayer.h"
#include "voice/VoiceTools.h"
#include "widgets/NCTWavPlayer.h"

#include "BenchWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tunelarke::bench::BenchWindow bench;
    tunelarke::frmsing& window = bench.window;
    tunelarke::ScriptedDialogs& dialogs = bench.dialogs;
    if (!bench.writeTake(600))
        return 1;
    window.NCT1().OpenFile(window.transport().takePath);
    window.takePlayer().LoadTake();

    using Tool = void (tunelarke::VoiceTools::*)();
    const std::pair<const char*, Tool> tools[] = {
        {"louder_ms", &tunelarke::VoiceTools::Command11_Click},
        {"softer_ms", &tunelarke::VoiceTools::Cmdamp_Click},
        {"reverse_ms", &tunelarke::VoiceTools::Command3_Click},
        {"normalize_ms", &tunelarke::VoiceTools::norm_Click},
    };
    std::string json = "{";
    for (const auto& [name, tool] : tools) {
        dialogs.clear();
        QElapsedTimer clock;
        clock.start();
        (window.voiceTools().*tool)();
        const double ms = clock.nsecsElapsed() / 1e6;
        const bool ok = dialogs.shown().size() == 1
                        && dialogs.shown()[0].icon == tunelarke::MsgIcon::Information;
        char field[96];
        std::snprintf(field, sizeof field, "%s\"%s\":%.1f", json.size() > 1 ? "," : "", name,
                      ok ? ms : -1.0);
        json += field;
    }
    json += "}";
    std::printf("%s\n", json.c_str());
    return 0;
}
