// Reading sound files into float samples at the engine's rate.
#include "SoundFile.h"

#include "FileAccess.h"

#include "AudioEngine.h"

#include <QFile>

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace tunelarke
{

// Loads whole sound files into memory as interleaved samples at the engine's rate, either as
// floats or as 16-bit integers. Both readers open the file through openSoundFile, which turns a
// failure into a SoundError, with soundFileError translating libsndfile's code. readSoundFile
// resamples where the rate differs; readSoundFile16 reads integer PCM straight into a SampleBlock
// and sends everything else through readSoundFile first. SampleBlock owns its memory mapping and
// hands it on only by moving.
SoundError soundFileError()
{
    // With no handle, libsndfile reports on the last failed open, so this has to run before
    // another sf_open replaces that state.
    const int code = sf_error(nullptr);
    if (code == SF_ERR_UNRECOGNISED_FORMAT)
        return {kErrNotSound, QStringLiteral("it is not a sound file Tunelarke can read")};
    if (code == SF_ERR_SYSTEM)
        return {
            kErrFileUnreadable,
            QStringLiteral("it cannot be read (%1)").arg(QString::fromUtf8(sf_strerror(nullptr)))};
    return {kErrDamagedSound,
            QStringLiteral("it is damaged or not a sound file Tunelarke can read")};
}

namespace
{

// Opens a sound file for reading, or says why it cannot.
SNDFILE* openSoundFile(const QString& path, SF_INFO* info, SoundError* error)
{
    const auto fail = [&](const SoundError& why) {
        setSoundError(error, why.number, QStringLiteral("cannot read %1: %2").arg(path, why.text));
        return nullptr;
    };
    if (SoundError why; !isRegularFile(path, &why))
        return fail(why);
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, info);
    if (!f)
        return fail(soundFileError());
    // Both readers multiply by the channels and readSoundFile divides by the rate, while a
    // negative frame count would turn into a huge size. Zero frames pass and give an empty sound.
    if (info->channels < 1 || info->samplerate < 1 || info->frames < 0) {
        sf_close(f);
        setSoundError(error, kErrNotSound,
                      QStringLiteral("%1 is not a sound file Tunelarke can play").arg(path));
        return nullptr;
    }
    return f;
}

// Used when memory for the samples cannot be had; no fixed size limit is involved.
void tooLarge(SoundError* error, const QString& path)
{
    setSoundError(error, kErrFileTooLarge, QStringLiteral("%1 is too large to open").arg(path));
}

}  // namespace

bool readSoundFile(const QString& path, SoundData* out, SoundError* error)
{
    // libsndfile wants the format field zero when a file is opened for reading, hence the braces.
    SF_INFO info{};
    SNDFILE* f = openSoundFile(path, &info, error);
    if (!f)
        return false;
    std::vector<float> frames;
    try {
        frames.resize(static_cast<std::size_t>(info.frames) * std::size_t(info.channels));
        // Reserved here so that a shortage of memory is met before the file is read. One second of
        // 22050 Hz stereo is 44100 floats and reserves 88200 + 16; the resize below then needs
        // (44100 + 1) * 2 = 88202.
        if (info.samplerate != AudioEngine::kSampleRate)
            out->samples.reserve(
                static_cast<std::size_t>(double(frames.size()) * AudioEngine::kSampleRate
                                         / info.samplerate)
                + 16);
    } catch (const std::bad_alloc&) {
        sf_close(f);
        tooLarge(error, path);
        return false;
    }
    const sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    // A file can hold fewer frames than its header promises; the unread tail is cut off.
    frames.resize(static_cast<std::size_t>(got > 0 ? got : 0) * std::size_t(info.channels));
    out->channels = info.channels;
    if (info.samplerate == AudioEngine::kSampleRate) {
        out->samples = std::move(frames);
        return true;
    }
    const double ratio = double(AudioEngine::kSampleRate) / info.samplerate;
    const std::size_t inFrames = frames.size() / std::size_t(info.channels);
    // One frame more than the rounded-down length, as the resampler may round up.
    out->samples.resize((static_cast<std::size_t>(double(inFrames) * ratio) + 1)
                        * std::size_t(info.channels));
    std::size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_error_t e = soxr_oneshot(
        info.samplerate, AudioEngine::kSampleRate, unsigned(info.channels), frames.data(), inFrames,
        nullptr, out->samples.data(), out->samples.size() / std::size_t(info.channels), &produced,
        &io, nullptr, nullptr);
    // By now `out` already has its channels and a sized buffer, so its contents count only when
    // the result is true.
    if (e) {
        setSoundError(error, kErrDamagedSound,
                      QStringLiteral("cannot resample %1: %2").arg(path, QString::fromUtf8(e)));
        return false;
    }
    out->samples.resize(produced * std::size_t(info.channels));
    return true;
}

