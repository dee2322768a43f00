// Choosing and building the engine's backend.
#include "EngineFactory.h"

#include "PulseBackend.h"

namespace tunelarke
{

// Two things can go wrong with the sound server, connecting and the engine's own start. Both end
// in a null pointer with the reason stored, which createDefaultEngine takes as its cue to build an
// engine on the null backend and give it that reason.
std::unique_ptr<AudioEngine> createPulseEngine(SoundError* error, QObject* parent)
{
    auto backend = std::make_unique<PulseBackend>();
    if (!backend->connectToServer(error))
        return nullptr;
    auto engine = std::make_unique<AudioEngine>(std::move(backend), parent);
    // The engine owns the backend by now, so its reason is copied out before returning null
    // destroys both.
    if (!engine->isRunning()) {
        if (error)
            *error = engine->startError();
        return nullptr;
    }
    return engine;
}

std::unique_ptr<AudioEngine> createNullEngine(const NullBackendOptions& options, QObject* parent)
{
    return std::make_unique<AudioEngine>(std::make_unique<NullBackend>(options), parent);
}

std::unique_ptr<AudioEngine> createDefaultEngine(QObject* parent)
{
    SoundError error;
    if (auto engine = createPulseEngine(&error, parent))
        return engine;
    NullBackendOptions options;
    options.realtime = true;
    auto engine = createNullEngine(options, parent);
    engine->setStartError(error);
    return engine;
}

}  // namespace tunelarke
