// Choosing and building the engine's backend: the sound server when one answers, the null
// backend otherwise.
#pragma once

#include "AudioEngine.h"
#include "NullBackend.h"

#include <QString>

#include <memory>

namespace tunelarke
{

// The engine on PulseAudio when a server answers, otherwise on the null backend in real time,
// with startError() saying why the server could not be used. UI thread.
std::unique_ptr<AudioEngine> createDefaultEngine(QObject* parent = nullptr);
// The engine on the sound server; null, with the reason in *error, when none answers. UI thread.
std::unique_ptr<AudioEngine> createPulseEngine(SoundError* error, QObject* parent = nullptr);
// The engine on the null backend. UI thread.
std::unique_ptr<AudioEngine> createNullEngine(const NullBackendOptions& options,
                                              QObject* parent = nullptr);

}  // namespace tunelarke
