// Reading a karaoke file's lyrics: word times, lines, titles, texts, and the odd bytes real files
// hold. Fixtures are built here byte by byte.
#include "karaoke/Karaoke.h"
#include "support/SmfBuilder.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

const std::vector<std::uint8_t> kFourFour{4, 2, 24, 8};

// A conductor track (time signature, tempo) and the lyric track, format 1.
QString writeSong(QTemporaryDir& dir, const TrackBuilder& lyrics, int division = 480,
                  std::uint32_t tempo = 500000, bool timeSignature = true, bool tempoEvent = true,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& moreTempos = {})
{
    TrackBuilder conductor;
    if (timeSignature)
        conductor.meta(0, 0x58, kFourFour);
    if (tempoEvent)
        conductor.tempo(0, tempo);
    for (const auto& [delta, t] : moreTempos)
        conductor.tempo(delta, t);
    conductor.endOfTrack();
    const QString path = dir.filePath(QStringLiteral("song.kar"));
    writeBytes(path, smf(1, division, {conductor, lyrics}));
    return path;
}

struct Expected {
    double time;
    const char* text;
    int line, wordStart;
};

void expectWords(const Karaoke& k, const std::vector<Expected>& expected)
{
    const auto& words = k.LyricWords();
    ASSERT_EQ(words.size(), expected.size() + 1);
    EXPECT_EQ(words[0].Text, QString());
    EXPECT_EQ(words[0].Time, 0.0);
    double previous = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const LyricWord& w = words[i + 1];
        EXPECT_NEAR(w.Time, expected[i].time, 1e-9);
        EXPECT_NEAR(w.Duration, w.Time - previous, 1e-9);
        previous = w.Time;
        EXPECT_EQ(w.Text, QString::fromUtf8(expected[i].text));
        EXPECT_EQ(w.Length, w.Text.size());
        EXPECT_EQ(w.Line, expected[i].line);
        EXPECT_EQ(w.WordStart, expected[i].wordStart);
    }
}

}  // namespace

TEST(KaraokeReader, TwinkleWordsLinesAndTimes)
{
    QTemporaryDir dir;
    TrackBuilder words;
    words.text(0, 0x03, "Words")
        .text(0, 0x01, "\\Twin")
        .text(240, 0x01, "kle ")
        .text(240, 0x01, "twin")
        .text(240, 0x01, "kle")
        .text(480, 0x01, "/Lit")
        .text(240, 0x01, "tle ")
        .endOfTrack(480);
    Karaoke k;
    k.ReadSong(writeSong(dir, words));
    ASSERT_TRUE(k.IsLyric());
    EXPECT_EQ(k.QuarterNote(), QStringLiteral("4/4"));
    EXPECT_DOUBLE_EQ(k.MsPerTick(), 500000.0 / 480 / 1000);
    expectWords(k, {{0, "", 0, 0},
                    {250, "Twin", 1, 0},
                    {500, "kle ", 1, 4},
                    {750, "twin", 1, 8},
                    {1250, "kle", 1, 12},
                    {1500, "Lit", 2, 0},
                    {2000, "tle ", 2, 3}});
    EXPECT_EQ(k.LyricLines(), (QStringList{QString(), QStringLiteral("Twinkle twinkle"),
                                           QStringLiteral("Little ")}));
    EXPECT_EQ(k.TextLyric(), QStringLiteral("\r\nTwinkle twinkle\r\nLittle "));
    // Reading it again rebuilds the same lines and text.
    EXPECT_EQ(k.TextLyric(), QStringLiteral("\r\nTwinkle twinkle\r\nLittle "));
    EXPECT_EQ(k.LyricLines().size(), 3);
    ASSERT_TRUE(k.Titles().has_value());
    EXPECT_TRUE(k.Titles()->isEmpty());
}

