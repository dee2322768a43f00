// Making an effect from its class text.
#include "Compressor.h"
#include "Distortion.h"
#include "Echo.h"
#include "Gargle.h"
#include "ModulatedDelay.h"
#include "ParamEq.h"
#include "SoundEffect.h"
#include "WavesReverb.h"

namespace tunelarke
{

namespace
{

template <typename Effect> std::unique_ptr<SoundEffect> make()
{
    return std::make_unique<Effect>();
}

// Every effect the program has: its short name, its class text, the code it adds to a chain's
// signature and how to make it. "parameq2" is the second equaliser of the voice chain: the same
// effect under a name of its own.
struct Kind {
    EffectKind kind;
    std::unique_ptr<SoundEffect> (*create)();
};
constexpr Kind kKinds[] = {
    {{"distortion", Distortion::kClass, 16}, make<Distortion>},
    {{"echo", Echo::kClass, 32}, make<Echo>},
    {{"chorus", Chorus::kClass, 64}, make<Chorus>},
    {{"flanger", Flanger::kClass, 128}, make<Flanger>},
    {{"compressor", Compressor::kClass, 256}, make<Compressor>},
    {{"gargle", Gargle::kClass, 512}, make<Gargle>},
    {{"parameq", ParamEq::kClass, 1024}, make<ParamEq>},
    {{"parameq2", ParamEq::kClass, 1024}, make<ParamEq>},
    {{"wavesreverb", WavesReverb::kClass, 2048}, make<WavesReverb>},
};

}  // namespace

std::unique_ptr<SoundEffect> createSoundEffect(const QString& classText)
{
    for (const Kind& k : kKinds)
        if (classText == QLatin1String(k.kind.classText))
            return k.create();
    return nullptr;
}

const EffectKind* findEffectKind(const QString& name)
{
    const QString wanted = name.toLower();
    for (const Kind& k : kKinds)
        if (wanted == QLatin1String(k.kind.name))
            return &k.kind;
    return nullptr;
}

QString effectClassForName(const QString& name)
{
    const EffectKind* kind = findEffectKind(name);
    return kind ? QString::fromLatin1(kind->classText) : QString();
}

}  // namespace tunelarke
