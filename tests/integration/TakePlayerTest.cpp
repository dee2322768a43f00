// The take player on the private test sound server: the take with the standard chain, started on
// the engine clock, is heard at its frame, and a nudge of -10000 bytes moves it 5000 frames later.
#include "voice/TakePlayer.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureStream.h"
#include "platform/ScriptedDialogs.h"
#include "support/Signal.h"
#include "support/TakeFile.h"
#include "support/TakePlayerControls.h"
#include "support/TestPulse.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tunelarke;
using namespace tunelarke::test;

TEST(TakePlayerOnServer, ANudgeOfMinus10000BytesStartsTheTake5000FramesLater)
{
    REQUIRE_TEST_PULSE();
    VoiceOnServer voice("1.wav", 0.5, 0.5, 9);
    ASSERT_TRUE(voice.ready());
    auto& engine = voice.server.engine;
    auto& monitor = voice.server.monitor;
    const QString& path = voice.path;
    ScriptedDialogs dialogs;
    double takeOffset = 0.0;
    TakePlayerControls controls;
    TakePlayer player(
        *engine, dialogs, takeOffset, [&] { return path; }, controls.controls());

    // Where the take is heard against the frame it was started at, for one offset.
    const auto heardAfterStart = [&](double offset, std::int64_t* frames) -> std::string {
        player.releaseTakeBuffer();
        collectCapture(*monitor, 300);  // what was heard before: the last take's end
        controls.lstUse->clear();
        if (!player.LoadTake())
            return "the take did not load";
        player.AddStandardChain();
        if (!player.ApplyEffectChain(true))
            return "the standard chain was not set";
        takeOffset = offset;
        const std::int64_t start = engine->engineFrame() + 22050;
        player.playTake(player.loopFlags(), start);
        const auto [heard, firstFrame] = collectCapture(*monitor, 1200);
        player.stopTake();
        const long onset = firstAbove(heard, 0.05f);
        if (firstFrame < 0 || onset < 0)
            return "the take was not heard";
        *frames = firstFrame + onset - start;
        return {};
    };
    EXPECT_EQ(measureUntilItHolds([&] {
                  std::int64_t plain = 0, nudged = 0;
                  std::string problem = heardAfterStart(0.0, &plain);
                  if (problem.empty())
                      problem = heardAfterStart(-10000.0, &nudged);
                  if (!problem.empty())
                      return problem;
                  // Within what the engine's own scheduled start is held to.
                  const double allowed = 256.0 + engine->outputLatencyMs() * 44.1 / 2;
                  if (std::abs(double(plain)) > allowed
                      || std::abs(double(nudged - plain - 5000)) > allowed)
                      return "heard " + std::to_string(plain) + " frames after its start, and "
                             + std::to_string(nudged) + " nudged";
                  return std::string();
              }),
              "");
    EXPECT_TRUE(dialogs.shown().empty());
    player.releaseTakeBuffer();
}