TEST(KaraokeReader, TimeSignatureAndTickLength)
{
    const struct {
        std::uint8_t numerator, exponent;
        const char* quarterNote;
    } cases[] = {{4, 2, "4/4"}, {6, 3, "6/8"}, {3, 0, "3/0"}, {5, 10, "5/1024"}, {2, 11, "2/11"}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        TrackBuilder conductor;
        conductor.meta(0, 0x58, {c.numerator, c.exponent, 24, 8}).tempo(0, 500000).endOfTrack();
        TrackBuilder words;
        words.text(0, 0x01, "@TSong").endOfTrack(10);
        const QString path = dir.filePath(QStringLiteral("s.kar"));
        writeBytes(path, smf(1, 96, {conductor, words}));
        Karaoke k;
        k.ReadSong(path);
        EXPECT_EQ(k.QuarterNote(), QString::fromLatin1(c.quarterNote));
        EXPECT_DOUBLE_EQ(k.MsPerTick(), 5.2083333333333333);
    }
}

TEST(KaraokeReader, DeltaTimesOfEveryWidthBeforeTheNextMarker)
{
    // One tick a millisecond: division 500 at 500000 µs a quarter.
    QTemporaryDir dir;
    TrackBuilder words;
    words.text(0, 0x03, "Words")
        .text(0, 0x01, "a")
        .text(127, 0x01, "b")      // one byte, the largest
        .text(200, 0x01, "c")      // two bytes
        .text(20000, 0x01, "d")    // three bytes
        .text(3000000, 0x01, "e")  // four bytes
        .endOfTrack(5);
    Karaoke k;
    k.ReadSong(writeSong(dir, words, 500));
    expectWords(k, {{0, "", 0, 0},
                    {127, "a", 0, 5},
                    {327, "b", 0, 6},
                    {20327, "c", 0, 7},
                    {3020327, "d", 0, 8},
                    {3020332, "e", 0, 9}});
}

// Many real karaoke files keep the melody's notes and controllers in the words track: every
// event's delta counts towards the words after it, whatever kind the events are.
TEST(KaraokeReader, NotesAndControllersBetweenTheWordsKeepTheirTime)
{
    QTemporaryDir dir;
    TrackBuilder words;
    words.text(0, 0x03, "Words")
        .event(100, {0x90, 60, 100})  // a note between the name and the first word
        .text(0, 0x01, "la ")         // at 100
        .event(200, {0xB0, 7, 90})    // a controller, with running status next
        .event(50, {7, 80})
        .event(250, {0x80, 60, 0})
        .text(0, 0x01, "li ")         // at 600
        .event(20000, {0xE0, 0, 64})  // a bend with a three-byte delta
        .text(1, 0x01, "lo")          // at 20601
        .event(99, {0x90, 62, 0})
        .endOfTrack(300);  // at 21000
    Karaoke k;
    k.ReadSong(writeSong(dir, words, 500));
    expectWords(k,
                {{100, "", 0, 0}, {600, "la ", 0, 5}, {20601, "li ", 0, 8}, {21000, "lo", 0, 11}});
    EXPECT_EQ(k.LyricLines(), (QStringList{QStringLiteral("la li lo")}));
}

// A delta written 81 FF 00 is 32640 ticks; its FF is no marker of an event.
TEST(KaraokeReader, ADeltaWithAnFFByteIsReadAsTheNumberItIs)
{
    QTemporaryDir dir;
    TrackBuilder words;
    words.text(0, 0x03, "Words").text(0, 0x01, "a").text(32640, 0x01, "b").endOfTrack(10);
    const QString path = writeSong(dir, words, 500);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.readAll().contains(QByteArray("\x81\xFF\x00", 3)));
    Karaoke k;
    k.ReadSong(path);
    expectWords(k, {{0, "", 0, 0}, {32640, "a", 0, 5}, {32650, "b", 0, 6}});
}

TEST(KaraokeReader, TitlesMarksAtLinesAndBlankSyllables)
{
    QTemporaryDir dir;
    TrackBuilder words;
    words.text(0, 0x01, "@KMIDI KARAOKE FILE")
        .text(0, 0x01, "@TTWINKLE twinkle")
        .text(0, 0x01, "@Ttraditional   TUNE")
        .text(0, 0x01, "\\Up ")
        .text(10, 0x01, "   ")  // a blank syllable
        .text(10, 0x01, "a")
        .text(10, 0x01, "/bove")
        .endOfTrack(10);
    Karaoke k;
    k.ReadSong(writeSong(dir, words, 500));
    ASSERT_TRUE(k.IsLyric());
    ASSERT_TRUE(k.Titles().has_value());
    EXPECT_EQ(*k.Titles(), (QStringList{QStringLiteral("Twinkle Twinkle"),
                                        QStringLiteral("Traditional   Tune")}));
    expectWords(k, {{0, "", 0, 0},
                    {0, "", 0, 19},
                    {0, "", 0, 36},
                    {10, "Up ", 1, 0},
                    {20, "   ", 1, 3},
                    {30, "a", 1, 6},
                    {40, "bove", 2, 0}});
    // Each "@" line is one blank in the whole text; the blank syllable stays out of its line.
    EXPECT_EQ(k.TextLyric(), QStringLiteral("   \r\nUp    a\r\nbove"));
    EXPECT_EQ(k.LyricLines(),
              (QStringList{QString(), QStringLiteral("Up a"), QStringLiteral("bove")}));
}

