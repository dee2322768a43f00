// The "Key" control through the main window on the null backend: each kind of song driven to both
// ends of its range and back, what each player was given, the MIDI transposition and the control
// showing one key, no song, the key and speed held while a take records and plays, and the take
// heard back in the key and at the speed it was sung in.
#include "music/KeyControl.h"
#include "engine/midi/Performance.h"
#include "engine/modDirectShow.h"
#include "karaoke/Karaoke.h"
#include "music/ChannelStrip.h"
#include "music/Mp3Controls.h"
#include "music/SongPlayer.h"
#include "support/TransportRig.h"
#include "widgets/DynaSlider.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

struct KeyRig : TransportRig {
    KeyRig() : TransportRig(singingNullEngine()) {}
    QLineEdit& text() { return *control<QLineEdit>("KeyText"); }
    QPushButton& down() { return *control<QPushButton>("KeyDown"); }
    QPushButton& up() { return *control<QPushButton>("KeyUp"); }
    QPushButton& zero() { return *control<QPushButton>("KeyZero"); }
};

}  // namespace

TEST(KeyControl, EachKindOfSongGoesToBothEndsOfItsRangeAndBack)
{
    // The key the song's player was given.
    using PlayerKey = int (*)(frmsing&);
    const PlayerKey sequencer = [](frmsing& w) { return w.Cl().key(); };
    const PlayerKey transposed = [](frmsing& w) {
        return w.songPlayer().performance()->transpose();
    };
    const PlayerKey stretched = [](frmsing& w) { return w.songPlayer().performance()->soundKey(); };
    const PlayerKey mp3 = [](frmsing& w) { return w.mp3().key(); };
    const struct {
        SongKind kind;
        int range;
        PlayerKey playerKey;
    } cases[] = {{SongKind::Kar, 12, sequencer},
                 {SongKind::Mid, 12, transposed},
                 {SongKind::Rmi, 12, transposed},
                 {SongKind::Wav, 6, stretched},
                 {SongKind::Mp3, 6, mp3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        KeyRig rig;
        const auto playerKey = [&] { return c.playerKey(*rig.window); };
        rig.load(writeMarkerSong(QDir(rig.dir.path()), c.kind));
        EXPECT_EQ(rig.text().text(), QStringLiteral("0"));
        EXPECT_FALSE(rig.zero().isEnabled()) << "already in the song's own key";
        for (int k = 1; k <= c.range; ++k) {
            ASSERT_TRUE(rig.up().isEnabled()) << k;
            rig.up().click();
            EXPECT_EQ(playerKey(), k);
        }
        EXPECT_EQ(rig.text().text(), QStringLiteral("+%1").arg(c.range));
        EXPECT_FALSE(rig.up().isEnabled()) << "the top of the range";
        rig.window->keyControl().KeyUp_Click();  // pressed all the same: nothing beyond the end
        EXPECT_EQ(playerKey(), c.range);
        rig.zero().click();
        EXPECT_EQ(playerKey(), 0);
        for (int k = 1; k <= c.range; ++k)
            rig.down().click();
        EXPECT_EQ(playerKey(), -c.range);
        EXPECT_EQ(rig.text().text(), QStringLiteral("\u2212%1").arg(c.range));
        EXPECT_FALSE(rig.down().isEnabled()) << "the bottom of the range";
        rig.window->keyControl().KeyDown_Click();
        EXPECT_EQ(playerKey(), -c.range);

        // The music starts in the key set, and a song loaded after starts in its own.
        rig.transport().RecordTake();
        if (c.kind == SongKind::Wav) {
            EXPECT_EQ(rig.window->songPlayer().performance()->underruns(), 0u);
        }
        rig.transport().EndTake();
        rig.transport().StopPlayback();
        EXPECT_EQ(playerKey(), -c.range);
        rig.load(writeMarkerSong(QDir(rig.dir.path()), c.kind, 3.0));
        EXPECT_EQ(playerKey(), 0);
        EXPECT_EQ(rig.text().text(), QStringLiteral("0"));
    }
}

TEST(KeyControl, WithoutASongThatCanChangeKeyItIsOffAndSaysSo)
{
    KeyRig rig;
    for (QPushButton* button : {&rig.down(), &rig.up(), &rig.zero()})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_EQ(rig.text().text(), QStringLiteral("0"));
    EXPECT_EQ(rig.text().toolTip(), QStringLiteral("Load a song to change its key"));
    rig.window->keyControl().KeyUp_Click();
    EXPECT_EQ(rig.text().text(), QStringLiteral("0"));
    rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::Wav));
    EXPECT_EQ(rig.text().toolTip(),
              QStringLiteral("The song's key in semitones from its own (\u22126 to +6)"));
}

TEST(KeyControl, TheMidiPitchAndTheKeyShowOneTransposition)
{
    KeyRig rig;
    rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::Mid));
    auto& pitch = *rig.control<DynaSlider>("DynaSlider4");
    pitch.setLevel(12 + 4);
    emit pitch.Change(pitch.value());
    EXPECT_EQ(rig.text().text(), QStringLiteral("+4"));
    rig.down().click();
    EXPECT_EQ(rig.control<QLineEdit>("Text1")->text(), QStringLiteral("3"));
    EXPECT_EQ(pitch.level(), 12 + 3);
    EXPECT_EQ(rig.window->songPlayer().performance()->transpose(), 3);
}

TEST(KeyControl, TheKeyAndSpeedHoldForTheTakeAndComeBackForItsPlayback)
{
    KeyRig rig;
    rig.load(writeMarkerSong(QDir(rig.dir.path()), SongKind::Wav, 6.0));
    auto& speed = *rig.control<DynaSlider>("Dynmp3");
    const auto moveSpeed = [&](int level) {
        speed.setLevel(level);
        emit speed.Change(speed.value());
    };
    Performance* performance = rig.window->songPlayer().performance();
    rig.up().click();
    rig.up().click();
    moveSpeed(60);  // 1.1
    EXPECT_DOUBLE_EQ(performance->soundRate(), 1.1);

    rig.transport().RecordTake();
    for (const char* name : {"KeyDown", "KeyUp", "Dynmp3", "Command24"})
        EXPECT_FALSE(rig.on(name)) << name << " while the take records";
    // A tenth of a second of voice in the take.
    ASSERT_TRUE(waitUntil([&] { return rig.window->recorder().bytesWritten() >= 2 * 4410; }));
    rig.transport().EndTake();  // plays the take back at once
    for (const char* name : {"KeyDown", "KeyUp", "Dynmp3", "Command24"})
        EXPECT_FALSE(rig.on(name)) << name << " while the take plays";
    rig.transport().StopPlayback();
    for (const char* name : {"KeyDown", "KeyUp", "KeyZero", "Dynmp3", "Command24"})
        EXPECT_TRUE(rig.on(name)) << name << " once stopped";

    // Moved for the next take; the take itself plays back as it was sung.
    rig.zero().click();
    moveSpeed(50);
    EXPECT_EQ(performance->soundKey(), 0);
    rig.transport().PlayTake();
    EXPECT_EQ(performance->soundKey(), 2);
    EXPECT_DOUBLE_EQ(performance->soundRate(), 1.1);
    EXPECT_EQ(rig.text().text(), QStringLiteral("+2"));
    EXPECT_EQ(rig.control<QScrollBar>("ScrlSpeed")->value(), 110);
    EXPECT_EQ(speed.level(), 60);
    EXPECT_EQ(rig.control<QLineEdit>("Text6")->text(), QStringLiteral("1"));
    rig.transport().StopPlayback();
}
