// Events delivered straight from the engine to their handlers, for programs without a window.
#pragma once

#include "EngineClient.h"
#include "EventHost.h"

namespace tunelarke
{

class AudioEngine;

// Events delivered straight from the engine to their handlers. UI thread only.
class EngineEventHost final : public EventHost
{
  public:
    explicit EngineEventHost(AudioEngine& engine)
        : m_engine(engine), m_client(engine, "EngineEventHost")
    {
    }
    int createEvent(std::function<void()> handler) override;  // UI thread
    void destroyEvent(int eventId) override;                  // UI thread

  private:
    AudioEngine& m_engine;
    EngineClient m_client;
};

}  // namespace tunelarke
