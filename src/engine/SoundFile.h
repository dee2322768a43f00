// Reading sound files into float samples at the engine's rate.
#pragma once

#include "SoundError.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tunelarke
{

// Sound read from a file, ready for the engine: float frames at 44100 Hz.
struct SoundData {
    int channels = 0;
    std::vector<float> samples;  // interleaved
    // Any thread.
    std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
};

// Reads any sound file libsndfile knows (WAV in PCM or float, FLAC, MP3…) and converts it to
// 44100 Hz, keeping its channels. False, with a reason, when the file cannot be read.
bool readSoundFile(const QString& path, SoundData* out, SoundError* error);

// Why the sound-file library could not open a regular file it was given, in words for the singer.
// (Its own text for a damaged MP3 speaks of pipes, which the file is not.) Any thread.
SoundError soundFileError();

// 16-bit samples in one block of memory that comes zeroed from the system and, where the system
// offers them, in huge pages: ten minutes of take are filled with a few dozen page faults instead
// of thirteen thousand, and never cleared first. Throws std::bad_alloc when there is no room.
// Any thread; not shared.
class SampleBlock
{
  public:
    SampleBlock() = default;
    explicit SampleBlock(std::size_t count);
    ~SampleBlock();
    SampleBlock(SampleBlock&& other) noexcept;
    SampleBlock& operator=(SampleBlock&& other) noexcept;
    SampleBlock(const SampleBlock&) = delete;
    SampleBlock& operator=(const SampleBlock&) = delete;

    std::int16_t* data() { return m_data; }
    const std::int16_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    // Keeps only the first `count` samples (no more than it has).
    void truncate(std::size_t count);

  private:
    std::int16_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mappedBytes = 0;
};

// The same sound as 16-bit samples, for sounds held in memory a long time (a take of ten minutes
// is 53 MB so, twice that as floats). A 44100 Hz PCM file is read as it stands; any other goes
// through readSoundFile and is rounded to 16 bits, clipped. Any thread.
struct SoundData16 {
    int channels = 0;
    SampleBlock samples;  // interleaved
    std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
};
bool readSoundFile16(const QString& path, SoundData16* out, SoundError* error);

}  // namespace tunelarke
