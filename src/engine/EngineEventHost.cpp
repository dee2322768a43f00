// Events delivered straight from the engine to their handlers.
#include "EngineEventHost.h"

#include "AudioEngine.h"

namespace tunelarke
{

int EngineEventHost::createEvent(std::function<void()> handler)
{
    return m_engine.createEvent(std::move(handler));
}

void EngineEventHost::destroyEvent(int eventId)
{
    m_engine.destroyEvent(eventId);
}

}  // namespace tunelarke
