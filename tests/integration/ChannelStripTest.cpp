// The MIDI channel strip on the private test sound server, through the main window's song player
// with FluidSynth and the General MIDI SoundFont: a channel switched off through its label falls
// silent while the other plays on, comes back when switched on, and is softer at a lower level.
#include "music/ChannelStrip.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureStream.h"
#include "music/SongPlayer.h"
#include "platform/ScriptedDialogs.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/TestPulse.h"
#include "support/TestSources.h"
#include "widgets/ClickLabel.h"
#include "widgets/DynaSlider.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tunelarke;
using namespace tunelarke::test;

TEST(ChannelStripOnServer, AChannelSwitchedOffFallsSilentAndComesBack)
{
    REQUIRE_TEST_PULSE();
    MonitoredEngine server;
    ASSERT_TRUE(server.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.mid"));
    // Square leads (no breath, and no partial at the other's pitch): A4 (440 Hz) on channel 1, E5
    // (659.3 Hz) on channel 2, held.
    ASSERT_TRUE(writeBytes(
        path, song({{0, 69, 0, 60000}, {1, 76, 0, 60000}}, 60100, 500000, {{0, 80}, {1, 80}})));
    ScriptedDialogs dialogs;
    frmsing window(*server.engine, sharedSoundFont(), dialogs);
    window.transport().songPath = path;
    window.transport().musicLoaded = window.songPlayer().CreateMusicPlayer();
    ASSERT_TRUE(window.transport().musicLoaded);
    ChannelStrip& strip = window.strip();
    strip.newSong();
    strip.StartMidiSong();
    window.songPlayer().SetMasterVolume(2000);  // the file's own level
    for (int channel : {0, 1})
        for (int controller : {91, 93})  // no reverb or chorus: each channel's own sound alone
            window.songPlayer().SendMIDIPMSG(channel, 176, controller, 0);
    strip.RefreshChannelStrip(path);
    auto& label = *window.findChild<ClickLabel*>(QStringLiteral("Label3(1)"));
    auto& slider = *window.findChild<DynaSlider*>(QStringLiteral("sldVolume(1)"));

    // The two tones' levels, heard once the strip's change has settled, over two seconds: the
    // leads' slow shimmer moves a shorter look by a decibel or two.
    const auto levels = [&] {
        collectCapture(*server.monitor, 700);
        const std::vector<float> heard = collectCapture(*server.monitor, 2000).first;
        if (heard.size() < 8820)
            return std::pair{0.0, 0.0};
        return std::pair{toneAmplitude(heard.data(), heard.size(), 440.0),
                         toneAmplitude(heard.data(), heard.size(), 659.26)};
    };
    collectCapture(*server.monitor, 3000);  // the notes settle to their sustained level
    const auto [low, high] = levels();
    ASSERT_GT(low, 1e-4);
    ASSERT_GT(high, 1e-4);
    EXPECT_EQ(
        measureUntilItHolds([&] {
            const auto [lowBefore, highBefore] = levels();
            label.clicked();  // off
            const auto [lowOff, highOff] = levels();
            label.clicked();  // on again
            const auto [lowOn, highOn] = levels();
            std::string wrong;
            if (toDb(highOff / highBefore) > -40.0 || std::abs(toDb(lowOff / lowBefore)) > 1.0)
                wrong += "switched off: 660 Hz at " + std::to_string(toDb(highOff / highBefore))
                         + " dB, 440 Hz at " + std::to_string(toDb(lowOff / lowBefore)) + " dB; ";
            // Against the other channel, which a held note leaves changing as slowly as itself.
            const double back = toDb(highOn / highBefore) - toDb(lowOn / lowBefore);
            if (std::abs(back) > 1.0)
                wrong += "on again: 660 Hz at " + std::to_string(back) + " dB; ";
            return wrong;
        }),
        "");
    EXPECT_EQ(measureUntilItHolds([&] {
                  const auto [lowBefore, highBefore] = levels();
                  slider.setLevel(64);
                  emit slider.Change(slider.value());
                  const auto [lowSoft, highSoft] = levels();
                  slider.setLevel(100);
                  emit slider.Change(slider.value());
                  const double lower = toDb(highSoft / highBefore) - toDb(lowSoft / lowBefore);
                  return lower < -6.0 ? std::string()
                                      : "at level 64: 660 Hz at " + std::to_string(lower) + " dB";
              }),
              "");
    strip.StopMidiSong();
}
