#include "Signal.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunelarke::test {

std::vector<float> sine(double frequencyHz, double amplitude, double seconds, int rate)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(amplitude
                                    * std::sin(2.0 * std::numbers::pi * frequencyHz * i / rate));
    return out;
}

std::vector<float> noise(double amplitude, double seconds, unsigned seed, int rate)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    std::uint32_t s = seed * 2654435761u + 1;
    for (float& v : out) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        v = static_cast<float>(amplitude * (static_cast<double>(s) / 2147483647.5 - 1.0));
    }
    return out;
}

double rms(const float* x, std::size_t n)
{
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / n);
}

double toDb(double linear)
{
    return 20.0 * std::log10(std::max(linear, 1e-12));
}

double estimateFrequency(const float* x, std::size_t n, int rate)
{
    double first = -1.0, last = -1.0;
    long crossings = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    if (crossings == 0)
        return 0.0;
    return crossings * rate / (last - first);
}

namespace {
template <typename F>
double medianOver(const float* x, std::size_t n, int windows, F measure)
{
    std::vector<double> values;
    const std::size_t w = n / static_cast<std::size_t>(std::max(1, windows));
    for (int i = 0; i < windows && w > 0; ++i)
        values.push_back(measure(x + static_cast<std::size_t>(i) * w, w));
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}
}  // namespace

double medianFrequency(const float* x, std::size_t n, int windows, int rate)
{
    return medianOver(x, n, windows, [rate](const float* p, std::size_t m) { return estimateFrequency(p, m, rate); });
}

double medianRms(const float* x, std::size_t n, int windows)
{
    return medianOver(x, n, windows, [](const float* p, std::size_t m) { return rms(p, m); });
}

long firstAbove(const std::vector<float>& x, float threshold)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold)
            return static_cast<long>(i);
    return -1;
}

Alignment align(const std::vector<float>& heard, const std::vector<float>& reference, long minLag,
                long maxLag)
{
    Alignment best{0, -2.0};
    const double refEnergy = [&] {
        double e = 0.0;
        for (float v : reference)
            e += static_cast<double>(v) * v;
        return e;
    }();
    for (long lag = std::max(0L, minLag); lag <= maxLag; ++lag) {
        if (lag + static_cast<long>(reference.size()) > static_cast<long>(heard.size()))
            break;
        double dot = 0.0, energy = 0.0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const double h = heard[lag + i];
            dot += h * reference[i];
            energy += h * h;
        }
        const double c = (energy > 0.0 && refEnergy > 0.0) ? dot / std::sqrt(energy * refEnergy)
                                                           : 0.0;
        if (c > best.correlation)
            best = {lag, c};
    }
    return best;
}

std::vector<float> readMono(const QString& path, int* rate)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    std::vector<float> mono(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        double sum = 0.0;
        for (int c = 0; c < info.channels; ++c)
            sum += interleaved[i * info.channels + c];
        mono[i] = static_cast<float>(sum / info.channels);
    }
    if (rate)
        *rate = info.samplerate;
    return mono;
}

bool writeMono(const QString& path, const std::vector<float>& samples, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t written = sf_writef_float(f, samples.data(), samples.size());
    sf_close(f);
    return written == static_cast<sf_count_t>(samples.size());
}

}  // namespace tunelarke::test
