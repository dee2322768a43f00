/*
 * Makes repeatable test signals, measures level, pitch and position in mono float samples, and
 * reads and writes such samples as sound files through libsndfile. The voice-like signals build on
 * the white noise, so the same seed and rate give the same samples throughout. The resampled match
 * joins the measuring parts: onsets bound the lags, correlation picks a whole-sample lag, a
 * windowed sinc finds the fraction, and a last pass over nearly the whole reference gives the
 * error. No state is kept between calls.
 */
#include "Signal.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunelarke::test
{

std::vector<float> sine(double frequencyHz, double amplitude, double seconds, int rate)
{
    // The length is cut to whole samples, so `seconds * rate` must not be negative.
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(amplitude
                                    * std::sin(2.0 * std::numbers::pi * frequencyHz * i / rate));
    return out;
}

std::vector<float> noise(double amplitude, double seconds, unsigned seed, int rate)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    // The xorshift steps below turn zero into zero forever; the added 1 keeps seed 0 from starting
    // there.
    std::uint32_t s = seed * 2654435761u + 1;
    for (float& v : out) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Half of the largest 32-bit value is the divisor, so 0 would map to -1 and 4294967295
        // maps to +1 before scaling.
        v = static_cast<float>(amplitude * (static_cast<double>(s) / 2147483647.5 - 1.0));
    }
    return out;
}

std::vector<float> voiceNoise(double amplitude, double seconds, unsigned seed, int rate)
{
    std::vector<float> out = noise(1.0, seconds, seed, rate);
    // Four one-pole low passes at 3 kHz, then the level brought back to the white noise's.
    const double a = std::exp(-2.0 * std::numbers::pi * 3000.0 / rate);
    // Each stage feeds the next and starts from silence, so the first samples swell in. At 44100
    // Hz `a` is about 0.652: a stage takes 0.348 of its input and keeps the rest of its own past.
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (float& v : out) {
        s1 = (1 - a) * v + a * s1;
        s2 = (1 - a) * s1 + a * s2;
        s3 = (1 - a) * s2 + a * s3;
        s4 = (1 - a) * s3 + a * s4;
        v = static_cast<float>(s4);
    }
    // Uniform noise within ±amplitude has an RMS of amplitude / sqrt(3), 0.577 for amplitude 1.
    // The floor keeps the division defined when there are no samples.
    const double gain = amplitude / std::sqrt(3.0) / std::max(rms(out.data(), out.size()), 1e-9);
    // Filtered noise has higher peaks for the same RMS, so samples may pass `amplitude`; only full
    // scale bounds them.
    for (float& v : out)
        v = static_cast<float>(std::clamp(v * gain, -1.0, 1.0));
    return out;
}

std::vector<float> sungVowel(double peak, double seconds, unsigned seed, int rate)
{
    // A tune of half-second notes from a major scale around A3, each sung as "ah": harmonics of
    // the note weighted by three formant peaks, a 5.5 Hz vibrato, soft note edges and some breath.
    static constexpr double kScale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    // Same seconds and rate as `out`, so both have equal length and breath[i] below exists for
    // each i.
    const std::vector<float> breath = voiceNoise(1.0, seconds, seed + 1000, rate);
    std::vector<float> out(static_cast<std::size_t>(seconds * rate), 0.0f);
    // A resonance curve: 1 at the centre and half at one width away, so formant(830, 700, 130) is
    // 0.5.
    const auto formant = [](double hz, double centre, double width) {
        const double d = (hz - centre) / width;
        return 1.0 / (1.0 + d * d);
    };
    unsigned state = seed * 2654435761u + 1;
    const std::size_t noteFrames = static_cast<std::size_t>(0.5 * rate);
    double phase = 0.0;
    double f0 = 220.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i % noteFrames == 0) {
            // The note index comes from the upper bits because the lowest bits of such a generator
            // repeat after a few steps. Index 4 means 7 semitones, which gives 220 * 2^(7/12),
            // about 329.6 Hz.
            state = state * 1664525u + 1013904223u;
            f0 = 220.0 * std::pow(2.0, kScale[(state >> 16) % 8] / 12.0);
        }
        const double t = double(i) / rate;
        const double hz = f0 * (1.0 + 0.02 * std::sin(2.0 * std::numbers::pi * 5.5 * t));
        // The phase is summed step by step instead of computed from hz * t: the pitch moves with
        // each sample, and a product would make the wave jump whenever it did.
        phase += 2.0 * std::numbers::pi * hz / rate;
        double v = 0.0;
        // Harmonics end below 5 kHz, so their number depends on the pitch of the moment: 22 at 220
        // Hz, as 23 * 220 is 5060.
        for (int h = 1; h * hz < 5000.0; ++h) {
            const double fh = h * hz;
            const double weight =
                formant(fh, 700, 130) + 0.6 * formant(fh, 1220, 150) + 0.3 * formant(fh, 2600, 250);
            v += weight * std::sin(h * phase) / h;
        }
        const double inNote = double(i % noteFrames) / rate;
        // Each note rises over its first 30 ms and falls over its last 30 ms, with half level 15
        // ms in. The pitch therefore changes where the tone is at zero, while the breath runs on
        // through the gap.
        const double edge = std::min({1.0, inNote / 0.03, (0.5 - inNote) / 0.03});
        out[i] = static_cast<float>(edge * v + 0.08 * breath[i]);
    }
    // The level is set from the loudest sample of the whole line, so `peak` holds whatever the
    // notes and the breath add up to.
    float top = 0.0f;
    for (const float v : out)
        top = std::max(top, std::abs(v));
    for (float& v : out)
        v = static_cast<float>(v * peak / std::max(top, 1e-6f));
    return out;
}

