#pragma once

#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"

#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

namespace tunelarke::test
{

// A freewheeling engine on the null backend whose output goes to a WAV file, read back as
// left and right channels.
struct OfflineEngine {
    QTemporaryDir dir;
    std::unique_ptr<AudioEngine> engine;

    explicit OfflineEngine(NullBackendOptions options = {});
    // Both channels of everything rendered so far. Ends the output file (later sound is not
    // written): call once, at the end.
    std::pair<std::vector<float>, std::vector<float>> output();
    // Renders `ms` milliseconds.
    void renderMs(double ms) { engine->renderOffline(static_cast<std::int64_t>(ms * 44.1)); }
};

// A freewheeling null engine with no output file: for tests that need an engine but no sound.
inline std::unique_ptr<AudioEngine> silentEngine()
{
    NullBackendOptions options;
    options.realtime = false;
    return createNullEngine(options);
}

}  // namespace tunelarke::test
