#pragma once

namespace tunelarke::test
{

// Makes a broken audio-thread contract (memory allocated or freed, a lock taken, inside the
// engine's callback) abort the test with a message. Every test binary's main calls it.
void installAudioThreadGuard();

}  // namespace tunelarke::test
