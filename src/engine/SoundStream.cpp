// A sound file played as it is read from the disk: the songs that are recordings.
#include "SoundStream.h"

#include "FileAccess.h"
#include "SoundFile.h"

#include "AudioEngine.h"

#include <QFile>

#include <sndfile.h>
#include <soundtouch/SoundTouch.h>
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace tunelarke
{

namespace
{

constexpr std::size_t kMaxOutFrames = 4096;  // frames the resampler or stretcher hand on at a time
constexpr int kMaxChannels = 64;             // more is no song
constexpr std::size_t kMarks = 512;          // about ten seconds of chunks
constexpr double kRate = AudioEngine::kSampleRate;
// How long a new key takes to glide in, in frames heard: short enough to be heard as a change of
// key, long enough that the pitch never jumps.
constexpr std::size_t kKeyGlideFrames = 2205;

// The ratio of the frequencies of a key to the song's own.
double keyRatio(int semitones)
{
    return std::pow(2.0, semitones / 12.0);
}

}  // namespace

// The ring a reader fills and the voices made on it play. When the stream rewinds it starts a new
// ring; the old one stays with the voices that still fade out of it.
struct SoundStream::Pipe {
    explicit Pipe(std::shared_ptr<std::atomic<std::uint64_t>> counter)
        : underruns(std::move(counter))
    {
    }
    SpscRing<float> ring{2 * kRingFrames};
    std::atomic<bool> ended{false};  // nothing more will be pushed
    std::shared_ptr<std::atomic<std::uint64_t>> underruns;
};

std::shared_ptr<SoundStream> SoundStream::open(const QString& path, SoundError* error,
                                               Options options)
{
    const auto fail = [error](const SoundError& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    const auto refuse = [&](int number, const QString& why) {
        return fail(SoundError{number, why});
    };
    // Looked at before it is opened: a pipe would hold the caller until a writer came.
    if (!isRegularFile(path, error))
        return nullptr;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return fail(soundFileError());
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1
        || info.samplerate > 768000) {
        sf_close(file);
        return refuse(kErrNotSound, QStringLiteral("it is not a sound file Tunelarke can read"));
    }
    std::shared_ptr<SoundStream> stream(
        new SoundStream(file, path, info.samplerate, info.channels, options));
    if (info.samplerate != AudioEngine::kSampleRate) {
        soxr_error_t e = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        stream->m_resampler =
            soxr_create(info.samplerate, AudioEngine::kSampleRate, 2, &e, &io, nullptr, nullptr);
        if (e || !stream->m_resampler)
            return refuse(
                kErrDamagedSound,
                QStringLiteral("its rate of %1 Hz cannot be played").arg(info.samplerate));
    }
    // Its first sound, read now: a file with no sound in it is refused here. (A sound of a few
    // frames may give nothing out of the stretcher; it is a sound all the same.)
    while (stream->m_pipe->ring.readable() == 0)
        if (!stream->readChunk())
            break;
    if (stream->m_fileFrames == 0)
        return refuse(kErrDamagedSound, QStringLiteral("there is no sound in it"));
    return stream;
}

SoundStream::SoundStream(SNDFILE* file, const QString& path, int rate, int channels,
                         Options options)
    : m_file(file), m_path(path), m_fileRate(rate), m_channels(channels), m_options(options),
      m_chunkFrames(std::size_t(std::max(64, rate / (options.stretch ? 100 : 50)))),
      m_underruns(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    m_read.resize(m_chunkFrames * std::size_t(channels));
    m_stereo.resize(m_chunkFrames * 2);
    m_converted.resize(kMaxOutFrames * 2);
    m_pipe = std::make_shared<Pipe>(m_underruns);
    if (options.stretch) {
        m_stretcher = std::make_unique<soundtouch::SoundTouch>();
        m_stretcher->setSampleRate(AudioEngine::kSampleRate);
        m_stretcher->setChannels(2);
        m_stretcher->setTempo(1.0);
        m_stretched.resize(kMaxOutFrames * 2);
        // The key's resampler takes io ratios up to that of the highest key.
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        // Without it (no memory for it) the song plays in its own key at any rate.
        m_transposer = soxr_create(keyRatio(kMaxKey), 1.0, 2, nullptr, &io, &quality, nullptr);
        m_transposed.resize(std::size_t(double(kMaxOutFrames) / keyRatio(kMinKey) + 64) * 2);
        setRate(options.rate);
        setKey(options.key);
        takeRateAndKey();
        applyRateAndKey(false);
    }
}

SoundStream::~SoundStream()
{
    stopReader();
    if (m_resampler)
        soxr_delete(m_resampler);
    if (m_transposer)
        soxr_delete(m_transposer);
    sf_close(m_file);
}

std::size_t SoundStream::readyFrames() const
{
    // Without the stretcher the ring is filled nearly full, leaving room for one chunk.
    return m_stretcher ? kStretchReadyFrames : kRingFrames - 2 * kMaxOutFrames;
}

bool SoundStream::readChunk()  // reader thread
{
    if (m_stretcher && takeRateAndKey())
        applyRateAndKey(m_pushed > 0);  // a song that has not begun starts in its key
    std::size_t produced = 0;
    if (!m_fileDone) {
        const sf_count_t n = sf_readf_float(m_file, m_read.data(), sf_count_t(m_chunkFrames));
        if (n > 0) {
            const std::size_t frames = std::size_t(n);
            m_fileFrames += std::int64_t(frames);
            const std::size_t c = std::size_t(m_channels);
            for (std::size_t i = 0; i < frames; ++i) {
                const float* in = m_read.data() + i * c;
                float left = in[0], right = c > 1 ? in[1] : in[0];
                if (c > 2) {
                    // More channels: the even ones to the left, the odd ones to the right.
                    left = right = 0.0f;
                    for (std::size_t k = 0; k < c; ++k)
                        (k % 2 ? right : left) += in[k];
                    left /= float((c + 1) / 2);
                    right /= float(c / 2);
                }
                m_stereo[2 * i] = left;
                m_stereo[2 * i + 1] = right;
            }
            if (!m_resampler) {
                deliver(m_stereo.data(), frames);
                return true;
            }
            soxr_process(m_resampler, m_stereo.data(), frames, nullptr, m_converted.data(),
                         kMaxOutFrames, &produced);
            deliver(m_converted.data(), produced);
            return true;
        }
        m_fileDone = true;  // the end, or a file that can no longer be read: it ends here
    }
    if (m_resampler && !m_resamplerDone) {
        // The resampler's last frames.
        soxr_process(m_resampler, nullptr, 0, nullptr, m_converted.data(), kMaxOutFrames,
                     &produced);
        if (produced > 0) {
            deliver(m_converted.data(), produced);
            return true;
        }
        m_resamplerDone = true;
    }
    if (m_stretcher && m_stretcher->numUnprocessedSamples() + m_stretcher->numSamples() > 0) {
        // The stretcher's last frames.
        m_stretcher->flush();
        deliver(nullptr, 0);
        m_stretcher->clear();
        return true;
    }
    if (m_transposer && !m_transposerDone) {
        // The key's resampler's last frames.
        transpose(nullptr, 0);
        m_transposerDone = true;
        return true;
    }
    return false;
}

double SoundStream::keyFactor() const
{
    return m_transposer ? keyRatio(m_stretchKey) : 1.0;
}

bool SoundStream::takeRateAndKey()
{
    const double asked = m_rate.load(std::memory_order_relaxed);
    const double rate = std::isfinite(asked) ? std::clamp(asked, kMinRate, kMaxRate) : 1.0;
    const int key = std::clamp(m_key.load(std::memory_order_relaxed), kMinKey, kMaxKey);
    if (rate == m_stretchRate && key == m_stretchKey)
        return false;
    m_stretchRate = rate;
    m_stretchKey = key;
    return true;
}

void SoundStream::applyRateAndKey(bool glide)
{
    // The stretcher lengthens what the resampler then shortens by the key's ratio.
    m_stretcher->setTempo(m_stretchRate / keyFactor());
    if (m_transposer)
        soxr_set_io_ratio(m_transposer, keyFactor(), glide ? kKeyGlideFrames : 0);
}

void SoundStream::transpose(const float* frames, std::size_t count)
{
    if (!m_transposer) {
        if (frames)
            push(frames, count);
        return;
    }
    // Every frame given is taken; what comes out may be short of all of them, and is had by
    // asking again with nothing more.
    const std::size_t room = m_transposed.size() / 2;
    std::size_t produced = 0;
    soxr_process(m_transposer, frames, frames ? count : 0, nullptr, m_transposed.data(), room,
                 &produced);
    push(m_transposed.data(), produced);
    while (produced == room) {
        soxr_process(m_transposer, frames, 0, nullptr, m_transposed.data(), room, &produced);
        push(m_transposed.data(), produced);
    }
}

void SoundStream::deliver(const float* frames, std::size_t count)  // reader thread
{
    if (!m_stretcher) {
        push(frames, count);
        const std::lock_guard lock(m_marksMutex);
        m_marks.push_back({m_pushed, double(m_pushed) / kRate, 1.0});
    } else {
        if (count) {
            m_stretcher->putSamples(frames, static_cast<unsigned>(count));
            m_stretchIn += double(count);
        }
        unsigned got;
        while ((got = m_stretcher->receiveSamples(m_stretched.data(), kMaxOutFrames)) > 0)
            transpose(m_stretched.data(), got);
        // What the stretcher has not handed on yet is the file's sound after the frames pushed.
        // It copies the file in pieces at their own speed and skips ahead between them; the
        // sound heard runs on the straight line through them, half a piece's skip behind the
        // next piece's start.
        // What the key's resampler holds is file time at the stretcher's speed, rate / ratio, for
        // each of its input frames, of which it takes `ratio` for each frame it puts out.
        const double held = double(m_stretcher->numUnprocessedSamples());
        const double piece = m_stretcher->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE);
        const double tempo = m_stretchRate / keyFactor();
        const double transposing = m_transposer ? soxr_delay(m_transposer) * m_stretchRate : 0.0;
        const double at = m_stretchIn - held - (tempo - 1.0) * piece / 2.0 - transposing;
        const std::lock_guard lock(m_marksMutex);
        m_marks.push_back({m_pushed, std::max(0.0, at) / kRate, m_stretchRate});
    }
    const std::lock_guard lock(m_marksMutex);
    while (m_marks.size() > kMarks)
        m_marks.pop_front();
}

