// A PCM wave format as a WAV header states it.
#pragma once

#include <cstdint>

namespace tunelarke
{

// A PCM wave format as a WAV header states it.
struct WaveFormat {
    std::uint16_t formatTag = 1;  // 1 PCM, 3 float
    std::uint16_t channels = 1;
    std::uint32_t samplesPerSec = 44100;
    std::uint32_t avgBytesPerSec = 88200;
    std::uint16_t blockAlign = 2;  // bytes of one frame
    std::uint16_t bitsPerSample = 16;

    // PCM of the given shape, with the derived fields filled in. Any thread.
    static constexpr WaveFormat pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
    {
        const auto align = static_cast<std::uint16_t>(channels * bits / 8);
        return WaveFormat{1, channels, rate, rate * align, align, bits};
    }
};

}  // namespace tunelarke
