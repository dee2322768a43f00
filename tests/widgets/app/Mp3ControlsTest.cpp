// The MP3 song's speed and volume controls in the main window on the offline engine, read back
// from the player: the speed slider's steps and reset, the volume slider with the music on and
// off, and a new song loaded under sliders already moved.
#include "music/Mp3Controls.h"
#include "engine/modDirectShow.h"
#include "support/Signal.h"
#include "support/WindowRig.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

struct Rig : WindowRig {
    Mp3Controls& controls = window.mp3Controls();
    modDirectShow& player = window.mp3();
    DynaSlider& Dynmp3 = control<DynaSlider>("Dynmp3");
    DynaSlider& DynaSlider2 = control<DynaSlider>("DynaSlider2");
    QScrollBar& ScrlSpeed = control<QScrollBar>("ScrlSpeed");
    QScrollBar& ScrlVolume = control<QScrollBar>("ScrlVolume");
    QLineEdit& Text6 = control<QLineEdit>("Text6");
    QLineEdit& Text8 = control<QLineEdit>("Text8");
    NumberDisplay& LED16 = control<NumberDisplay>("LED16");
    QCheckBox& Check1 = control<QCheckBox>("Check1");

    Rig() { EXPECT_TRUE(writeMp3(path("song.mp3"), sine(440.0, 0.3, 1.0))); }
    bool load() { return controls.loadSong(path("song.mp3")); }
    // The singer moves a slider to a level.
    void moveSpeed(int level)
    {
        Dynmp3.setLevel(level);
        emit Dynmp3.Change(Dynmp3.value());
    }
    void moveVolume(int level)
    {
        DynaSlider2.setLevel(level);
        emit DynaSlider2.Change(DynaSlider2.value());
    }
};

}  // namespace

TEST(Mp3Controls, StartInTheMiddleAtFullVolume)
{
    Rig r;
    EXPECT_EQ(r.Dynmp3.level(), 50);
    EXPECT_EQ(r.ScrlSpeed.value(), 100);
    EXPECT_EQ(r.ScrlSpeed.minimum(), 50);
    EXPECT_EQ(r.ScrlSpeed.maximum(), 220);
    EXPECT_EQ(r.DynaSlider2.level(), 100);
    EXPECT_EQ(r.ScrlVolume.value(), 0);
    EXPECT_EQ(r.ScrlVolume.minimum(), -100);
    EXPECT_EQ(r.Text6.text(), QStringLiteral("0"));
    EXPECT_EQ(r.Text8.text(), QStringLiteral("000"));
    EXPECT_TRUE(r.Text6.isReadOnly());
    EXPECT_TRUE(r.Text8.isReadOnly());
    EXPECT_EQ(r.control<QPushButton>("Command24").text(), QStringLiteral("0"));
    for (const char* name : {"ScrlSpeed", "ScrlVolume", "Command19", "Command20"})
        EXPECT_TRUE(r.window.findChild<QWidget*>(QString::fromLatin1(name))->isHidden()) << name;
}

TEST(Mp3Controls, TheSpeedSliderSetsTheRateAndShowsItsStep)
{
    Rig r;
    ASSERT_TRUE(r.load());
    struct Row {
        int level;  // -1: Command24
        int scroll;
        const char* text;
        double rate;
    };
    // In this order: the first row is the slider's very first move.
    const Row rows[] = {{0, 50, "-5", 0.5},     {100, 150, "5", 1.5}, {55, 105, "0.5", 1.05},
                        {47, 97, "-0.3", 0.97}, {80, 130, "3", 1.3},  {-1, 100, "0", 1.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        if (row.level < 0)
            r.control<QPushButton>("Command24").click();
        else
            r.moveSpeed(row.level);
        EXPECT_EQ(r.ScrlSpeed.value(), row.scroll);
        EXPECT_EQ(r.Text6.text(), QString::fromLatin1(row.text));
        EXPECT_NEAR(r.player.rate(), row.rate, 1e-6);
    }
    EXPECT_EQ(r.Dynmp3.level(), 50);
}

TEST(Mp3Controls, TheVolumeSliderWorksOnlyWithTheMusicOn)
{
    Rig r;
    ASSERT_TRUE(r.load());
    ASSERT_TRUE(r.Check1.isChecked());
    r.moveVolume(30);
    EXPECT_EQ(r.ScrlVolume.value(), -70);
    EXPECT_EQ(r.Text8.text(), QStringLiteral("30"));
    EXPECT_EQ(r.LED16.Value(), 30.0);
    EXPECT_EQ(r.player.volume(), -2800);

    Rig off;
    ASSERT_TRUE(off.load());
    off.Check1.setChecked(false);
    off.moveVolume(30);
    EXPECT_EQ(off.ScrlVolume.value(), 0);
    EXPECT_EQ(off.Text8.text(), QStringLiteral("000"));
    EXPECT_EQ(off.LED16.Value(), 0.0);
    EXPECT_EQ(off.player.volume(), 0);
}

// A new song starts under the sliders as they stand: their speed, and their volume while the
// music is on (silence while it is off). The hidden buttons run and stop it.
TEST(Mp3Controls, ANewSongTakesUpTheSliders)
{
    Rig r;
    ASSERT_TRUE(r.load());
    r.moveSpeed(30);
    r.moveVolume(80);
    ASSERT_TRUE(r.load());
    EXPECT_NEAR(r.player.rate(), 0.8, 1e-6);
    EXPECT_EQ(r.player.volume(), -800);
    r.control<QPushButton>("Command19").click();
    EXPECT_NE(r.player.sourceId(), 0);
    EXPECT_EQ(r.offline.engine->sourceCount(), 1);
    r.offline.renderMs(200.0);
    EXPECT_GT(r.player.position(), 0.1);
    r.control<QPushButton>("Command20").click();
    EXPECT_EQ(r.player.sourceId(), 0);
    EXPECT_EQ(r.player.position(), 0.0);

    r.Check1.setChecked(false);
    ASSERT_TRUE(r.load());
    EXPECT_EQ(r.player.volume(), -4000);
    EXPECT_FALSE(r.controls.loadSong(r.path("missing.mp3")));
    EXPECT_FALSE(r.player.hasSong());
}
