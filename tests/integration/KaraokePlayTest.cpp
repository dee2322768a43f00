// The karaoke play loop on the private test sound server: the order of its events, the words it
// raises, and how it ends.
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/midi/Sequencer.h"
#include "karaoke/Karaoke.h"
#include "platform/ScriptedDialogs.h"
#include "support/SharedSoundFont.h"
#include "support/SmfBuilder.h"
#include "support/TestPulse.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// A lyric track of (delta after the previous event, text) pairs at one tick a millisecond, with a
// held note under it so that the song is heard, `lengthMs` long.
QString writeLyricSong(QTemporaryDir& dir,
                       const std::vector<std::pair<std::uint32_t, const char*>>& texts,
                       std::uint32_t lengthMs)
{
    TrackBuilder conductor;
    conductor.meta(0, 0x58, {4, 2, 24, 8}).tempo(0, 500000).endOfTrack(lengthMs);
    TrackBuilder words;
    words.text(0, 0x03, "Words");
    std::uint32_t now = 0;
    for (const auto& [delta, text] : texts) {
        words.text(delta, 0x01, text);
        now += delta;
    }
    words.endOfTrack(lengthMs > now ? lengthMs - now : 0);
    TrackBuilder note;
    note.event(0, {0x90, 64, 90}).event(lengthMs, {0x80, 64, 0}).endOfTrack();
    const QString path = dir.filePath(QStringLiteral("lyrics.kar"));
    writeBytes(path, smf(1, 500, {conductor, words, note}));
    return path;
}

struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<Sequencer> sequencer;
    ScriptedDialogs dialogs;
    std::unique_ptr<Karaoke> song;
    std::vector<std::string> events;  // "S525", "T120", "P<word>|<prev>|<current>|<next>"

    bool start()
    {
        SoundError error;
        engine = createPulseEngine(&error);
        if (!engine)
            return false;
        sequencer = std::make_unique<Sequencer>(*engine, sharedSoundFont());
        song = std::make_unique<Karaoke>(*sequencer, dialogs);
        QObject::connect(song.get(), &Karaoke::StatusChange,
                         [this](int s) { events.push_back("S" + std::to_string(s)); });
        QObject::connect(song.get(), &Karaoke::TimePosition,
                         [this](int t) { events.push_back("T" + std::to_string(t)); });
        QObject::connect(
            song.get(), &Karaoke::Playing,
            [this](const QString& word, int, int, const QString& current, const QString& previous,
                   const QString& next) {
                events.push_back(
                    ("P" + word + "|" + previous + "|" + current + "|" + next).toStdString());
            });
        return true;
    }
    std::vector<std::string> words() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e[0] == 'P')
                out.push_back(e.substr(1, e.find('|') - 1));
        return out;
    }
};

const std::vector<std::pair<std::uint32_t, const char*>> kThreeLines{
    {0, "Here "},   {150, "we "},  {150, "/go "}, {150, "a"},
    {150, "gain "}, {150, "\\to"}, {150, "day"}};

}  // namespace

TEST(KaraokePlay, ASongWithoutLyricsStartsAndReturnsAtOnce)
{
    REQUIRE_TEST_PULSE();
    Rig r;
    ASSERT_TRUE(r.start());
    TrackBuilder t;
    t.meta(0, 0x58, {4, 2, 24, 8})
        .tempo(0, 500000)
        .event(0, {0x90, 60, 100})
        .event(1000, {0x80, 60, 0})
        .endOfTrack();
    const QString path = r.dir.filePath(QStringLiteral("plain.mid"));
    writeBytes(path, smf(0, 500, {t}));
    ASSERT_TRUE(r.song->OpenDevice(path));
    r.events.clear();
    r.song->Play();
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(r.song->IsPlaying());
    std::uint32_t mode = 0;
    r.sequencer->mode(1, mode);
    EXPECT_EQ(mode, 526u);  // the music goes on by itself
}

