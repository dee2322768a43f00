/*
 * Two lookups share one set of class texts. effectClassForName turns a short name into a class
 * text, and createSoundEffect turns a class text into a new effect owned by the caller. Chained,
 * they build an effect from a typed name; a failed first step gives an empty string, a failed
 * second one a null pointer. An effect added to one lookup needs an entry in the other as well.
 */
#include "Compressor.h"
#include "Distortion.h"
#include "Echo.h"
#include "Gargle.h"
#include "ModulatedDelay.h"
#include "ParamEq.h"
#include "SoundEffect.h"
#include "WavesReverb.h"

namespace tunelarke {

// The comparison is exact, case included, unlike the name lookup below.
std::unique_ptr<SoundEffect> createSoundEffect(const QString& classText)
{
    if (classText == QLatin1String(WavesReverb::kClass))
        return std::make_unique<WavesReverb>();
    if (classText == QLatin1String(ParamEq::kClass))
        return std::make_unique<ParamEq>();
    if (classText == QLatin1String(Echo::kClass))
        return std::make_unique<Echo>();
    if (classText == QLatin1String(Compressor::kClass))
        return std::make_unique<Compressor>();
    if (classText == QLatin1String(Chorus::kClass))
        return std::make_unique<Chorus>();
    if (classText == QLatin1String(Flanger::kClass))
        return std::make_unique<Flanger>();
    if (classText == QLatin1String(Gargle::kClass))
        return std::make_unique<Gargle>();
    if (classText == QLatin1String(Distortion::kClass))
        return std::make_unique<Distortion>();
    return nullptr;
}

QString effectClassForName(const QString& name)
{
    static const struct {
        const char* name;
        const char* classText;
    } kNames[] = {
        {"wavesreverb", WavesReverb::kClass},
        {"parameq", ParamEq::kClass},
        {"echo", Echo::kClass},
        {"compressor", Compressor::kClass},
        {"chorus", Chorus::kClass},
        {"flanger", Flanger::kClass},
        {"gargle", Gargle::kClass},
        {"distortion", Distortion::kClass},
    };
    // The table is in lower case, so the input is lowered first: "Echo" and "ECHO" both find
    // "echo".
    const QString wanted = name.toLower();
    for (const auto& n : kNames)
        if (wanted == QLatin1String(n.name))
            return QString::fromLatin1(n.classText);
    return {};
}

}  // namespace tunelarke
