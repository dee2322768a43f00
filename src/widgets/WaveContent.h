// A wave's samples, its edits and the summary it is drawn from.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tunelarke
{

// Memory for long recordings: blocks of 4 MB and more are mapped straight from the system, in huge
// pages where it offers them (a hundred megabytes of samples otherwise take tens of thousands of
// page faults to touch), and only the pages written take memory: room reserved for an hour of
// recording costs nothing until it is filled.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p, std::size_t bytes) noexcept;
inline constexpr std::size_t kLargeBlock = std::size_t(4) << 20;

// An allocator whose new elements are left uninitialised, in large pages when large: a long
// recording is read straight into its samples, without first writing zeros over them.
template <typename T> struct UninitialisedAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (n * sizeof(T) < kLargeBlock)
            return std::allocator<T>::allocate(n);
        return static_cast<T*>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < kLargeBlock)
            std::allocator<T>::deallocate(p, n);
        else
            freeLarge(p, n * sizeof(T));
    }
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T, typename U>
bool operator==(const UninitialisedAllocator<T>&, const UninitialisedAllocator<U>&) noexcept
{
    return true;
}

// The sound a wave component holds: 16-bit frames (interleaved when stereo) at a sample rate, with
// a min/max summary per channel so that a long recording draws at once. A sample s stands for the
// value s / 32768; files of more bits or of floats are rounded to 16 bits when opened (the program
// writes 16-bit files). Edits keep the summary. Not thread-safe: the owner stops playback before it
// edits.
class WaveContent
{
  public:
    static constexpr std::size_t kBucket = 256;  // frames per summary entry
    static constexpr float kToValue = 1.0f / 32768.0f;
    using Progress = std::function<void(int percent)>;
    // 16-bit frames, interleaved when stereo.
    using Samples = std::vector<std::int16_t, UninitialisedAllocator<std::int16_t>>;

    struct Peak {
        float min = 0.0f, max = 0.0f;
    };

    int channels() const { return m_channels; }
    int rate() const { return m_rate; }
    std::size_t frames() const { return m_samples.size() / static_cast<std::size_t>(m_channels); }
    const Samples& samples() const { return m_samples; }
    // Sample `index` (interleaved) as a value from -1 up to just under 1.
    float value(std::size_t index) const { return m_samples[index] * kToValue; }
    // Every sample as such a value.
    std::vector<float> values() const;
    // Room for `frames` frames, so that appending up to there never moves what is held.
    void reserveFrames(std::size_t frames);

    // Empty content of a format.
    void reset(int channels, int rate);
    // Reads a sound file; on failure the content stays as it was and `error` says why.
    bool load(const QString& path, QString* error, const Progress& progress = {});
    // Writes a 16-bit PCM WAV file of the content's channels and rate, whole or not at all: a
    // failure leaves any file already at `path` as it was.
    bool save(const QString& path, QString* error, const Progress& progress = {}) const;
    // Float frames (-1 … 1, interleaved when stereo), rounded to 16 bits.
    void append(const float* frames, std::size_t count);

    // Every sample scaled by percent / 100; what would pass full scale is clipped.
    void changeLevel(double percent, const Progress& progress = {});
    // Scaled so that the peak is percent of full scale; silence stays silence.
    void normalize(double percent, const Progress& progress = {});
    // Raised by percent / 100, or less where that would take the peak above ceilingPercent of
    // full scale: as far as the peak allows, never lowered. Returns the percent applied.
    double raise(double percent, double ceilingPercent, const Progress& progress = {});
    // Reversed in time (twice gives the content back bit for bit).
    void reverse(const Progress& progress = {});

    // The lowest and highest sample of a channel over frames [first, last).
    Peak peakRange(int channel, std::size_t first, std::size_t last) const;
    float peak() const;

  private:
    void rebuildSummary(std::size_t fromFrame = 0);
    // Summarises buckets [first, last) of the frames held.
    void summarise(std::size_t first, std::size_t last);
    void scale(float factor, const Progress& progress);
    // Runs fn over the samples in slices, reporting progress for long content.
    void inSlices(const std::function<void(std::size_t begin, std::size_t end)>& fn,
                  const Progress& progress);

    int m_channels = 1;
    int m_rate = 44100;
    Samples m_samples;
    std::vector<std::vector<Peak>> m_summary;  // per channel, one entry per kBucket frames
};

}  // namespace tunelarke
