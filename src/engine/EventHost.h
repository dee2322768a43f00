// Where the sound system's events are created: the interface.
#pragma once

#include <functional>

namespace tunelarke
{

// Where the sound system's events are created: the main window, which receives every event of the
// program in one callback, or the engine itself for programs without a window. UI thread only.
class EventHost
{
  public:
    virtual ~EventHost() = default;
    // Creates an event that any thread may signal through AudioEngine::signalEvent; each signal
    // runs `handler` on the UI thread. Returns its id, 0 when no event is left.
    virtual int createEvent(std::function<void()> handler) = 0;
    virtual void destroyEvent(int eventId) = 0;  // UI thread
};

}  // namespace tunelarke
