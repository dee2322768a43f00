// A wave's samples, its edits and the summary it is drawn from.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

namespace tunelarke {

// The sound a wave component holds: float frames (interleaved when stereo) at a sample rate, with
// a min/max summary per channel so that a long recording draws at once. Edits rebuild the summary.
// Not thread-safe: the owner stops playback before it edits.
class WaveContent {
public:
    static constexpr std::size_t kBucket = 256;  // frames per summary entry
    using Progress = std::function<void(int percent)>;

    struct Peak {
        float min = 0.0f, max = 0.0f;
    };

    int channels() const { return m_channels; }
    int rate() const { return m_rate; }
    std::size_t frames() const { return m_samples.size() / static_cast<std::size_t>(m_channels); }
    const std::vector<float>& samples() const { return m_samples; }

    // Empty content of a format.
    void reset(int channels, int rate);
    // Reads a sound file; on failure the content stays as it was and `error` says why.
    bool load(const QString& path, QString* error, const Progress& progress = {});
    // Writes a 16-bit PCM WAV file of the content's channels and rate, whole or not at all: a
    // failure leaves any file already at `path` as it was.
    bool save(const QString& path, QString* error, const Progress& progress = {}) const;
    void append(const float* frames, std::size_t count);

    // Every sample scaled by percent / 100; what would pass full scale is clipped.
    void changeLevel(double percent, const Progress& progress = {});
    // Scaled so that the peak is percent of full scale; silence stays silence.
    void normalize(double percent, const Progress& progress = {});
    // Reversed in time (twice gives the content back bit for bit).
    void reverse(const Progress& progress = {});

    // The lowest and highest sample of a channel over frames [first, last).
    Peak peakRange(int channel, std::size_t first, std::size_t last) const;
    float peak() const;

private:
    void rebuildSummary(std::size_t fromFrame = 0);
    void scale(float factor, const Progress& progress);
    // Runs fn over the samples in slices, reporting progress for long content.
    void inSlices(const std::function<void(std::size_t begin, std::size_t end)>& fn, const Progress& progress);

    int m_channels = 1;
    int m_rate = 44100;
    std::vector<float> m_samples;
    std::vector<std::vector<Peak>> m_summary;  // per channel, one entry per kBucket frames
};

}  // namespace tunelarke
