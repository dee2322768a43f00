// The main window for the benchmarks: offscreen, on a freewheeling null backend, with the boxes
// answered and a take of noise in a temporary folder.
#pragma once

#include "NoiseWav.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/midi/SoundFontBank.h"
#include "platform/ScriptedDialogs.h"

#include <QTemporaryDir>

#include <memory>

namespace tunelarke::bench
{

struct BenchWindow {
    QTemporaryDir dir;
    std::unique_ptr<AudioEngine> engine = [] {
        NullBackendOptions options;
        options.realtime = false;
        return createNullEngine(options);
    }();
    SoundFontBank soundFont;
    ScriptedDialogs dialogs;
    frmsing window{*engine, soundFont, dialogs};

    // Writes `seconds` of mono noise as the take file; false when it cannot be written.
    bool writeTake(int seconds)
    {
        window.transport().takePath = dir.filePath(QStringLiteral("1.wav"));
        return writeNoiseWav(window.transport().takePath, 1, seconds);
    }
};

}  // namespace tunelarke::bench
