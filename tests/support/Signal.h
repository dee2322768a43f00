#pragma once

#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

// Measurements on mono float signals, for tests that compare what was heard with what was sent.
namespace tunelarke::test
{

std::vector<float> sine(double frequencyHz, double amplitude, double seconds, int rate = 44100);
// Deterministic white noise in [-amplitude, amplitude].
std::vector<float> noise(double amplitude, double seconds, unsigned seed = 1, int rate = 44100);
// Noise with little above 5 kHz, like a voice: it lines up with itself only at the right place,
// and still does after a server resampled it (white noise does not: half a sample of the
// resampler's delay leaves it at a correlation of 0.64).
std::vector<float> voiceNoise(double amplitude, double seconds, unsigned seed = 1,
                              int rate = 44100);
// A sung vowel line: half-second notes of a tune with vibrato and a little breath, at `peak`.
std::vector<float> sungVowel(double peak, double seconds, unsigned seed = 1, int rate = 44100);

double rms(const float* x, std::size_t n);
inline double rms(const std::vector<float>& x)
{
    return rms(x.data(), x.size());
}
double toDb(double linear);

// Frequency of a steady tone from its zero crossings (with sub-sample interpolation).
double estimateFrequency(const float* x, std::size_t n, int rate = 44100);
inline double estimateFrequency(const std::vector<float>& x, int rate = 44100)
{
    return estimateFrequency(x.data(), x.size(), rate);
}

// The median over `windows` equal windows of the frequency and of the RMS level: a few
// milliseconds of sound lost by a busy sound server spoil one window, not the measure.
double medianFrequency(const float* x, std::size_t n, int windows = 5, int rate = 44100);
double medianRms(const float* x, std::size_t n, int windows = 5);

// Index of the first sample whose magnitude exceeds threshold, or -1.
long firstAbove(const std::vector<float>& x, float threshold);

struct Alignment {
    long lag = 0;              // where `reference` starts inside `heard`
    double correlation = 0.0;  // normalised correlation at that lag, -1..1
};
// Best placement of `reference` inside `heard` over lags [minLag, maxLag].
Alignment align(const std::vector<float>& heard, const std::vector<float>& reference, long minLag,
                long maxLag);

// Where `reference` lies inside `heard` after a sound server resampled it on its way (to its own
// rate and back): the integer lag found around the onsets, the fractional delay that fits best,
// and the error left over the whole reference against its level, in dB. A hole or a repeat
// anywhere inside leaves an error near 0 dB; PipeWire's resampler (its default quality, there and
// back) leaves -50 dB.
struct ResampledMatch {
    long lag = -1;         // where `reference` starts inside `heard`; -1: not found
    double delay = 0.0;    // fractional delay on top of the lag, samples
    double errorDb = 0.0;  // remaining error against the reference's level
};
// With `silenceLeftOut`, stretches where `heard` is digital silence (32 samples or more, and the
// resampler's ringing at their edges) are left out of the error, and *silenceLeftOut says how
// many samples that was: a sound server that loses a piece in its own graph hands on silence at
// its place, and that is all anyone downstream can do with it. Lost or repeated sound still shows,
// as everything after it is out of place.
ResampledMatch matchResampled(const std::vector<float>& heard, const std::vector<float>& reference,
                              long* silenceLeftOut = nullptr);

// Where a signal first and last rises above `threshold` in magnitude; -1, -1 when it never does.
std::pair<long, long> extent(const std::vector<float>& x, float threshold);
// The residual of a stretch against the best-fitting sine of `frequency`, in dB of its level.
double sineResidualDb(const float* x, std::size_t n, double frequency);

// Mono float samples of a sound file (channels averaged), and its rate. Empty on failure.
std::vector<float> readMono(const QString& path, int* rate = nullptr);
bool writeMono(const QString& path, const std::vector<float>& samples, int rate = 44100);
// The same as a stereo MP3 file (both sides alike), through libsndfile's encoder.
bool writeMp3(const QString& path, const std::vector<float>& samples, int rate = 44100);

}  // namespace tunelarke::test