double rms(const float* x, std::size_t n)
{
    // No samples count as silence; 0 / 0 would give NaN.
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / n);
}

double toDb(double linear)
{
    // The floor turns zero into -240 dB instead of minus infinity, so results can still be
    // compared and subtracted.
    return 20.0 * std::log10(std::max(linear, 1e-12));
}

double estimateFrequency(const float* x, std::size_t n, int rate)
{
    double first = -1.0, last = -1.0;
    long crossings = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            // The straight line between the two samples gives the crossing: from -0.25 to 0.75 it
            // lies a quarter of a sample after i - 1. The divisor is never zero, as the left
            // sample is strictly negative and the right one is not.
            const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            // The first crossing only opens the span, so `crossings` counts whole periods.
            // Crossings at 100, 200 and 300 are 2 periods in 200 samples, 441 Hz at 44100.
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    // Fewer than two upward crossings leave no period to measure, and 0 stands for that.
    if (crossings == 0)
        return 0.0;
    return crossings * rate / (last - first);
}

namespace
{
template <typename F> double medianOver(const float* x, std::size_t n, int windows, F measure)
{
    std::vector<double> values;
    // Samples left over by the division are not measured: 1003 samples in 5 windows give 200 each
    // and leave the last 3 out. Fewer samples than windows give w = 0 and a result of 0.
    const std::size_t w = n / static_cast<std::size_t>(std::max(1, windows));
    for (int i = 0; i < windows && w > 0; ++i)
        values.push_back(measure(x + static_cast<std::size_t>(i) * w, w));
    if (values.empty())
        return 0.0;
    // Only the middle element needs its sorted place. With an even count that is the upper of the
    // two middle values, not their mean.
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}
}  // namespace

double medianFrequency(const float* x, std::size_t n, int windows, int rate)
{
    return medianOver(x, n, windows, [rate](const float* p, std::size_t m) {
        return estimateFrequency(p, m, rate);
    });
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
    // -2 lies below any real correlation, so the first lag tried replaces it; a returned -2 means
    // that no lag had room for the reference.
    Alignment best{0, -2.0};
    const double refEnergy = [&] {
        double e = 0.0;
        for (float v : reference)
            e += static_cast<double>(v) * v;
        return e;
    }();
    for (long lag = std::max(0L, minLag); lag <= maxLag; ++lag) {
        // The whole reference must lie inside `heard`; once it runs past the end, larger lags do
        // too.
        if (lag + static_cast<long>(reference.size()) > static_cast<long>(heard.size()))
            break;
        // The energy under the reference is summed anew for each lag, so a loud stretch of `heard`
        // does not win by its level alone. The cost is the reference length times the number of
        // lags.
        double dot = 0.0, energy = 0.0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const double h = heard[lag + i];
            dot += h * reference[i];
            energy += h * h;
        }
        const double c =
            (energy > 0.0 && refEnergy > 0.0) ? dot / std::sqrt(energy * refEnergy) : 0.0;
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
    // The call counts frames, not single samples, and may deliver fewer than the header promised;
    // `mono` is sized by what came.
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
    // Float samples go to the file without rounding to integers and without clipping at full
    // scale.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t written = sf_writef_float(f, samples.data(), samples.size());
    sf_close(f);
    return written == static_cast<sf_count_t>(samples.size());
}

