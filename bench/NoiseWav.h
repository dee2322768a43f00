// A long WAV file of noise for the benchmarks.
#pragma once

#include <QString>

#include <sndfile.h>

#include <cstdint>
#include <vector>

namespace tunelarke::bench
{

// Writes `seconds` of deterministic 16-bit noise at 44100 Hz with `channels` channels.
inline bool writeNoiseWav(const QString& path, int channels, int seconds)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<short> block(std::size_t(44100 * channels));
    std::uint32_t s = 1;
    for (int second = 0; second < seconds; ++second) {
        for (short& v : block) {
            s = s * 1664525u + 1013904223u;
            v = static_cast<short>((s >> 16) % 20000 - 10000);
        }
        sf_write_short(f, block.data(), static_cast<sf_count_t>(block.size()));
    }
    return sf_close(f) == 0;
}

}  // namespace tunelarke::bench
