// A wave's samples, its edits and the summary it is drawn from.
#include "WaveContent.h"

#include <QSaveFile>

#include <sndfile.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace tunelarke {

void* allocateLarge(std::size_t bytes)
{
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p)
        throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without huge pages it is ordinary memory
    return p;
}

void freeLarge(void* p) noexcept
{
    std::free(p);
}


namespace {

// Long operations report progress; short ones finish before anyone could see it.
constexpr std::size_t kProgressThreshold = 441000;  // samples
constexpr float kFullScale = 32767.0f / 32768.0f;   // the largest 16-bit sample

// Runs fn over [0, n) split in two halves, one on a helper thread: long sounds are edited on both
// cores. Short ones stay on the calling thread.
void inHalves(std::size_t n, std::size_t threshold, const std::function<void(std::size_t, std::size_t)>& fn)
{
    if (n < threshold) {
        fn(0, n);
        return;
    }
    const std::size_t middle = n / 2;
    std::thread helper([&] { fn(middle, n); });
    fn(0, middle);
    helper.join();
}

}  // namespace

void WaveContent::reset(int channels, int rate)
{
    m_channels = std::clamp(channels, 1, 2);
    m_rate = rate > 0 ? rate : 44100;
    m_samples.clear();
    rebuildSummary();
}

bool WaveContent::load(const QString& path, QString* error, const Progress& progress)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file) {
        if (error)
            *error = QStringLiteral("%1 cannot be opened: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr)));
        return false;
    }
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(file);
        if (error)
            *error = QStringLiteral("%1 has %2 channels; only mono and stereo sound can be shown").arg(path).arg(info.channels);
        return false;
    }
    Samples samples;
    try {
        samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    } catch (const std::bad_alloc&) {
        sf_close(file);
        if (error)
            *error = QStringLiteral("%1 is too large to open").arg(path);
        return false;
    }
    // In slices, so that a long file reports its progress; the second half of a long file is read
    // at the same time through a second handle.
    const sf_count_t slice = 44100 * 10;
    const auto readRange = [&](SNDFILE* f, sf_count_t from, sf_count_t to, bool report) {
        sf_count_t at = from;
        while (at < to) {
            const sf_count_t n = sf_readf_float(f, samples.data() + at * info.channels, std::min(slice, to - at));
            if (n <= 0)
                break;
            at += n;
            if (report && progress && samples.size() > kProgressThreshold)
                progress(static_cast<int>(100 * (at - from) / std::max<sf_count_t>(1, to - from)));
        }
        return at - from;
    };
    sf_count_t done = 0;
    SNDFILE* second = nullptr;
    const sf_count_t middle = info.frames / 2;
    if (info.frames > 4 * slice && info.seekable) {
        SF_INFO again{};
        second = sf_open(path.toLocal8Bit().constData(), SFM_READ, &again);
        if (second && sf_seek(second, middle, SEEK_SET) != middle) {
            sf_close(second);
            second = nullptr;
        }
    }
    if (second) {
        sf_count_t secondDone = 0;
        std::thread helper([&] { secondDone = readRange(second, middle, info.frames, false); });
        done = readRange(file, 0, middle, true);
        helper.join();
        sf_close(second);
        // A short read in the first half ends the sound there.
        if (done == middle)
            done += secondDone;
    } else {
        done = readRange(file, 0, info.frames, true);
    }
    const bool readError = sf_error(file) != SF_ERR_NO_ERROR;
    const QString reason = QString::fromUtf8(sf_strerror(file));
    sf_close(file);
    if (readError && done == 0) {
        if (error)
            *error = QStringLiteral("%1 cannot be read: %2").arg(path, reason);
        return false;
    }
    samples.resize(static_cast<std::size_t>(done) * static_cast<std::size_t>(info.channels));  // a cut-short file keeps what was read
    m_channels = info.channels;
    m_rate = info.samplerate;
    m_samples = std::move(samples);
    rebuildSummary();
    return true;
}

bool WaveContent::save(const QString& path, QString* error, const Progress& progress) const
{
    // Written beside the file and renamed over it only when complete: a full disk never leaves a
    // half-written take in place of a good one.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(path, out.errorString());
        return false;
    }
    SF_INFO info{};
    info.samplerate = m_rate;
    info.channels = m_channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_fd(out.handle(), SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        out.cancelWriting();
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr)));
        return false;
    }
    // Our own conversion, the exact inverse of reading 16-bit sound as x / 32768: opening a
    // saved file and saving it again gives the same samples.
    std::vector<short> block(8192);
    bool ok = true;
    for (std::size_t at = 0; at < m_samples.size() && ok;) {
        const std::size_t n = std::min(block.size() / m_channels * m_channels, m_samples.size() - at);
        for (std::size_t i = 0; i < n; ++i)
            block[i] = static_cast<short>(std::clamp(std::lrint(m_samples[at + i] * 32768.0f), -32768L, 32767L));
        ok = sf_write_short(file, block.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
        at += n;
        if (progress && m_samples.size() > kProgressThreshold && (at / n) % 64 == 0)
            progress(static_cast<int>(100 * at / m_samples.size()));
    }
    sf_write_sync(file);
    const QString reason = QString::fromUtf8(sf_strerror(file));
    sf_close(file);
    if (!ok || !out.commit()) {
        out.cancelWriting();
        if (error)
            *error = QStringLiteral("%1 could not be written completely: %2").arg(path, ok ? out.errorString() : reason);
        return false;
    }
    if (progress && m_samples.size() > kProgressThreshold)
        progress(100);
    return true;
}