bool writeMp3(const QString& path, const std::vector<float>& samples, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<float> frames(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        frames[2 * i] = frames[2 * i + 1] = samples[i];
    // The count is in frames, so it is samples.size() although the buffer holds twice as many
    // values.
    const sf_count_t written = sf_writef_float(f, frames.data(), sf_count_t(samples.size()));
    // Closing comes first in the condition so that the file is closed after a short write too, and
    // its result counts because the encoder may still have data to write out then.
    return sf_close(f) == 0 && written == sf_count_t(samples.size());
}

// Where a signal first and last rises above `threshold`.
std::pair<long, long> extent(const std::vector<float>& x, float threshold)
{
    long first = -1, last = -1;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::abs(x[i]) > threshold) {
            if (first < 0)
                first = long(i);
            last = long(i);
        }
    return {first, last};
}

// The residual of a stretch against the best-fitting sine of `frequency`, in dB of its level.
double sineResidualDb(const float* x, std::size_t n, double frequency)
{
    // Sums for a least-squares fit of a * sin + b * cos, which covers every amplitude and phase.
    // The samples are taken to be at 44100 Hz.
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 2.0 * std::numbers::pi * frequency * double(i) / 44100.0;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    // The 2 by 2 system needs sine and cosine to differ over the stretch: at 0 or 22050 Hz the
    // sine is about zero at each sample and `det` vanishes.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double error = 0, level = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 2.0 * std::numbers::pi * frequency * double(i) / 44100.0;
        const double e = x[i] - (a * std::sin(w) + b * std::cos(w));
        error += e * e;
        level += double(x[i]) * x[i];
    }
    // These are energies, hence the factor 10: a residual of a hundredth of the amplitude gives
    // -40 dB.
    return 10.0 * std::log10(error / level);
}

}  // namespace tunelarke::test

