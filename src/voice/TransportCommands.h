// What the voice file tools and the song saving ask of the take transport.
#pragma once

#include <functional>

namespace tunelarke
{

// The transport's commands and its progress strip, as the voice file tools and the song saving
// use them. The window gives them from its transport, so that this area depends on no more of it.
struct TransportCommands {
    // The progress strip's width when it is full (pixels).
    static constexpr double kLedFull = 394.0;
    // Stops whatever plays and puts the transport's buttons back for the next command.
    std::function<void()> StopPlayback;
    // Plays the take with its music (for a KAR song it returns when the song ends).
    std::function<void()> PlayTake;
    // Sets the progress strip's width in pixels.
    std::function<void(double width)> setLed;
    // Whether a take is being recorded now: nothing may then change the take file, stop the music
    // under the voice or give the voice tools back.
    std::function<bool()> takeRecording;
};

}  // namespace tunelarke