void SoundStream::push(const float* frames, std::size_t count)  // reader thread
{
    // The reader keeps far more room free than one chunk can give.
    m_pipe->ring.push(frames, count * 2);
    m_pushed += std::int64_t(count);
}

void SoundStream::readerLoop()  // reader thread
{
    const std::size_t ready = 2 * readyFrames();
    while (!m_stop.load(std::memory_order_acquire)) {
        if (m_pipe->ring.readable() >= ready) {
            std::unique_lock lock(m_wakeMutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(5));
            continue;
        }
        if (!readChunk()) {
            m_pipe->ended.store(true, std::memory_order_release);
            return;
        }
    }
}

void SoundStream::start()
{
    if (m_reader.joinable())
        return;
    m_reader = std::thread([this] { readerLoop(); });
    waitFor(m_stretcher ? kStretchReadyFrames : kPrefillFrames);
}

void SoundStream::stopReader()
{
    if (!m_reader.joinable())
        return;
    m_stop.store(true, std::memory_order_release);
    m_wake.notify_all();
    m_reader.join();
    m_stop.store(false, std::memory_order_release);
}

bool SoundStream::readerEnded() const
{
    return m_pipe->ended.load(std::memory_order_acquire);
}

void SoundStream::waitFor(std::size_t frames)
{
    const std::size_t wanted = 2 * std::min(frames, readyFrames());
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_pipe->ring.readable() < wanted && !readerEnded() && m_reader.joinable()
           && std::chrono::steady_clock::now() < giveUp) {
        m_wake.notify_all();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::shared_ptr<SoundStream::Voice> SoundStream::voice() const
{
    return std::make_shared<Voice>(m_pipe);
}

bool SoundStream::rewind(SoundError* error)
{
    stopReader();
    // Voices of the old ring play what it holds and end there.
    m_pipe->ended.store(true, std::memory_order_release);
    m_pipe = std::make_shared<Pipe>(m_underruns);
    m_fileDone = m_resamplerDone = false;
    m_fileFrames = 0;
    m_stretchIn = 0.0;
    m_pushed = 0;
    {
        const std::lock_guard lock(m_marksMutex);
        m_marks.clear();
    }
    if (m_resampler)
        soxr_clear(m_resampler);
    if (m_stretcher) {
        m_stretcher->clear();
        if (m_transposer)
            soxr_clear(m_transposer);
        m_transposerDone = false;
        takeRateAndKey();
        applyRateAndKey(false);
    }
    if (sf_seek(m_file, 0, SEEK_SET) != 0) {
        // A decoder that cannot seek: the file is read again from its start.
        SF_INFO info{};
        SNDFILE* again = sf_open(QFile::encodeName(m_path).constData(), SFM_READ, &info);
        if (!again || info.channels != m_channels || info.samplerate != m_fileRate) {
            if (again)
                sf_close(again);
            setSoundError(error, kErrFileUnreadable,
                          QStringLiteral("it can no longer be read (%1)")
                              .arg(QString::fromUtf8(sf_strerror(nullptr))));
            m_pipe->ended.store(true, std::memory_order_release);
            return false;
        }
        sf_close(m_file);
        m_file = again;
    }
    start();
    return true;
}

double SoundStream::filePosition(std::int64_t frame) const
{
    const std::lock_guard lock(m_marksMutex);
    if (m_marks.empty())
        return 0.0;
    auto at = std::lower_bound(m_marks.begin(), m_marks.end(), frame,
                               [](const Mark& m, std::int64_t f) { return m.frame < f; });
    if (at == m_marks.end())
        --at;
    return std::max(0.0, at->seconds - double(at->frame - frame) * at->rate / kRate);
}

SoundStream::Voice::Voice(std::shared_ptr<Pipe> pipe) : m_pipe(std::move(pipe)) {}

std::size_t SoundStream::Voice::render(float* out, std::size_t frames)  // real-time
{
    Pipe& pipe = *m_pipe;
    std::size_t got = pipe.ring.pop(out, frames * 2) / 2;
    if (m_fadeAsked.load(std::memory_order_acquire)) {
        // A half cosine from full to nothing, then the end.
        for (std::size_t i = 0; i < got; ++i) {
            if (m_faded >= kFadeFrames) {
                got = i;
                break;
            }
            ++m_faded;
            const float g =
                0.5f
                * (1.0f
                   + std::cos(std::numbers::pi_v<float> * float(m_faded) / float(kFadeFrames)));
            out[2 * i] *= g;
            out[2 * i + 1] *= g;
        }
        if (m_faded >= kFadeFrames) {
            std::fill(out + got * 2, out + frames * 2, 0.0f);
            return got;
        }
    }
    if (got == frames)
        return frames;
    std::fill(out + got * 2, out + frames * 2, 0.0f);
    if (pipe.ended.load(std::memory_order_acquire) && pipe.ring.readable() == 0)
        return got;  // the sound has ended
    pipe.underruns->fetch_add(1, std::memory_order_relaxed);
    return frames;
}

}  // namespace tunelarke