namespace tunelarke::test
{

namespace
{

// `x` delayed by `delay` samples (|delay| <= 1) at sample n, by a windowed sinc.
double delayedAt(const std::vector<float>& x, long n, double delay)
{
    constexpr int kHalf = 48;
    double sum = 0.0;
    for (int k = -kHalf; k <= kHalf; ++k) {
        const long i = n - k;
        // Samples beyond the ends count as zero, so values within about 48 samples of an end are
        // less exact.
        if (i < 0 || i >= long(x.size()))
            continue;
        // Delay 0 puts the peak at k = 0 and gives x[n]; delay 1 puts it at k = 1 and gives x[n -
        // 1].
        const double t = k - delay;
        const double sinc =
            std::abs(t) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        // With |delay| <= 1, |t| is at most 49, so u stays within ±pi, where the window has fallen
        // to zero.
        const double u = std::numbers::pi * t / (kHalf + 1);
        const double window = 0.42 + 0.5 * std::cos(u) + 0.08 * std::cos(2 * u);
        sum += x[std::size_t(i)] * sinc * window;
    }
    return sum;
}

// Error energy and reference energy of `heard` from `lag` against `reference` delayed by
// `delay`, over reference samples [from, to).
std::pair<double, double> fitError(const std::vector<float>& heard,
                                   const std::vector<float>& reference, long lag, double delay,
                                   long from, long to, const std::vector<bool>* leaveOut = nullptr)
{
    double error = 0.0, level = 0.0;
    for (long n = from; n < to; ++n) {
        const long h = lag + n;
        // The mask is indexed by position in `heard`, not in the reference. A masked sample enters
        // neither sum, so the ratio of the two stays fair.
        if (leaveOut && h >= 0 && h < long(leaveOut->size()) && (*leaveOut)[std::size_t(h)])
            continue;
        const double want = delayedAt(reference, n, delay);
        // Positions outside `heard` count as silence, so a missing end raises the error instead of
        // being passed over.
        const double got = h >= 0 && h < long(heard.size()) ? heard[std::size_t(h)] : 0.0;
        error += (got - want) * (got - want);
        level += want * want;
    }
    return {error, level};
}

}  // namespace

// Where `heard` is digital silence for 32 samples or more, widened by the resampler's ringing.
std::vector<bool> silentStretches(const std::vector<float>& heard)
{
    constexpr long kShortest = 32, kRinging = 48;
    const long size = long(heard.size());
    std::vector<bool> out(heard.size(), false);
    for (long i = 0; i < size;) {
        long j = i;
        while (j < size && std::abs(heard[std::size_t(j)]) < 1e-4f)
            ++j;
        // A quiet run from 100 to 139 has 40 samples and marks 52 to 187; the marks stop at the
        // ends of the signal.
        if (j - i >= kShortest)
            for (long k = std::max(0L, i - kRinging); k < std::min(size, j + kRinging); ++k)
                out[std::size_t(k)] = true;
        // A loud sample leaves j equal to i, so the step of one keeps the loop moving.
        i = j > i ? j : i + 1;
    }
    return out;
}

ResampledMatch matchResampled(const std::vector<float>& heard, const std::vector<float>& reference,
                              long* silenceLeftOut)
{
    // Each early return hands this back unchanged, with lag -1 for not found.
    ResampledMatch m;
    const long heardOnset = firstAbove(heard, 0.05f), refOnset = firstAbove(reference, 0.05f);
    if (heardOnset < 0 || refOnset < 0 || reference.size() < 8192)
        return m;
    // Onsets place the reference only roughly, as resampling alters the samples near the
    // threshold. Onsets at 5100 and 100 give the lags 4936 to 5064 to try.
    const Alignment coarse =
        align(heard, reference, heardOnset - refOnset - 64, heardOnset - refOnset + 64);
    if (coarse.correlation < 0.5)
        return m;
    // The fractional delay that fits a stretch best, then the error over the whole reference.
    const long from = refOnset + 64, to = std::min<long>(from + 4096, long(reference.size()) - 64);
    long bestLag = coarse.lag;
    // The neighbouring lags are tried with each delay from -1 to 1 in steps of 1/32, 195 fits in
    // all, since the best whole-sample correlation need not sit on the lag that fits best with a
    // fraction. Only a short stretch is used, as each fitted sample costs a sum of 97 terms.
    double bestDelay = 0.0, bestError = 1e300;
    for (long lag = coarse.lag - 1; lag <= coarse.lag + 1; ++lag)
        for (int step = -32; step <= 32; ++step) {
            const double delay = step / 32.0;
            const double error = fitError(heard, reference, lag, delay, from, to).first;
            if (error < bestError) {
                bestError = error;
                bestLag = lag;
                bestDelay = delay;
            }
        }
    for (int step = -8; step <= 8; ++step) {
        const double delay = bestDelay + step / 256.0;
        const double error = fitError(heard, reference, bestLag, delay, from, to).first;
        if (error < bestError) {
            bestError = error;
            bestDelay = delay;
        }
    }
    std::vector<bool> silent;
    if (silenceLeftOut) {
        silent = silentStretches(heard);
        *silenceLeftOut = 0;
        // The count keeps the same 64-sample margins as the fit below, so both speak of the same
        // part of the reference.
        for (long n = 64; n < long(reference.size()) - 64; ++n) {
            const long h = bestLag + n;
            // Only silence where the reference has sound: the reference's own pauses match anyway.
            if (h >= 0 && h < long(silent.size()) && silent[std::size_t(h)]
                && std::abs(reference[std::size_t(n)]) >= 1e-4f)
                ++*silenceLeftOut;
        }
    }
    // The margins give the interpolation all its neighbours: at n = 64 it reads reference samples
    // 16 to 112.
    const auto [error, level] =
        fitError(heard, reference, bestLag, bestDelay, 64, long(reference.size()) - 64,
                 silenceLeftOut ? &silent : nullptr);
    m.lag = bestLag;
    m.delay = bestDelay;
    // The floors keep the logarithm finite. If every sample was left out, both sums are zero and
    // the result is 0 dB, not a perfect match.
    m.errorDb = 10.0 * std::log10(std::max(error, 1e-30) / std::max(level, 1e-30));
    return m;
}

}  // namespace tunelarke::test
