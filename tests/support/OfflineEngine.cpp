/*
 * Renders an engine's sound into a WAV file in a temporary folder and hands it back as two
 * channels. The constructor sets up the file and output() finishes and reads it, so all rendering
 * belongs between the two.
 */
#include "OfflineEngine.h"

#include <sndfile.h>

namespace tunelarke::test
{

OfflineEngine::OfflineEngine(NullBackendOptions options)
{
    // These two settings replace whatever the caller passed.
    options.realtime = false;
    options.outputWav = dir.filePath(QStringLiteral("out.wav"));
    engine = createNullEngine(options);
}

std::pair<std::vector<float>, std::vector<float>> OfflineEngine::output()
{
    // The engine lives on: whatever plays through it is destroyed before it, by its owner.
    static_cast<NullBackend&>(engine->backend()).finishOutput();
    // libsndfile expects a zeroed format when opening for reading.
    SF_INFO info{};
    SNDFILE* f =
        sf_open(dir.filePath(QStringLiteral("out.wav")).toLocal8Bit().constData(), SFM_READ, &info);
    if (!f)
        return {};
    // Two floats per frame: the file must be stereo.
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    std::vector<float> left, right;
    left.reserve(frames.size() / 2);
    right.reserve(frames.size() / 2);
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        left.push_back(frames[i]);
        right.push_back(frames[i + 1]);
    }
    return {left, right};
}

}  // namespace tunelarke::test
