// The master and voice levels and the mixer in the main window without a sound server that has
// a mixer: the voice level on the take's buffer (and without one), no mixer on the null backend,
// and "No mixer found!" for a server that lists no output.
#include "engine/AudioEngine.h"
#include "engine/NullBackend.h"
#include "engine/SoundBuffer.h"
#include "music/clsVolume.h"
#include "platform/ScriptedDialogs.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/TakeFile.h"
#include "support/WindowRig.h"
#include "voice/TakePlayer.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"

#include <gtest/gtest.h>

#include <array>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// All 24 properties, as read now.
std::array<std::int32_t, 24> properties(const clsVolume& m)
{
    // Six volumes, six mutes, then six pairs of least and greatest. The callers only compare each
    // value with zero, so nothing depends on the order.
    return {m.WaveVolume(),     m.MicroVolume(),    m.WaveInVolume(),    m.LineInVolume(),
            m.CD_Volume(),      m.MIDIVolume(),     m.WaveMute(),        m.MicroMute(),
            m.WaveInMute(),     m.LineInMute(),     m.CD_Mute(),         m.MIDIMute(),
            m.MinWaveVolume(),  m.MaxWaveVolume(),  m.MinMicVolume(),    m.MaxMicVolume(),
            m.MinWavInVolume(), m.MaxWavInVolume(), m.MinLineInVolume(), m.MaxLineInVolume(),
            m.MinCDVolume(),    m.MaxCDVolume(),    m.MinMidVolume(),    m.MaxMidVolume()};
}

void move(DynaSlider& slider, int level)
{
    // The position is set as a level, but Change carries value(), so a handler gets what it would
    // get from a user's move.
    slider.setLevel(level);
    emit slider.Change(slider.value());
}

// A sound server that answers but has no output device: the null backend, said to be real, that
// lists only a microphone.
class NoOutputBackend final : public AudioBackend
{
  public:
    // freewheel() is static, so it can supply the options before any member exists. Streams and
    // rendering are passed on to the inner null backend, so the engine runs as usual and only the
    // answers about devices differ.
    NoOutputBackend() : m_inner(freewheel()) {}
    QString name() const override { return QStringLiteral("no output"); }
    // This is what separates it from the plain null backend, with which the window starts without
    // any message: a real server that has no output is reported to the user.
    bool isReal() const override { return true; }
    bool start(AudioCallbacks& callbacks, SoundError* error) override
    {
        return m_inner.start(callbacks, error);
    }
    void stop() override { m_inner.stop(); }
    bool openCapture(const std::shared_ptr<CaptureStream>& stream, const QString& source,
                     SoundError* error) override
    {
        return m_inner.openCapture(stream, source, error);
    }
    void closeCapture(const std::shared_ptr<CaptureStream>& stream) override
    {
        m_inner.closeCapture(stream);
    }
    bool describeInput(const QString& source, InputDescription* out, SoundError* error) override
    {
        return m_inner.describeInput(source, out, error);
    }
    std::vector<AudioDeviceInfo> devices() override
    {
        AudioDeviceInfo mic;
        // The only device is an input, so a search for an output to control finds nothing, even
        // though the list is not empty.
        mic.isSink = false;
        mic.name = QStringLiteral("mic");
        mic.isDefault = true;
        return {mic};
    }
    // Device and stream controls refuse every request, and the stream reads as full volume and not
    // muted, whatever was asked.
    bool setDeviceVolume(bool, const QString&, double) override { return false; }
    bool setDeviceMute(bool, const QString&, bool) override { return false; }
    bool setStreamVolume(double) override { return false; }
    bool setStreamMute(bool) override { return false; }
    bool moveOutput(const QString&) override { return false; }
    double streamVolume() override { return 1.0; }
    bool streamMuted() override { return false; }
    bool renderOffline(std::int64_t frames) override { return m_inner.renderOffline(frames); }

