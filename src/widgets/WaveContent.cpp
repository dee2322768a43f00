// A wave's samples, its edits and the summary it is drawn from.
#include "WaveContent.h"

#include "engine/FileAccess.h"
#include "engine/SoundFile.h"

#include <QFile>

#include <QFileInfo>
#include <QSaveFile>

#include <sndfile.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace tunelarke
{

namespace
{

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundedToHugePages(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* allocateLarge(std::size_t bytes)
{
    const std::size_t rounded = roundedToHugePages(bytes);
    void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without huge pages it is ordinary memory
    return p;
}

void freeLarge(void* p, std::size_t bytes) noexcept
{
    munmap(p, roundedToHugePages(bytes));
}

namespace
{

// Long operations report progress; short ones finish before anyone could see it.
constexpr std::size_t kProgressThreshold = 441000;  // samples

// A value as a 16-bit sample: rounded to the nearest, clipped at full scale.
inline std::int16_t toSample(float value)
{
    const float v = value * 32768.0f;
    return static_cast<std::int16_t>(std::clamp(std::lrint(v), -32768L, 32767L));
}

// Runs fn over [0, n) split in two halves, one on a helper thread: long sounds are edited on both
// cores. Short ones stay on the calling thread.
void inHalves(std::size_t n, std::size_t threshold,
              const std::function<void(std::size_t, std::size_t)>& fn)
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

// Files the library reads as 16-bit samples exactly; deeper ones are read as floats and rounded
// here (the library would cut their low bits off).
bool readsAs16Bit(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
        return true;
    default:
        return false;
    }
}

}  // namespace

void WaveContent::reset(int channels, int rate)
{
    m_channels = std::clamp(channels, 1, 2);
    m_rate = rate > 0 ? rate : 44100;
    m_samples.clear();
    rebuildSummary();
}

void WaveContent::reserveFrames(std::size_t frames)
{
    m_samples.reserve(frames * static_cast<std::size_t>(m_channels));
    for (auto& summary : m_summary)
        summary.reserve(frames / kBucket + 1);
}

std::vector<float> WaveContent::values() const
{
    std::vector<float> out(m_samples.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = m_samples[i] * kToValue;
    return out;
}

bool WaveContent::load(const QString& path, QString* error, const Progress& progress)
{
    if (SoundError why; !isRegularFile(path, &why)) {
        if (error)
            *error = QStringLiteral("%1 cannot be opened: %2").arg(path, why.text);
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        if (error)
            *error = QStringLiteral("%1 cannot be opened: %2").arg(path, soundFileError().text);
        return false;
    }
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(file);
        if (error)
            *error = QStringLiteral("%1 has %2 channels; only mono and stereo sound can be shown")
                         .arg(path)
                         .arg(info.channels);
        return false;
    }
    WaveContent loaded;
    loaded.m_channels = info.channels;
    loaded.m_rate = info.samplerate;
    const auto ch = static_cast<std::size_t>(info.channels);
    const auto total = static_cast<std::size_t>(info.frames);
    try {
        loaded.m_samples.resize(total * ch);
        loaded.m_summary.assign(ch, std::vector<Peak>((total + kBucket - 1) / kBucket));
    } catch (const std::bad_alloc&) {
        sf_close(file);
        if (error)
            *error = QStringLiteral("%1 is too large to open").arg(path);
        return false;
    }
    // 16-bit files are read as they are; deeper and float files are rounded here. In
    // slices of whole summary buckets, each summarised while it is still in the cache, so that a
    // long file reports its progress; the second half of a long file is read at the same time
    // through a second handle.
    const bool integer = readsAs16Bit(info.format);
    const sf_count_t slice = sf_count_t(kBucket) * 1024;
    const auto readRange = [&](SNDFILE* f, sf_count_t from, sf_count_t to, bool report) {
        std::vector<float> floats(integer ? 0 : static_cast<std::size_t>(slice) * ch);
        sf_count_t at = from;
        while (at < to) {
            std::int16_t* dst = loaded.m_samples.data() + at * info.channels;
            const sf_count_t want = std::min(slice, to - at);
            sf_count_t n = 0;
            if (integer) {
                n = sf_readf_short(f, dst, want);
            } else {
                n = sf_readf_float(f, floats.data(), want);
                for (std::size_t i = 0;
                     i < static_cast<std::size_t>(std::max<sf_count_t>(n, 0)) * ch; ++i)
                    dst[i] = toSample(floats[i]);
            }
            if (n <= 0)
                break;
            loaded.summarise(static_cast<std::size_t>(at) / kBucket,
                             (static_cast<std::size_t>(at + n) + kBucket - 1) / kBucket);
            at += n;
            if (report && progress && loaded.m_samples.size() > kProgressThreshold)
                progress(static_cast<int>(100 * (at - from) / std::max<sf_count_t>(1, to - from)));
        }
        return at - from;
    };
    sf_count_t done = 0;
    SNDFILE* second = nullptr;
    // The halves meet on a bucket's edge, so that no bucket is summarised from both.
    const sf_count_t middle = info.frames / 2 / sf_count_t(kBucket) * sf_count_t(kBucket);
    if (info.frames > 4 * slice && info.seekable) {
        SF_INFO again{};
        second = sf_open(QFile::encodeName(path).constData(), SFM_READ, &again);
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
    if (static_cast<std::size_t>(done) != total) {
        // A cut-short file keeps what was read.
        loaded.m_samples.resize(static_cast<std::size_t>(done) * ch);
        loaded.rebuildSummary();
    }
    *this = std::move(loaded);
    return true;
}

bool WaveContent::save(const QString& path, QString* error, const Progress& progress) const
{
    // Written beside the file and renamed over it only when complete: a full disk never leaves a
    // half-written take in place of a good one.
    QSaveFile out(path);
    const bool isNew = !QFileInfo::exists(path);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(path, out.errorString());
        return false;
    }
    // A file written again keeps its permissions; a new one gets what the user's umask gives.
    if (isNew)
        giveUserFileMode(out.handle());
    SF_INFO info{};
    info.samplerate = m_rate;
    info.channels = m_channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_fd(out.handle(), SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        out.cancelWriting();
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2")
                         .arg(path, QString::fromUtf8(sf_strerror(nullptr)));
        return false;
    }
    // The samples as they are held: opening a saved file and saving it again gives the same bytes.
    const std::size_t block = std::size_t(65536) * static_cast<std::size_t>(m_channels);
    bool ok = true;
    for (std::size_t at = 0; at < m_samples.size() && ok;) {
        const std::size_t n = std::min(block, m_samples.size() - at);
        ok = sf_write_short(file, m_samples.data() + at, static_cast<sf_count_t>(n))
             == static_cast<sf_count_t>(n);
        at += n;
        if (progress && m_samples.size() > kProgressThreshold)
            progress(static_cast<int>(100 * at / m_samples.size()));
    }
    sf_write_sync(file);
    const QString reason = QString::fromUtf8(sf_strerror(file));
    sf_close(file);
    if (!ok || !out.commit()) {
        out.cancelWriting();
        if (error)
            *error = QStringLiteral("%1 could not be written completely: %2")
                         .arg(path, ok ? out.errorString() : reason);
        return false;
    }
    if (progress && m_samples.size() > kProgressThreshold)
        progress(100);
    return true;
}

void WaveContent::append(const float* frames, std::size_t count)
{
    const std::size_t before = this->frames();
    const std::size_t n = count * static_cast<std::size_t>(m_channels);
    const std::size_t at = m_samples.size();
    m_samples.resize(at + n);
    for (std::size_t i = 0; i < n; ++i)
        m_samples[at + i] = toSample(frames[i]);
    rebuildSummary(before / kBucket * kBucket);
}

void WaveContent::inSlices(const std::function<void(std::size_t, std::size_t)>& fn,
                           const Progress& progress)
{
    // About twenty slices, so that progress moves in steps of 5 %.
    const std::size_t slice = std::max<std::size_t>(65536, m_samples.size() / 20 + 1);
    for (std::size_t at = 0; at < m_samples.size(); at += slice) {
        fn(at, std::min(m_samples.size(), at + slice));
        if (progress && m_samples.size() > kProgressThreshold)
            progress(
                static_cast<int>(100 * std::min(m_samples.size(), at + slice) / m_samples.size()));
    }
}

void WaveContent::scale(float factor, const Progress& progress)
{
    // Each sample becomes the 16-bit sample nearest to it times the factor, clipped at full
    // scale. That is monotonic, so each bucket's lowest and highest become its new ones.
    const auto scaled = [factor](std::int16_t s) {
        return static_cast<std::int16_t>(
            std::clamp(std::lrint(float(s) * factor), -32768L, 32767L));
    };
    inSlices(
        [&](std::size_t begin, std::size_t end) {
            inHalves(end - begin, kProgressThreshold, [&](std::size_t from, std::size_t to) {
                std::int16_t* x = m_samples.data() + begin;
                for (std::size_t i = from; i < to; ++i)
                    x[i] = scaled(x[i]);
            });
        },
        progress);
    for (auto& summary : m_summary)
        for (Peak& p : summary) {
            p.min = scaled(static_cast<std::int16_t>(std::lrint(p.min * 32768.0f))) * kToValue;
            p.max = scaled(static_cast<std::int16_t>(std::lrint(p.max * 32768.0f))) * kToValue;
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

double WaveContent::raise(double percent, double ceilingPercent, const Progress& progress)
{
    const double top = peak();
    double factor = percent / 100.0;
    if (top > 0.0 && top * factor > ceilingPercent / 100.0) {
        factor = ceilingPercent / 100.0 / top;
        // Within a rounding step of the ceiling already: left as it is.
        if (factor < 1.0 + 1.0 / 256.0)
            factor = 1.0;
    }
    if (factor != 1.0)
        scale(static_cast<float>(factor), progress);
    return 100.0 * factor;
}

void WaveContent::reverse(const Progress& progress)
{
    const std::size_t n = frames();
    if (m_channels == 1) {
        std::reverse(m_samples.begin(), m_samples.end());
    } else {
        for (std::size_t i = 0; i < n / 2; ++i) {
            std::swap(m_samples[2 * i], m_samples[2 * (n - 1 - i)]);
            std::swap(m_samples[2 * i + 1], m_samples[2 * (n - 1 - i) + 1]);
        }
    }
    if (progress && m_samples.size() > kProgressThreshold)
        progress(100);
    rebuildSummary();
}

void WaveContent::rebuildSummary(std::size_t fromFrame)
{
    const std::size_t buckets = (frames() + kBucket - 1) / kBucket;
    m_summary.resize(static_cast<std::size_t>(m_channels));
    for (auto& summary : m_summary)
        summary.resize(buckets);
    const std::size_t firstBucket = std::min(fromFrame / kBucket, buckets);
    inHalves(buckets - firstBucket, 4096, [&](std::size_t fromB, std::size_t toB) {
        summarise(firstBucket + fromB, firstBucket + toB);
    });
}

void WaveContent::summarise(std::size_t first, std::size_t last)
{
    // One pass through the frames in file order, all channels at once.
    const auto ch = static_cast<std::size_t>(m_channels);
    const std::size_t total = frames();
    const std::int16_t* x = m_samples.data();
    for (std::size_t b = first; b < last; ++b) {
        std::int16_t lo[2] = {32767, 32767}, hi[2] = {-32768, -32768};
        const std::size_t end = std::min(total, (b + 1) * kBucket) * ch;
        if (ch == 1) {
            for (std::size_t i = b * kBucket; i < end; ++i) {
                lo[0] = std::min(lo[0], x[i]);
                hi[0] = std::max(hi[0], x[i]);
            }
        } else {
            for (std::size_t i = b * kBucket * 2; i < end; i += 2) {
                lo[0] = std::min(lo[0], x[i]);
                hi[0] = std::max(hi[0], x[i]);
                lo[1] = std::min(lo[1], x[i + 1]);
                hi[1] = std::max(hi[1], x[i + 1]);
            }
        }
        for (std::size_t c = 0; c < ch; ++c)
            m_summary[c][b] = Peak{lo[c] * kToValue, hi[c] * kToValue};
    }
}

WaveContent::Peak WaveContent::peakRange(int channel, std::size_t first, std::size_t last) const
{
    Peak out{1.0f, -1.0f};
    const auto ch = static_cast<std::size_t>(m_channels);
    last = std::min(last, frames());
    const auto raw = [&](std::size_t from, std::size_t to) {
        for (std::size_t f = from; f < to; ++f) {
            const float v = m_samples[f * ch + static_cast<std::size_t>(channel)] * kToValue;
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
