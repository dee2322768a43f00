// The song model through the main window: the song made for each kind of file, what it offers
// and the player it plays on, and the loaded song following the transport's song path.
#include "engine/midi/Performance.h"
#include "engine/modDirectShow.h"
#include "music/SongPlayer.h"
#include "song/SongFactory.h"
#include "support/SmfBuilder.h"
#include "support/WindowRig.h"

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

enum class Player { None, Karaoke, Performance, Mp3 };

// Gives the address a song's music() should equal, as the common base type of the three players.
// None gives null: such a song has no player.
ClockedMusic* playerIn(frmsing& window, Player player)
{
    switch (player) {
    case Player::Karaoke:
        return &window.Cl();
    case Player::Performance:
        return window.songPlayer().performance();
    case Player::Mp3:
        return &window.mp3();
    case Player::None:
        break;
    }
    return nullptr;
}

}  // namespace

TEST(Song, EachKindOfFileGetsItsPlayerAndOffersWhatItsKindHas)
{
    WindowRig rig;
    // The performance is made by the first song loaded on it.
    rig.window.transport().songPath = rig.path("first.mid");
    ASSERT_TRUE(writeBytes(rig.window.transport().songPath, song({{0, 60, 0, 100}}, 200)));
    ASSERT_TRUE(rig.window.songPlayer().CreateMusicPlayer());
    ASSERT_NE(rig.window.songPlayer().performance(), nullptr);
    // Apart from first.mid no file is written, so the kind comes from the path alone. Letter case
    // does not matter (SONG.KAR, song.Mp3), and the last extension decides: song.mid.txt is no
    // song. Among these rows just song.mid offers the channel strip, and just song.wav drops the
    // delay after a stop.
    const struct {
        const char* name;
        Player player;
        bool words;
        bool strip;
        bool keepsDelay;
    } cases[] = {
        {"song.kar", Player::Karaoke, true, false, true},
        {"SONG.KAR", Player::Karaoke, true, false, true},
        {"song.mid", Player::Performance, false, true, true},
        {"song.rmi", Player::Performance, false, false, true},
        {"song.wav", Player::Performance, false, false, false},
        {"song.Mp3", Player::Mp3, false, false, true},
        {"song.mid.txt", Player::None, false, false, true},
        {"", Player::None, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty name means no song at all, so it must not be joined to the rig's folder.
        rig.window.transport().songPath = *c.name ? rig.path(c.name) : QString();
        const std::shared_ptr<Song> song = rig.window.loadedSong().current();
        ASSERT_TRUE(song);
        EXPECT_EQ(song->path(), rig.window.transport().songPath);
        EXPECT_EQ(song->music(), playerIn(rig.window, c.player));
        EXPECT_EQ(song->offersWords(), c.words);
        EXPECT_EQ(song->offersChannelStrip(), c.strip);
        EXPECT_EQ(song->keepsDelayAfterStop(), c.keepsDelay);
    }
}

TEST(Song, TheLoadedSongIsMadeOncePerPathAndOutlivesItsReplacementWhileHeld)
{
    WindowRig rig;
    LoadedSong& loaded = rig.window.loadedSong();
    rig.window.transport().songPath = rig.path("first.kar");
    const std::shared_ptr<Song> first = loaded.current();
    EXPECT_EQ(loaded.current(), first) << "the same path keeps its song";

    // Changing the path is enough: the next current() sees it and makes a new song.
    rig.window.transport().songPath = rig.path("second.mp3");
    const std::shared_ptr<Song> second = loaded.current();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->music(), &rig.window.mp3());
    // A command that began with the first song still holds it whole.
    EXPECT_EQ(first->path(), rig.path("first.kar"));
    EXPECT_EQ(first->music(), &rig.window.Cl());
    // The count of 1 is this test's own pointer: LoadedSong let go of the first song when it made
    // the second, and holding the pointer is what keeps it alive.
    EXPECT_EQ(first.use_count(), 1);
}

TEST(Song, NoSongOpensAndPlaysNothing)
{
    WindowRig rig;
    rig.window.transport().songPath = rig.path("notes.txt");
    const std::shared_ptr<Song> song = rig.window.loadedSong().current();
    // With nothing to open, opening succeeds; it is not a failure the caller has to report.
    EXPECT_TRUE(song->open());
    int voices = 0;
    int ready = 0;
    // The first cue answers a fixed 0 and the other two count their calls, so a call from either
    // command below would show.
    const TakeCues cues{[] { return std::int64_t(0); }, [&] { ++voices; }, [&] { ++ready; }};
    song->recordOver(cues);
    song->playWithTake(cues);
    EXPECT_EQ(voices, 0) << "nothing starts the voice where no music plays";
    EXPECT_EQ(ready, 0) << "the transport's last steps are left to the transport";
}
