// Sound that the engine mixes: the interface of every source.
#pragma once

#include <cstddef>

namespace tunelarke
{

// Sound that the engine mixes into its output: a take, a song, a tone. Implementations keep their
// own state (position, playing or not) in atomics so that the UI can steer them while they play.
class AudioSource
{
  public:
    virtual ~AudioSource() = default;

    // Writes `frames` frames of stereo interleaved float sound (left, right) at 44100 Hz into
    // `out`, overwriting it, and returns how many frames of content it produced. A return smaller
    // than `frames` means the source has ended; the engine then treats it as finished.
    // Frames <= AudioEngine::kMaxBlock. Audio thread.
    virtual std::size_t render(float* out, std::size_t frames) = 0;
};

}  // namespace tunelarke