// An FF byte inside a text is text, not another event; NUL padding and control bytes in a text
// are not shown, in the words or in the lines.
TEST(KaraokeReader, BytesInsideATextStayInsideItAndControlBytesAreNotShown)
{
    QTemporaryDir dir;
    TrackBuilder words;
    words.text(0, 0x03, "Words")
        .meta(0, 0x01, {'x', 0xFF, 0x06, 0x00})
        .meta(100, 0x01, {'/', 'z', 'o', 0x00, 0x00, 0x00})
        .meta(100, 0x01, {0x01, 'o', 0x1F, 'm', 0x7F})
        .endOfTrack(0);
    Karaoke k;
    k.ReadSong(writeSong(dir, words, 500));
    expectWords(k, {{0, "", 0, 0}, {100, "x\u00FF", 0, 5}, {200, "zo", 1, 0}, {200, "om", 1, 2}});
    EXPECT_EQ(k.LyricLines(), (QStringList{QStringLiteral("x\u00FF"), QStringLiteral("zoom")}));
    EXPECT_EQ(k.TextLyric(), QStringLiteral("x\u00FF\r\nzoom"));
}

TEST(KaraokeReader, WordTimesFollowTheSongsTempoChanges)
{
    QTemporaryDir dir;
    TrackBuilder words;
    // The lyric track's first event comes 480 ticks in; then words every 480 ticks.
    words.text(480, 0x03, "Words")
        .text(0, 0x01, "one")
        .text(480, 0x01, "two")
        .text(480, 0x01, "three")
        .endOfTrack(480);
    Karaoke k;
    // 120 BPM, then 60 BPM from tick 960.
    k.ReadSong(writeSong(dir, words, 480, 500000, true, true, {{960, 1000000}}));
    EXPECT_DOUBLE_EQ(k.MsPerTick(), 500000.0 / 480 / 1000);  // from the first tempo, as before
    expectWords(
        k, {{500, "", 0, 0}, {1000, "one", 0, 5}, {2000, "two", 0, 8}, {3000, "three", 0, 11}});
}

TEST(KaraokeReader, MissingTimeSignatureOrTempoNoLongerHidesTheLyrics)
{
    QTemporaryDir dir;
    TrackBuilder words;
    words.text(0, 0x03, "Words").text(0, 0x01, "hi").text(96, 0x01, "there").endOfTrack(96);
    Karaoke noSignature;
    noSignature.ReadSong(writeSong(dir, words, 96, 500000, false, true));
    EXPECT_TRUE(noSignature.IsLyric());
    EXPECT_EQ(noSignature.QuarterNote(), QStringLiteral("4/4"));
    EXPECT_EQ(noSignature.LyricWords().size(), 4u);

    Karaoke noTempo;
    noTempo.ReadSong(writeSong(dir, words, 96, 500000, true, false));
    EXPECT_TRUE(noTempo.IsLyric());
    EXPECT_DOUBLE_EQ(noTempo.MsPerTick(), 500000.0 / 96 / 1000);
    ASSERT_EQ(noTempo.LyricWords().size(), 4u);
    EXPECT_DOUBLE_EQ(noTempo.LyricWords()[2].Time, 500.0);
}