TEST(KaraokePlay, ALyricSongRaisesItsWordsPassByPassToTheEnd)
{
    REQUIRE_TEST_PULSE();
    Rig r;
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.song->OpenDevice(writeLyricSong(r.dir, kThreeLines, 1300)));
    EXPECT_EQ(r.events, (std::vector<std::string>{"S525", "S530"}));
    r.events.clear();
    r.song->Play();
    EXPECT_FALSE(r.song->IsPlaying());

    // Entry 1 (the track name) never becomes current: the first word raised is entry 2.
    EXPECT_EQ(r.words(),
              (std::vector<std::string>{"Here ", "we ", "go ", "a", "gain ", "to", "day"}));
    // Each pass: at most one word, then one time position, then one status.
    std::size_t i = 0;
    int passes = 0;
    while (i < r.events.size()) {
        if (r.events[i][0] == 'P')
            ++i;
        ASSERT_LT(i + 1, r.events.size());
        EXPECT_EQ(r.events[i][0], 'T') << i;
        EXPECT_EQ(r.events[i + 1][0], 'S') << i;
        const bool last = i + 2 == r.events.size();
        EXPECT_EQ(r.events[i + 1], last ? "S525" : "S526") << i;
        i += 2;
        ++passes;
    }
    EXPECT_GT(passes, 20);
    // The first word is on line 0: no line before it; the last is on the last line: none after.
    const std::string first =
        *std::find_if(r.events.begin(), r.events.end(), [](const auto& e) { return e[0] == 'P'; });
    EXPECT_EQ(first, "PHere ||Here we |go again ");
    const std::string last = *std::find_if(r.events.rbegin(), r.events.rend(),
                                           [](const auto& e) { return e[0] == 'P'; });
    EXPECT_EQ(last, "Pday|go again |today|");
}

TEST(KaraokePlay, StopPlayFromAHandlerEndsTheLoopAfterItsPass)
{
    REQUIRE_TEST_PULSE();
    Rig r;
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.song->OpenDevice(writeLyricSong(r.dir, kThreeLines, 3000)));
    std::size_t stoppedAt = 0;
    QObject::connect(r.song.get(), &Karaoke::TimePosition, [&](int t) {
        if (t > 400 && stoppedAt == 0) {
            r.song->StopPlay();
            stoppedAt = r.events.size();
        }
    });
    r.events.clear();
    r.song->Play();
    ASSERT_GT(stoppedAt, 0u);
    // StopPlay's own status, then the rest of the pass in progress: its mode, and nothing more.
    ASSERT_EQ(r.events.size(), stoppedAt + 1);
    EXPECT_EQ(r.events[stoppedAt - 1], "S525");
    EXPECT_EQ(r.events[stoppedAt], "S525");
    EXPECT_LT(r.song->CurrentPosition(), 1000);

    // After SeekIni the words start again from the first.
    r.song->SeekIni();
    EXPECT_EQ(r.song->WordIndex(), 0);
    r.events.clear();
    QObject::connect(r.song.get(), &Karaoke::Playing, [&] { r.song->StopPlay(); });
    r.song->Play();
    EXPECT_EQ(r.words(), std::vector<std::string>{"Here "});
}

TEST(KaraokePlay, SetPositionMakesTheFirstWordDueAfterItNext)
{
    REQUIRE_TEST_PULSE();
    Rig r;
    ASSERT_TRUE(r.start());
    // Entries 5, 6, 7 fall due at 9 800, 9 950 and 10 100 ms.
    ASSERT_TRUE(r.song->OpenDevice(writeLyricSong(r.dir,
                                                  {{0, "a"},
                                                   {3000, "b"},
                                                   {3000, "c"},
                                                   {3000, "d"},
                                                   {800, "e"},
                                                   {150, "f"},
                                                   {150, "g"},
                                                   {400, "h"}},
                                                  11000)));
    ASSERT_NEAR(r.song->LyricWords()[5].Time, 9800.0, 1e-6);
    ASSERT_NEAR(r.song->LyricWords()[6].Time, 9950.0, 1e-6);
    ASSERT_NEAR(r.song->LyricWords()[7].Time, 10100.0, 1e-6);
    QObject::connect(r.song.get(), &Karaoke::Playing, [&] { r.song->StopPlay(); });
    r.events.clear();
    r.song->SetPosition(10000);
    EXPECT_EQ(r.song->WordIndex(), 7);
    EXPECT_EQ(r.song->LyricWords()[7].Text, QStringLiteral("f"));
    EXPECT_EQ(r.words(), std::vector<std::string>{"f"});  // entry 7 is the next word raised
}

TEST(KaraokePlay, QuittingTheApplicationEndsPlay)
{
    REQUIRE_TEST_PULSE();
    Rig r;
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.song->OpenDevice(writeLyricSong(r.dir, kThreeLines, 20000)));
    bool returned = false;
    QTimer::singleShot(0, [&] {
        r.song->Play();
        returned = true;
    });
    QTimer::singleShot(500, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(r.song->IsPlaying());  // the music was not stopped; the program is ending
    EXPECT_LT(r.song->CurrentPosition(), 5000);
}
