// Reading sound files into float samples at the engine's rate.
#include "SoundFile.h"

#include "AudioEngine.h"

#include <QFile>

#include <sndfile.h>
#include <new>
#include <soxr.h>

namespace tunelarke {

bool readSoundFile(const QString& path, SoundData* out, QString* error)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2")
                         .arg(path, QString::fromUtf8(sf_strerror(nullptr)));
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
        sf_close(f);
        if (error)
            *error = QStringLiteral("%1 is not a sound file Tunelarke can play").arg(path);
        return false;
    }
    std::vector<float> frames;
    try {
        frames.resize(static_cast<std::size_t>(info.frames) * std::size_t(info.channels));
        if (info.samplerate != AudioEngine::kSampleRate)
            out->samples.reserve(static_cast<std::size_t>(double(frames.size()) * AudioEngine::kSampleRate
                                                          / info.samplerate) + 16);
    } catch (const std::bad_alloc&) {
        sf_close(f);
        if (error)
            *error = QStringLiteral("%1 is too large to open").arg(path);
        return false;
    }
    const sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    frames.resize(static_cast<std::size_t>(got > 0 ? got : 0) * std::size_t(info.channels));
    out->channels = info.channels;
    if (info.samplerate == AudioEngine::kSampleRate) {
        out->samples = std::move(frames);
        return true;
    }
    const double ratio = double(AudioEngine::kSampleRate) / info.samplerate;
    const std::size_t inFrames = frames.size() / std::size_t(info.channels);
    out->samples.resize((static_cast<std::size_t>(double(inFrames) * ratio) + 1)
                        * std::size_t(info.channels));
    std::size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_error_t e = soxr_oneshot(
        info.samplerate, AudioEngine::kSampleRate, unsigned(info.channels), frames.data(), inFrames,
        nullptr, out->samples.data(), out->samples.size() / std::size_t(info.channels), &produced,
        &io, nullptr, nullptr);
    if (e) {
        if (error)
            *error = QStringLiteral("cannot resample %1: %2").arg(path, QString::fromUtf8(e));
        return false;
    }
    out->samples.resize(produced * std::size_t(info.channels));
    return true;
}

}  // namespace tunelarke
