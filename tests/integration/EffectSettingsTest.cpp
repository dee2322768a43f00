// The hall slider on the private test sound server: moved while the take plays, at 0 it leaves the
// reverb's tail after the voice, at 96 a tail at least 40 dB lower.
#include "voice/EffectSettings.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureStream.h"
#include "platform/ScriptedDialogs.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/TakeFile.h"
#include "support/TestPulse.h"
#include "voice/TakePlayer.h"
#include "widgets/DynaSlider.h"

#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

TEST(EffectSettingsOnServer, TheHallSliderMovedWhileTheTakePlaysSetsTheTail)
{
    REQUIRE_TEST_PULSE();
    VoiceOnServer voice("1.wav", 0.3, 0.6, 6);
    ASSERT_TRUE(voice.ready());
    auto& engine = voice.server.engine;
    auto& monitor = voice.server.monitor;
    ScriptedDialogs dialogs;
    {
        frmsing window(*engine, sharedSoundFont(), dialogs);
        window.transport().takePath = voice.path;
        TakePlayer& player = window.takePlayer();
        auto& lstUse = *window.findChild<QListWidget*>(QStringLiteral("lstUse"));
        auto& revslide = *window.findChild<DynaSlider*>(QStringLiteral("revslide"));

        // The tail 100 to 500 ms after the voice, against the voice, in dB.
        const auto tailAt = [&](int hall, double* db) -> std::string {
            // Each call starts afresh, with the buffer released and the list cleared, so a
            // repeated measurement does not pile a second chain on the first.
            player.releaseTakeBuffer();
            collectCapture(*monitor, 400);  // what was heard before
            lstUse.clear();
            if (!player.LoadTake())
                return "the take did not load";
            player.AddStandardChain();
            for (int row : {0, 1, 2}) {
                lstUse.setCurrentRow(row);
                window.effectSettings().ChangeEffectSettings();
            }
            player.playTake(0, 0);
            auto [heard, firstFrame] = collectCapture(*monitor, 250);
            // The slider moves about 250 ms into the take, before the 0.6 s voice can have ended,
            // so the new setting has to reach a take already playing.
            revslide.setValue(hall);
            emit revslide.Change(revslide.value());
            const auto rest = collectCapture(*monitor, 1300).first;
            // Joined into one stretch, so that onset, voice and tail are indexed from the same
            // start.
            heard.insert(heard.end(), rest.begin(), rest.end());
            player.stopTake();
            const long onset = firstAbove(heard, 0.05f);
            // With no onset this sum is meaningless, but the check below tests onset first and
            // returns before it is used as an index.
            const std::size_t voiceEnd = std::size_t(onset) + std::size_t(0.6 * 44100);
            // The tail window ends 4410 + 17640 = 22050 frames after the voice. With the voice's
            // 26460 frames, 48510 are needed from the onset on.
            if (onset < 0 || heard.size() < voiceEnd + 22050)
                return "the take was not heard";
            // The reference is the voice's last 200 ms, just before the tail.
            const double voice = medianRms(heard.data() + voiceEnd - 8820, 8820);
            const double tail = rms(heard.data() + voiceEnd + 4410, 17640);
            *db = toDb(std::max(tail, 1e-9) / voice);
            return {};
        };
        EXPECT_EQ(measureUntilItHolds([&] {
                      double full = 0, none = 0;
                      std::string problem = tailAt(0, &full);
                      if (problem.empty())
                          problem = tailAt(96, &none);
                      if (!problem.empty())
                          return problem;
                      // The tail at 0 must itself be clearly heard, or the comparison would prove
                      // nothing. With -12 dB at 0, the tail at 96 may be at most -52 dB.
                      if (full < -20.0 || none > full - 40.0)
                          return "the tail was " + std::to_string(full) + " dB at 0 and "
                                 + std::to_string(none) + " dB at 96";
                      return std::string();
                  }),
                  "");
        player.releaseTakeBuffer();
    }
    // Checked once the window is gone, so a dialog shown while it closes counts too.
    EXPECT_TRUE(dialogs.shown().empty());
}
