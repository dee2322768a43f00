// The song player through the main window on the offline engine: its status texts, the box for a
// song that cannot be played, the end of a song reaching the loop box through the window's event
// callback, and a hundred songs loaded in a row leaving nothing behind.
#include "music/SongPlayer.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/midi/Performance.h"
#include "platform/ScriptedDialogs.h"
#include "support/OfflineEngine.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/WindowRig.h"
#include "widgets/StatusLine.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

struct Rig : WindowRig {
    // These initialisers run after the WindowRig base is built, so the window is there to be
    // asked. chkLoop is dereferenced at once and must exist.
    SongPlayer& player = window.songPlayer();
    QCheckBox& chkLoop = *window.findChild<QCheckBox*>(QStringLiteral("chkLoop"));
    QStringList statuses;

    Rig()
    {
        // textChanged is sent only when the text really changes, so a repeated text leaves one
        // entry. The connection is made after the window has started, which keeps the start-up
        // texts out of the list.
        QObject::connect(&window.status(), &QLineEdit::textChanged,
                         [this](const QString& text) { statuses << text; });
    }
    bool load(const char* name)
    {
        window.transport().songPath = path(name);
        // The status is emptied before the list: clearing it can itself add an entry, and from an
        // empty line the first text is sure to count as a change.
        window.status().clear();
        statuses.clear();
        return player.CreateMusicPlayer();
    }
    // Renders, letting the window's event callback run as the UI timer would.
    void render(double ms)
    {
        // The offline engine moves on only when asked to render; the end of a song reaches the
        // window's callback when the events are drained after it.
        offline.renderMs(ms);
        offline.engine->drainEvents();
    }
};

bool writeTone(const QString& path, double seconds, int rate = 44100)
{
    return writeMono(path, sine(440.0, 0.3, seconds, rate), rate);
}

}  // namespace

TEST(SongPlayer, AtStartUpItIsReadyWithNoSongAndTheWindowAsksForOne)
{
    Rig r;
    EXPECT_EQ(r.window.status().text(), QStringLiteral("Load a song to start."));
    EXPECT_TRUE(r.dialogs.shown().empty());
    ASSERT_NE(r.player.performance(), nullptr);
    EXPECT_NE(r.player.musicEventId(), 0);
    // What start-up ran: no song, "Ready!", False.
    r.window.transport().songPath.clear();
    r.window.status().clear();
    r.statuses.clear();
    // No path is no error: the player reports Ready!, returns false and shows no box.
    EXPECT_FALSE(r.player.CreateMusicPlayer());
    EXPECT_EQ(r.statuses, QStringList{QStringLiteral("Ready!")});
    EXPECT_TRUE(r.dialogs.shown().empty());
}

TEST(SongPlayer, LoadsSongsAndTellsWhyASongCannotBePlayed)
{
    Rig r;
    ASSERT_TRUE(writeTone(r.path("song.wav"), 0.5));
    ASSERT_TRUE(writeBytes(r.path("song.mid"), song({{0, 60, 0, 100}}, 200)));
    ASSERT_TRUE(writeBytes(r.path("song.rmi"), rmid(song({{0, 60, 0, 100}}, 200))));
    // Its name ends in .wav but it holds plain text, so it is refused for its content and not for
    // its name.
    ASSERT_TRUE(writeBytes(r.path("notes.txt.wav"), {'n', 'o', 't', 'e', 's'}));
    struct Case {
        const char* name;
        bool loads;
        const char* why;
    };
    for (const Case t :
         {Case{"song.wav", true, ""}, Case{"song.mid", true, ""}, Case{"song.rmi", true, ""},
          Case{"notes.txt.wav", false, "it is not a sound or MIDI file"},
          Case{"gone.wav", false, "it does not exist"}}) {
        SCOPED_TRACE(t.name);
        r.dialogs.clear();
        EXPECT_EQ(r.load(t.name), t.loads);
        if (t.loads) {
            EXPECT_EQ(r.statuses,
                      (QStringList{QStringLiteral("Ready!"), QStringLiteral("Song loaded...")}));
            EXPECT_TRUE(r.dialogs.shown().empty());
            EXPECT_NE(r.player.segment(), nullptr);
        } else {
            // A refused song gets as far as Ready! and not to Song loaded..., and the reason goes
            // to one box.
            EXPECT_EQ(r.statuses, QStringList{QStringLiteral("Ready!")});
            const auto shown = r.dialogs.messages();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].title, QStringLiteral("Tunelarke"));
            EXPECT_EQ(shown[0].icon, MsgIcon::Critical);
            EXPECT_TRUE(shown[0].text.contains(QString::fromLatin1(t.name)));
            EXPECT_TRUE(shown[0].text.contains(QString::fromLatin1(t.why)))
                << shown[0].text.toStdString();
        }
    }
}

TEST(SongPlayer, TheEndOfASongEnablesTheLoopBoxButAStopDoesNot)
{
    Rig r;
    ASSERT_TRUE(writeTone(r.path("short.wav"), 0.2));
    ASSERT_TRUE(writeBytes(r.path("short.mid"), song({{0, 60, 0, 100}}, 150)));
    for (const char* name : {"short.wav", "short.mid"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(r.load(name));
        // The box is switched off by hand so that only the end of the song can switch it on again.
        // The 600 ms rendered below go well beyond both songs.
        r.chkLoop.setEnabled(false);
        r.window.findChild<QPushButton*>(QStringLiteral("Command17"))->click();
        EXPECT_EQ(r.window.status().text(), QStringLiteral("Play button clicked"));
        r.render(600);
        EXPECT_TRUE(r.chkLoop.isEnabled());
    }
    ASSERT_TRUE(r.load("short.wav"));
    r.chkLoop.setEnabled(false);
    r.player.PlayMusicSegment();
    // Stops 50 ms into a 200 ms song; the 600 ms after it go past the point where the end would
    // have come.
    r.render(50);
    r.window.findChild<QPushButton*>(QStringLiteral("Command18"))->click();
    r.render(600);
    EXPECT_FALSE(r.chkLoop.isEnabled()) << "a stop is no end";
    r.player.StopMusicSegment();  // nothing plays: nothing happens
}

TEST(SongPlayer, AHundredSongsInARowLeaveOneSongPlayingAndNothingBehind)
{
    Rig r;
    ASSERT_TRUE(writeTone(r.path("a.wav"), 0.3));
    ASSERT_TRUE(writeBytes(r.path("b.mid"), song({{0, 60, 0, 250}}, 300)));
    const int sources = r.offline.engine->sourceCount();
    // The count already includes the player's own event, made with the window; that is why closing
    // the player at the end leaves one fewer than this.
    const int events = r.offline.engine->eventCount();
    for (int i = 0; i < 100; ++i) {
        // WAV and MIDI take turns, so each load replaces a song of the other kind. The last, i =
        // 99, is b.mid, whose end the 800 ms below wait for.
        ASSERT_TRUE(r.load(i % 2 ? "b.mid" : "a.wav"));
        r.player.PlayMusicSegment();
        r.render(5);
        EXPECT_LE(r.offline.engine->sourceCount(), sources + 1) << "one song at a time";
    }
    EXPECT_EQ(r.offline.engine->eventCount(), events);
    r.chkLoop.setEnabled(false);
    r.render(800);
    EXPECT_TRUE(r.chkLoop.isEnabled()) << "the last one still notifies";
    r.player.CloseMusicPlayer();
    EXPECT_EQ(r.offline.engine->sourceCount(), sources);
    EXPECT_EQ(r.offline.engine->eventCount(), events - 1);
}
