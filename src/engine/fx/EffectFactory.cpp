// Making an effect from its class text.
#include "Compressor.h"
#include "Distortion.h"
#include "Echo.h"
#include "Gargle.h"
#include "ModulatedDelay.h"
#include "ParamEq.h"
#include "SoundEffect.h"
#include "WavesReverb.h"

namespace tunelarke {

namespace {

template <typename Effect> std::unique_ptr<SoundEffect> make()
{
    return std::make_unique<Effect>();
}

// Every effect the program has: its short name, its class text and how to make it.
struct Kind {
    const char* name;
    const char* classText;
    std::unique_ptr<SoundEffect> (*create)();
};
constexpr Kind kKinds[] = {
    {"wavesreverb", WavesReverb::kClass, make<WavesReverb>},
    {"parameq", ParamEq::kClass, make<ParamEq>},
    {"echo", Echo::kClass, make<Echo>},
    {"compressor", Compressor::kClass, make<Compressor>},
    {"chorus", Chorus::kClass, make<Chorus>},
    {"flanger", Flanger::kClass, make<Flanger>},
    {"gargle", Gargle::kClass, make<Gargle>},
    {"distortion", Distortion::kClass, make<Distortion>},
};

}  // namespace

std::unique_ptr<SoundEffect> createSoundEffect(const QString& classText)
{
    for (const Kind& k : kKinds)
        if (classText == QLatin1String(k.classText))
            return k.create();
    return nullptr;
}

QString effectClassForName(const QString& name)
{
    const QString wanted = name.toLower();
    for (const Kind& k : kKinds)
        if (wanted == QLatin1String(k.name))
            return QString::fromLatin1(k.classText);
    return {};
}

}  // namespace tunelarke