  private:
    static NullBackendOptions freewheel()
    {
        NullBackendOptions options;
        options.realtime = false;
        return options;
    }
    NullBackend m_inner;
};

}  // namespace

TEST(LevelControls, TheVoiceLevelSetsTheTakesVolume)
{
    WindowRig r;
    auto& sldvol = r.control<DynaSlider>("sldvol");
    auto& led13 = r.control<NumberDisplay>("LED13");
    EXPECT_EQ(sldvol.level(), 10000);
    EXPECT_EQ(sldvol.ToolTipText(), QStringLiteral("Recorded voice level"));
    EXPECT_EQ(led13.Value(), 100.0);
    // No take yet: only the display moves.
    move(sldvol, 5000);
    // The readout is the level divided by 100, so 5000 shows 50 and the 7000 below shows 70.
    EXPECT_EQ(led13.Value(), 50.0);

    // The path must be set and the file written before LoadTake, which gives the player the buffer
    // that the slider then works on.
    r.window.transport().takePath = r.path("1.wav");
    ASSERT_TRUE(writePcm16(r.window.transport().takePath, toPcm16(noise(0.3, 1.0))));
    TakePlayer& player = r.window.takePlayer();
    ASSERT_TRUE(player.LoadTake());
    move(sldvol, 7000);
    std::int32_t volume = 0;
    player.takeBuffer()->GetVolume(&volume);
    // The buffer's volume is the level less 10000: 7000 gives −3000, and 0 gives −10000, the
    // bottom of the range.
    EXPECT_EQ(volume, -3000);
    EXPECT_EQ(led13.Value(), 70.0);
    move(sldvol, 0);
    player.takeBuffer()->GetVolume(&volume);
    EXPECT_EQ(volume, -10000);
    // This test uses the plain WindowRig, so it lets the buffer go itself while the window is
    // still alive.
    player.releaseTakeBuffer();
}

TEST(LevelControls, WithoutASoundServerThereIsNoMixer)
{
    WindowRig r;
    // The null backend is not a real server, so the missing mixer is accepted silently; with the
    // backend above a message appears instead.
    EXPECT_TRUE(r.dialogs.shown().empty());
    EXPECT_FALSE(r.window.mixer().mixerFound());
    for (const std::int32_t v : properties(r.window.mixer()))
        EXPECT_EQ(v, 0);
    auto& sldwav = r.control<DynaSlider>("sldwav");
    EXPECT_EQ(sldwav.level(), 6554);
    EXPECT_EQ(sldwav.ToolTipText(), QStringLiteral("Master level"));
    // The displayed text is compared because the value need not be a whole number. The readout is
    // a percentage of about 6554: 6554 shows 100, and 100 / 65.54 = 1.53 shows 1.5.
    EXPECT_EQ(NumberDisplay::format(r.control<NumberDisplay>("LED15").Value()),
              QStringLiteral("100"));
    move(sldwav, 100);  // writes nowhere, and nothing breaks
    EXPECT_EQ(r.window.mixer().WaveVolume(), 0);
    EXPECT_EQ(NumberDisplay::format(r.control<NumberDisplay>("LED15").Value()),
              QStringLiteral("1.5"));
}

TEST(LevelControls, AServerWithoutAnOutputHasNoMixer)
{
    // The engine and the dialogs are declared before the window, which takes both by reference, so
    // they outlive it.
    AudioEngine engine(std::make_unique<NoOutputBackend>());
    ScriptedDialogs dialogs;
    {
        frmsing window(engine, sharedSoundFont(), dialogs);
        const auto boxes = dialogs.messages();
        // The message is raised by the window's constructor, so it is already recorded here. The
        // size is asserted first because boxes[0] would be out of range on an empty list.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("No mixer found!"));
        EXPECT_EQ(boxes[0].title, QStringLiteral("Tunelarke"));
        EXPECT_EQ(boxes[0].buttons, MsgButtons::OK);
        for (const std::int32_t v : properties(window.mixer()))
            EXPECT_EQ(v, 0);
    }
}
