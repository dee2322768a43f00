// A sound file played as it is read from the disk: the songs that are recordings.
#include "SoundStream.h"

#include "AudioEngine.h"

#include <QFile>

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <chrono>

namespace tunelarke {

namespace {

constexpr std::size_t kMaxOutFrames = 4096;  // frames one block gives the ring, at most

}  // namespace

std::shared_ptr<SoundStream> SoundStream::open(const QString& path, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return fail(QStringLiteral("it is not a sound file Tunelarke can read (%1)")
                        .arg(QString::fromUtf8(sf_strerror(nullptr))));
    if (info.channels < 1 || info.samplerate < 1 || info.samplerate > 768000) {
        sf_close(file);
        return fail(QStringLiteral("it is not a sound file Tunelarke can read"));
    }
    std::shared_ptr<SoundStream> stream(new SoundStream(file, info.samplerate, info.channels));
    if (info.samplerate != AudioEngine::kSampleRate) {
        soxr_error_t e = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        stream->m_resampler = soxr_create(info.samplerate, AudioEngine::kSampleRate, 2, &e, &io,
                                          nullptr, nullptr);
        if (e || !stream->m_resampler)
            return fail(QStringLiteral("its rate of %1 Hz cannot be played").arg(info.samplerate));
    }
    // Its first block, read now: a file with no sound in it is refused here.
    while (stream->m_ring.readable() == 0)
        if (!stream->readBlock())
            break;
    if (stream->m_ring.readable() == 0)
        return fail(QStringLiteral("there is no sound in it"));
    return stream;
}

SoundStream::SoundStream(SNDFILE* file, int rate, int channels)
    : m_file(file), m_channels(channels),
      m_blockFrames(std::clamp<std::size_t>(
          std::size_t(double(kMaxOutFrames) * rate / AudioEngine::kSampleRate), 64, kMaxOutFrames))
{
    m_read.resize(m_blockFrames * std::size_t(channels));
    m_stereo.resize(m_blockFrames * 2);
    m_resampled.resize((kMaxOutFrames + 512) * 2);
}

SoundStream::~SoundStream()
{
    m_stop.store(true, std::memory_order_release);
    m_wake.notify_all();
    if (m_reader.joinable())
        m_reader.join();
    if (m_resampler)
        soxr_delete(m_resampler);
    sf_close(m_file);
}

bool SoundStream::readBlock()  // reader thread
{
    const sf_count_t n = sf_readf_float(m_file, m_read.data(), sf_count_t(m_blockFrames));
    std::size_t produced = 0;
    if (n <= 0) {
        if (!m_resampler)
            return false;
        // The resampler's last frames, then the end.
        soxr_process(m_resampler, nullptr, 0, nullptr, m_resampled.data(), m_resampled.size() / 2,
                     &produced);
        if (produced == 0)
            return false;
        m_ring.push(m_resampled.data(), produced * 2);
        return true;
    }
    const std::size_t frames = std::size_t(n);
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
        m_ring.push(m_stereo.data(), frames * 2);
        return true;
    }
    soxr_process(m_resampler, m_stereo.data(), frames, nullptr, m_resampled.data(),
                 m_resampled.size() / 2, &produced);
    m_ring.push(m_resampled.data(), produced * 2);
    return true;
}

void SoundStream::readerLoop()  // reader thread
{
    const std::size_t room = m_resampled.size();  // the most one block can give, in samples
    while (!m_stop.load(std::memory_order_acquire)) {
        if (m_ring.writable() < room) {
            std::unique_lock lock(m_wakeMutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(5));
            continue;
        }
        if (!readBlock())
            break;
    }
    m_ended.store(true, std::memory_order_release);
}

void SoundStream::start()
{
    if (m_reader.joinable())
        return;
    m_reader = std::thread([this] { readerLoop(); });
    waitFor(kPrefillFrames);
}

void SoundStream::waitFor(std::size_t frames)
{
    const std::size_t wanted = 2 * std::min(frames, kRingFrames / 2);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_ring.readable() < wanted && !readerEnded() && m_reader.joinable()
           && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

std::size_t SoundStream::render(float* out, std::size_t frames)  // real-time
{
    const std::size_t got = m_ring.pop(out, frames * 2) / 2;
    if (got == frames)
        return frames;
    std::fill(out + got * 2, out + frames * 2, 0.0f);
    if (m_ended.load(std::memory_order_acquire) && m_ring.readable() == 0)
        return got;  // the sound has ended
    m_underruns.fetch_add(1, std::memory_order_relaxed);
    return frames;
}

}  // namespace tunelarke
