// The voice delay of the speaker and microphone in use: measured once, applied to every take.
#pragma once

#include "platform/VoiceDelays.h"

#include <QString>

#include <cstdint>

namespace tunelarke
{

class AudioEngine;
class InputChoice;

// Knows which output and recording input are in use (by their server names, the default input
// resolved to its name) and the delay measured for that pair, kept in the settings file: the
// transport places each take that much earlier against its music. UI thread.
class VoiceSync
{
  public:
    VoiceSync(AudioEngine& engine, const InputChoice& input, QString settingsPath);

    QString outputName() const;
    QString inputName() const;
    // The delay kept for the pair in use now; 0 when none is.
    std::int64_t framesNow() const;
    // Keeps `frames` for the pair in use now. False when it cannot be written.
    bool keep(std::int64_t frames);

    // What the status line says when a recording starts with a delay in force.
    static QString statusText(std::int64_t frames);
    static int toMs(double frames);

  private:
    AudioEngine& m_engine;
    const InputChoice& m_input;
    VoiceDelays m_delays;
};

}  // namespace tunelarke