TEST(KaraokeReader, SongsWithoutLyricsAndUnreadableFiles)
{
    QTemporaryDir dir;
    // Lyric events (type 5) are not karaoke lyrics; nor is a track named otherwise.
    TrackBuilder lyrics;
    lyrics.text(0, 0x03, "Piano").text(0, 0x05, "Ah").endOfTrack(10);
    Karaoke k;
    k.ReadSong(writeSong(dir, lyrics));
    EXPECT_FALSE(k.IsLyric());
    EXPECT_FALSE(k.Titles().has_value());
    EXPECT_EQ(k.LyricWords().size(), 1u);
    EXPECT_EQ(k.LyricLines(), QStringList{QString()});

    Karaoke missing;
    missing.ReadSong(dir.filePath(QStringLiteral("nowhere.kar")));
    EXPECT_FALSE(missing.IsLyric());
    EXPECT_EQ(missing.QuarterNote(), QString());
    EXPECT_EQ(missing.MsPerTick(), 0.0);
    EXPECT_EQ(missing.TextLyric(), QString());
}

TEST(KaraokeReader, ALyricTrackLongerThan32760BytesIsReadToItsEnd)
{
    QTemporaryDir dir;
    TrackBuilder words;
    words.text(0, 0x03, "Words");
    const int count = 6000;  // 7 bytes each: 42 000 bytes
    for (int i = 0; i < count; ++i)
        words.text(i == 0 ? 0 : 1, 0x01, i % 10 == 0 ? "/la " : "la ");
    words.endOfTrack(1);
    Karaoke k;
    k.ReadSong(writeSong(dir, words, 500));
    ASSERT_EQ(k.LyricWords().size(), static_cast<std::size_t>(count + 2));
    EXPECT_DOUBLE_EQ(k.LyricWords().back().Time, count);
    EXPECT_EQ(k.LyricWords().back().Line, count / 10);
    EXPECT_EQ(k.LyricLines().size(), count / 10 + 1);
}

TEST(KaraokeReader, TextsAreUtf8WhenAllAreOtherwiseWindows1252)
{
    const struct {
        const char* bytes;
        const char* expected;
    } cases[] = {
        {"caf\xC3\xA9 ", "café "},                   // valid UTF-8
        {"caf\xE9 ", "café "},                       // Latin letters of Windows-1252
        {"\x93quoted\x94 ", "\u201Cquoted\u201D "},  // its own punctuation
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        TrackBuilder words;
        words.text(0, 0x03, "Words").text(0, 0x01, c.bytes).text(10, 0x01, "/ok").endOfTrack(10);
        Karaoke k;
        k.ReadSong(writeSong(dir, words, 500));
        ASSERT_GE(k.LyricWords().size(), 3u);
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(k.LyricWords()[2].Text, expected);
        EXPECT_EQ(k.LyricWords()[2].Length, expected.size());
        // Word starts count characters: the line mark resets it, the name counted its bytes.
        EXPECT_EQ(k.LyricWords()[2].WordStart, 5);
        EXPECT_EQ(k.LyricLines()[0], expected);
    }
}

TEST(KaraokeReader, RealKaraokeFilesReadWithoutACrash)
{
    REQUIRE_TESTDATA();
    const QDir kar(testDataPath(QStringLiteral("kar")));
    int lyricSongs = 0;
    const QStringList songs =
        kar.entryList({QStringLiteral("*.kar"), QStringLiteral("*.mid")}, QDir::Files);
    ASSERT_FALSE(songs.isEmpty());
    for (const QString& name : songs) {
        SCOPED_TRACE(name.toStdString());
        Karaoke k;
        k.ReadSong(kar.filePath(name));
        lyricSongs += k.IsLyric();
        for (std::size_t i = 1; i < k.LyricWords().size(); ++i)
            EXPECT_GE(k.LyricWords()[i].Time, 0.0);
        k.TextLyric();
    }
    EXPECT_EQ(lyricSongs, songs.size());  // every one of them is a karaoke song

    // The UTF-8 original and its Latin-1 copy read as the same words.
    Karaoke utf8, latin1;
    utf8.ReadSong(kar.filePath(QStringLiteral("dmidiplayer__Negra_Sombra.kar")));
    latin1.ReadSong(kar.filePath(QStringLiteral("Negra_Sombra__latin1.kar")));
    EXPECT_EQ(utf8.LyricLines(), latin1.LyricLines());
    EXPECT_TRUE(utf8.LyricLines().contains(QStringLiteral("ó pé dos meus cabezales")));
}
