// Reading sound files into float samples at the engine's rate.
#pragma once

#include <QString>

#include <vector>

namespace tunelarke {

// Sound read from a file, ready for the engine: float frames at 44100 Hz.
struct SoundData {
    int channels = 0;
    std::vector<float> samples;  // interleaved
    // Any thread.
    std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
};

// Reads any sound file libsndfile knows (WAV in PCM or float, FLAC, MP3…) and converts it to
// 44100 Hz, keeping its channels. False, with a reason, when the file cannot be read.
bool readSoundFile(const QString& path, SoundData* out, QString* error);

}  // namespace tunelarke