SampleBlock::SampleBlock(std::size_t count)
{
    // mmap refuses a length of zero, so an empty block keeps a null pointer and maps nothing.
    if (count == 0)
        return;
    // Keeps the multiplication by two bytes a sample from overflowing.
    if (count > SIZE_MAX / 4)
        throw std::bad_alloc();
    m_mappedBytes = count * sizeof(std::int16_t);
    void* p =
        mmap(nullptr, m_mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    madvise(p, m_mappedBytes, MADV_HUGEPAGE);  // a hint: where it is refused, small pages serve
    m_data = static_cast<std::int16_t*>(p);
    m_size = count;
}

SampleBlock::~SampleBlock()
{
    // Unmaps by the mapped length, since truncate may have made m_size smaller.
    if (m_data)
        munmap(m_data, m_mappedBytes);
}

SampleBlock::SampleBlock(SampleBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mappedBytes(std::exchange(other.m_mappedBytes, 0))
{
}

SampleBlock& SampleBlock::operator=(SampleBlock&& other) noexcept
{
    if (this != &other) {
        // Takes over the old mapping and releases it at the end of this scope.
        SampleBlock gone(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mappedBytes = std::exchange(other.m_mappedBytes, 0);
    }
    return *this;
}

void SampleBlock::truncate(std::size_t count)
{
    // Only the count shrinks; the mapping stays whole until the block is destroyed.
    m_size = std::min(m_size, count);
}

bool readSoundFile16(const QString& path, SoundData16* out, SoundError* error)
{
    SF_INFO info{};
    SNDFILE* f = openSoundFile(path, &info, error);
    if (!f)
        return false;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // Float data is kept off the direct path: by default libsndfile does not scale it up when
    // reading shorts, so samples within ±1 would be almost silent.
    const bool integerPcm = sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8
                            || sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24
                            || sub == SF_FORMAT_PCM_32;
    if (integerPcm && info.samplerate == AudioEngine::kSampleRate) {
        try {
            out->samples =
                SampleBlock(static_cast<std::size_t>(info.frames) * std::size_t(info.channels));
        } catch (const std::bad_alloc&) {
            sf_close(f);
            tooLarge(error, path);
            return false;
        }
        const sf_count_t got = sf_readf_short(f, out->samples.data(), info.frames);
        sf_close(f);
        out->samples.truncate(static_cast<std::size_t>(got > 0 ? got : 0)
                              * std::size_t(info.channels));
        out->channels = info.channels;
        return true;
    }
    // readSoundFile opens the path again itself.
    sf_close(f);
    SoundData sound;
    if (!readSoundFile(path, &sound, error))
        return false;
    try {
        out->samples = SampleBlock(sound.samples.size());
    } catch (const std::bad_alloc&) {
        tooLarge(error, path);
        return false;
    }
    // 0.5 becomes 16384 and -1.0 becomes -32768, but 1.0 gives 32768, one too many for 16 bits,
    // and is clamped to 32767 before the cast.
    std::transform(sound.samples.begin(), sound.samples.end(), out->samples.data(), [](float v) {
        return static_cast<std::int16_t>(
            std::clamp(std::lround(double(v) * 32768.0), -32768L, 32767L));
    });
    out->channels = sound.channels;
    return true;
}

}  // namespace tunelarke
