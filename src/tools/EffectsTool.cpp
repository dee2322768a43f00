// tunelarke-tool fx: a sound file through a chain of effects and their tail.
#include "EffectsTool.h"

#include "engine/AudioEngine.h"
#include "engine/fx/EffectChain.h"
#include "engine/fx/SoundResult.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cstdio>

namespace tunelarke
{

namespace
{

// Returns the exit code for a bad command line, so a caller can print the help and leave in one
// statement.
int usage()
{
    std::fprintf(
        stderr,
        "usage: tunelarke-tool fx --chain NAME[,NAME...] [--set NAME.FIELD=VALUE "
        "...] IN.wav OUT.wav\n"
        "effects: wavesreverb, parameq, echo, compressor, chorus, flanger, gargle, distortion\n");
    return 2;
}

}  // namespace

// Checks the arguments, then the effects, their settings and the input, and opens the output last:
// opening it for writing truncates what was there, so a mistake found earlier leaves an existing
// OUT.wav as it was.
int runEffects(const QStringList& args)
{
    QStringList names, settings, files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A second --chain replaces the first, while --set adds to a list. Empty names are
        // dropped, so "echo,,chorus" is a chain of two. An option without its value falls through
        // to the "--" test and gets the usage message.
        if (args[i] == QLatin1String("--chain") && i + 1 < args.size())
            names = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args[i] == QLatin1String("--set") && i + 1 < args.size())
            settings << args[++i];
        else if (args[i].startsWith(QLatin1String("--")))
            return usage();
        else
            files << args[i];
    }
    if (files.size() != 2)
        return usage();

    // The effects, made and set as a take's chain is.
    std::vector<std::shared_ptr<SoundEffect>> effects;
    // The order of the names is the order of the effects in the chain, and a name may come twice.
    for (const QString& name : names) {
        const QString classText = effectClassForName(name);
        std::shared_ptr<SoundEffect> effect =
            classText.isEmpty() ? nullptr : createSoundEffect(classText);
        if (!effect) {
            std::fprintf(stderr, "fx: unknown effect '%s'\n", qPrintable(name));
            return usage();
        }
        effects.push_back(std::move(effect));
    }
    for (const QString& setting : settings) {
        // NAME.FIELD=VALUE, on the first effect of that name in the chain.
        const qsizetype dot = setting.indexOf(QLatin1Char('.'));
        // For "echo.mix=50" the dot is at 4 and the equals sign at 8, so the name is the first 4
        // characters, the field the 3 from position 5, and the value what follows position 8.
        const qsizetype equals = setting.indexOf(QLatin1Char('='));
        bool number = false;
        const double value = equals > 0 ? setting.mid(equals + 1).toDouble(&number) : 0.0;
        // A missing or leading dot gives dot <= 0. A missing equals sign is -1 and so lies before
        // the dot, as does the sign in "echo=0.5", whose only dot belongs to the value.
        if (dot <= 0 || equals < dot || !number) {
            std::fprintf(stderr, "fx: '%s' is not NAME.FIELD=VALUE\n", qPrintable(setting));
            return 2;
        }
        const QString classText = effectClassForName(setting.left(dot));
        SoundEffect* effect = nullptr;
        // The test on effect keeps the first match: with the same effect twice in the chain,
        // settings reach only the earlier one.
        for (const auto& e : effects)
            if (!effect && !classText.isEmpty() && e->classText() == classText)
                effect = e.get();
        if (!effect) {
            std::fprintf(stderr, "fx: no effect '%s' in the chain\n",
                         qPrintable(setting.left(dot)));
            return 2;
        }
        // Only the typed name is put in lower case, so a field can be found here only if its own
        // name is lower case.
        const QString fieldName = setting.mid(dot + 1, equals - dot - 1).toLower();
        // The field count, one past the last index, stands for "not found".
        std::size_t index = effect->fieldCount();
        for (std::size_t f = 0; f < effect->fieldCount(); ++f)
            if (fieldName == QLatin1String(effect->field(f).name))
                index = f;
        if (index == effect->fieldCount()) {
            std::fprintf(stderr, "fx: %s has no field '%s'\n", qPrintable(setting.left(dot)),
                         qPrintable(fieldName));
            return 2;
        }
        // The effect itself decides whether the value is accepted; the limits are read only to
        // word the refusal.
        if (const std::int32_t result = effect->setFieldValue(index, value); result != kSoundOk) {
            const EffectField& f = effect->field(index);
            std::fprintf(stderr, "fx: %s refused (error 0x%08X): %s takes %g to %g\n",
                         qPrintable(setting), unsigned(result), f.name, f.min, f.max);
            return 1;
        }
    }

    // The file streams through the chain a block at a time, then the chain's tail follows.
    SF_INFO inInfo{};
    SNDFILE* in = sf_open(QFile::encodeName(files[0]).constData(), SFM_READ, &inInfo);
    // The null test must come first, since inInfo describes a file only after a successful open.
    // Nothing here resamples, so the file's rate has to be the engine's own.
    if (!in || inInfo.channels < 1 || inInfo.channels > 2
        || inInfo.samplerate != AudioEngine::kSampleRate) {
        std::fprintf(stderr, "fx: %s must be a mono or stereo sound file at 44100 Hz%s%s\n",
                     qPrintable(files[0]), in ? "" : ": ", in ? "" : sf_strerror(nullptr));
        if (in)
            sf_close(in);
        return 1;
    }
    const int channels = inInfo.channels;
    EffectChain chain;
    for (const auto& e : effects)
        e->prepare(AudioEngine::kSampleRate, channels, AudioEngine::kMaxBlock);
    chain.setEffects(effects);
    chain.reset();
    SF_INFO outInfo{};
    outInfo.samplerate = AudioEngine::kSampleRate;
    outInfo.channels = channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(QFile::encodeName(files[1]).constData(), SFM_WRITE, &outInfo);
    if (!out) {
        std::fprintf(stderr, "fx: cannot write %s: %s\n", qPrintable(files[1]),
                     sf_strerror(nullptr));
        sf_close(in);
        return 1;
    }
    // Effects can push samples beyond full scale. With clipping on, libsndfile holds them at the
    // 16-bit limits; without it they could wrap round to the opposite sign.
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    constexpr sf_count_t kBlock = 4096;
    // Frames are interleaved, so a stereo block holds 4096 * 2 = 8192 floats.
    std::vector<float> block(std::size_t(kBlock) * std::size_t(channels));
    bool ok = true;
    bool ended = false;
    for (;;) {
        // A short read marks the end of the input, and later passes hand the chain no input
        // frames, only room for its tail. A file of 10000 frames reads as 4096, 4096 and 1808,
        // which leaves space for 2288 tail frames in the third block.
        sf_count_t n = ended ? 0 : sf_readf_float(in, block.data(), kBlock);
        if (n < kBlock)
            ended = true;
        const auto keep =
            sf_count_t(chain.render(block.data(), std::size_t(n), std::size_t(kBlock), channels));
        // After one failed write the && skips the later ones; the loop still runs to its end, so
        // both files are closed before the error is reported.
        ok = ok && sf_writef_float(out, block.data(), keep) == keep;
        // A full block after the end of the input may have more tail behind it; a shorter one
        // means that the tail is over.
        if (ended && keep < kBlock)
            break;
    }
    sf_close(in);
    sf_close(out);
    if (!ok) {
        std::fprintf(stderr, "fx: cannot write %s\n", qPrintable(files[1]));
        return 1;
    }
    return 0;
}

}  // namespace tunelarke
