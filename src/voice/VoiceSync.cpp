// The measured voice delay of the pair in use.
#include "VoiceSync.h"

#include "engine/AudioEngine.h"
#include "engine/InputChoice.h"

#include <cmath>
#include <utility>

namespace tunelarke
{

// Holds no names of its own: framesNow and keep ask the engine and the input choice for the pair
// on every call, so both follow a change of speaker or microphone.
VoiceSync::VoiceSync(AudioEngine& engine, const InputChoice& input, QString settingsPath)
    : m_engine(engine), m_input(input), m_delays(std::move(settingsPath))
{
}

QString VoiceSync::outputName() const
{
    return m_engine.outputDevice();
}

QString VoiceSync::inputName() const
{
    const QString chosen = m_input.sourceName();
    if (!chosen.isEmpty())
        return chosen;
    // With no input chosen, the default one is looked up by name; sinks are skipped, since an
    // output can be marked default too.
    for (const AudioDeviceInfo& d : m_engine.devices())
        if (!d.isSink && d.isDefault)
            return d.name;
    return {};
}

std::int64_t VoiceSync::framesNow() const
{
    return m_delays.find(outputName(), inputName()).value_or(0);
}

bool VoiceSync::keep(std::int64_t frames)
{
    return m_delays.keep(outputName(), inputName(), frames);
}

int VoiceSync::toMs(double frames)
{
    // lround takes halves away from zero, so delays of either sign round alike.
    return int(std::lround(frames * 1000.0 / AudioEngine::kSampleRate));
}

QString VoiceSync::statusText(std::int64_t frames)
{
    return QStringLiteral("Voice delay corrected by %1 ms for this microphone and speaker")
        .arg(toMs(double(frames)));
}

}  // namespace tunelarke
