// Music that starts on the engine clock.
#pragma once

#include <cstdint>
#include <utility>

namespace tunelarke
{

// Music that starts on the engine clock, at a frame given or as soon as it is ready, and says at
// which engine frame its first frame sounded: what the transport places the take against. Every
// music player takes it up. The transport names the frame with startNextAt() and then gives the
// player's own start command; that command takes the frame (SourceOptions::startFrame) and
// forgets it, so a later start from another caller plays at once again.
class ClockedMusic
{
  public:
    virtual ~ClockedMusic() = default;
    // The engine frame at which the next start of the music is to sound; 0 (or a frame already
    // rendered when the start comes) plays it as soon as it is ready. UI thread.
    void startNextAt(std::int64_t engineFrame) { m_nextStart = engineFrame; }
    // The engine frame at which the music's first frame was rendered (later than asked when that
    // frame had passed); -1 until it has been. UI thread.
    virtual std::int64_t firstFrame() const = 0;

  protected:
    // The frame for a start asked without one (0): the one named by startNextAt, once. UI thread.
    std::int64_t startFrameFor(std::int64_t asked)
    {
        const std::int64_t named = std::exchange(m_nextStart, 0);
        return asked != 0 ? asked : named;
    }

  private:
    std::int64_t m_nextStart = 0;
};

}  // namespace tunelarke
