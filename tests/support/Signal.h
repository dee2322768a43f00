#pragma once

#include <QString>

#include <cstddef>
#include <vector>

// Measurements on mono float signals, for tests that compare what was heard with what was sent.
namespace tunelarke::test {

std::vector<float> sine(double frequencyHz, double amplitude, double seconds, int rate = 44100);
// Deterministic white noise in [-amplitude, amplitude].
std::vector<float> noise(double amplitude, double seconds, unsigned seed = 1, int rate = 44100);

double rms(const float* x, std::size_t n);
inline double rms(const std::vector<float>& x) { return rms(x.data(), x.size()); }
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

// Mono float samples of a sound file (channels averaged), and its rate. Empty on failure.
std::vector<float> readMono(const QString& path, int* rate = nullptr);
bool writeMono(const QString& path, const std::vector<float>& samples, int rate = 44100);

}  // namespace tunelarke::test