void WaveContent::append(const float* frames, std::size_t count)
{
    const std::size_t before = this->frames();
    m_samples.insert(m_samples.end(), frames, frames + count * static_cast<std::size_t>(m_channels));
    rebuildSummary(before / kBucket * kBucket);
}

void WaveContent::inSlices(const std::function<void(std::size_t, std::size_t)>& fn, const Progress& progress)
{
    // About twenty slices, so that progress moves in steps of 5 %.
    const std::size_t slice = std::max<std::size_t>(65536, m_samples.size() / 20 + 1);
    for (std::size_t at = 0; at < m_samples.size(); at += slice) {
        fn(at, std::min(m_samples.size(), at + slice));
        if (progress && m_samples.size() > kProgressThreshold)
            progress(static_cast<int>(100 * std::min(m_samples.size(), at + slice) / m_samples.size()));
    }
}

void WaveContent::scale(float factor, const Progress& progress)
{
    inSlices([&](std::size_t begin, std::size_t end) {
        inHalves(end - begin, kProgressThreshold, [&](std::size_t from, std::size_t to) {
            float* x = m_samples.data() + begin;
            for (std::size_t i = from; i < to; ++i) {
                const float v = x[i] * factor;
                x[i] = v < -1.0f ? -1.0f : (v > kFullScale ? kFullScale : v);
            }
        });
    }, progress);
    // Scaling and clipping keep the order of samples, so the summary scales with them.
    for (auto& summary : m_summary)
        for (Peak& p : summary) {
            p.min = std::clamp(p.min * factor, -1.0f, kFullScale);
            p.max = std::clamp(p.max * factor, -1.0f, kFullScale);
            if (factor < 0.0f)
                std::swap(p.min, p.max);
        }
}

void WaveContent::changeLevel(double percent, const Progress& progress)
{
    scale(static_cast<float>(percent / 100.0), progress);
}

float WaveContent::peak() const
{
    float top = 0.0f;
    for (const auto& summary : m_summary)
        for (const Peak& p : summary)
            top = std::max({top, -p.min, p.max});
    return top;
}

void WaveContent::normalize(double percent, const Progress& progress)
{
    const float top = peak();
    if (top <= 0.0f)
        return;  // silence stays silence
    scale(static_cast<float>(percent / 100.0) / top, progress);
}

void WaveContent::reverse(const Progress& progress)
{
    const std::size_t n = frames();
    const auto ch = static_cast<std::size_t>(m_channels);
    for (std::size_t i = 0; i < n / 2; ++i) {
        for (std::size_t c = 0; c < ch; ++c)
            std::swap(m_samples[i * ch + c], m_samples[(n - 1 - i) * ch + c]);
        if (progress && m_samples.size() > kProgressThreshold && i % (1 << 20) == 0)
            progress(static_cast<int>(200 * i / std::max<std::size_t>(1, n)));
    }
    if (progress && m_samples.size() > kProgressThreshold)
        progress(100);
    rebuildSummary();
}

void WaveContent::rebuildSummary(std::size_t fromFrame)
{
    const auto ch = static_cast<std::size_t>(m_channels);
    const std::size_t total = frames();
    const std::size_t buckets = (total + kBucket - 1) / kBucket;
    m_summary.resize(ch);
    for (auto& summary : m_summary)
        summary.resize(buckets);
    // One pass through the frames in file order, all channels at once.
    const float* x = m_samples.data();
    const std::size_t firstBucket = fromFrame / kBucket;
    inHalves(buckets - firstBucket, 4096, [&](std::size_t fromB, std::size_t toB) {
    for (std::size_t b = firstBucket + fromB; b < firstBucket + toB; ++b) {
        Peak peaks[2] = {{1.0f, -1.0f}, {1.0f, -1.0f}};
        const std::size_t end = std::min(total, (b + 1) * kBucket) * ch;
        if (ch == 1) {
            for (std::size_t i = b * kBucket; i < end; ++i) {
                peaks[0].min = std::min(peaks[0].min, x[i]);
                peaks[0].max = std::max(peaks[0].max, x[i]);
            }
        } else {
            for (std::size_t i = b * kBucket * 2; i < end; i += 2) {
                peaks[0].min = std::min(peaks[0].min, x[i]);
                peaks[0].max = std::max(peaks[0].max, x[i]);
                peaks[1].min = std::min(peaks[1].min, x[i + 1]);
                peaks[1].max = std::max(peaks[1].max, x[i + 1]);
            }
        }
        for (std::size_t c = 0; c < ch; ++c)
            m_summary[c][b] = peaks[c];
    }
    });
}

WaveContent::Peak WaveContent::peakRange(int channel, std::size_t first, std::size_t last) const
{
    Peak out{1.0f, -1.0f};
    const auto ch = static_cast<std::size_t>(m_channels);
    last = std::min(last, frames());
    const auto raw = [&](std::size_t from, std::size_t to) {
        for (std::size_t f = from; f < to; ++f) {
            const float v = m_samples[f * ch + static_cast<std::size_t>(channel)];
            out.min = std::min(out.min, v);
            out.max = std::max(out.max, v);
        }
    };
    std::size_t f = first;
    const std::size_t bucketStart = (first + kBucket - 1) / kBucket;
    const std::size_t bucketEnd = last / kBucket;
    if (bucketStart < bucketEnd) {
        raw(first, bucketStart * kBucket);
        for (std::size_t b = bucketStart; b < bucketEnd; ++b) {
            out.min = std::min(out.min, m_summary[static_cast<std::size_t>(channel)][b].min);
            out.max = std::max(out.max, m_summary[static_cast<std::size_t>(channel)][b].max);
        }
        f = bucketEnd * kBucket;
    }
    raw(f, last);
    if (out.min > out.max)
        out = Peak{};
    return out;
}

}  // namespace tunelarke
