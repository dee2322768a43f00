// The mark of an object that holds the engine, so that the engine knows who still needs it.
#pragma once

namespace tunelarke
{

class AudioEngine;

// Held by every object that keeps a reference to the engine, as a member declared right after
// that reference, so that the engine knows who still needs it and destroying it first is caught.
// `who` names the holder in that message and must outlive it (a string literal). UI thread.
class EngineClient
{
  public:
    EngineClient(AudioEngine& engine, const char* who);
    ~EngineClient();
    EngineClient(const EngineClient&) = delete;
    EngineClient& operator=(const EngineClient&) = delete;

  private:
    AudioEngine& m_engine;
    const char* m_who;
};

}  // namespace tunelarke
