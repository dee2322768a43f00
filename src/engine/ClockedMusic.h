// Music that starts on the engine clock.
#pragma once

#include <cstdint>

namespace tunelarke {

// Music that starts on the engine clock, at a frame given (SourceOptions::startFrame) or as soon
// as it is ready, and says at which engine frame its first frame sounded: what the transport
// places the take against. Every music player takes it up.
class ClockedMusic {
  public:
    virtual ~ClockedMusic() = default;
    // The engine frame at which the music's first frame was rendered (later than asked when that
    // frame had passed); -1 until it has been. UI thread.
    virtual std::int64_t firstFrame() const = 0;
};

}  // namespace tunelarke
