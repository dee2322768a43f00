#include "engine/midi/MidiFile.h"
#include "engine/FileAccess.h"
#include "engine/midi/MidiPlayer.h"
#include "engine/midi/TempoMap.h"
#include "support/SmfBuilder.h"
#include "support/TestData.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

std::vector<MidiEvent> channelEvents(const MidiFile& f)
{
    std::vector<MidiEvent> out;
    for (const MidiEvent& e : f.playOrder())
        if (e.isChannel())
            out.push_back(e);
    return out;
}

}  // namespace

TEST(MidiFile, ReadsTracksWithRunningStatusThatSurvivesMetaAndSysex)
{
    TrackBuilder t;
    t.event(0, {0x90, 60, 100})
        .event(10, {62, 90})                       // running status
        .text(0, 0x01, "words")                    // a meta event between
        .event(5, {64, 80})                        // still running on 0x90
        .event(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})  // sysex between
        .event(5, {60, 0})
        .event(0, {0xC1, 5})  // one data byte
        .event(0, {7})        // running status on a one-byte message
        .endOfTrack(20);
    const MidiFile f = MidiFile::parse(smf(0, 96, {t}));
    ASSERT_TRUE(f.ok());
    const auto events = channelEvents(f);
    ASSERT_EQ(events.size(), 6u);
    const struct {
        std::int64_t tick;
        std::uint8_t status, data1, data2;
    } expected[] = {{0, 0x90, 60, 100}, {10, 0x90, 62, 90}, {15, 0x90, 64, 80},
                    {20, 0x90, 60, 0},  {20, 0xC1, 5, 0},   {20, 0xC1, 7, 0}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].tick, expected[i].tick);
        EXPECT_EQ(events[i].status, expected[i].status);
        EXPECT_EQ(events[i].data1, expected[i].data1);
        EXPECT_EQ(events[i].data2, expected[i].data2);
    }
    EXPECT_EQ(f.lastTick(), 40);
    const auto& all = f.tracks()[0];
    const auto text = std::find_if(all.begin(), all.end(),
                                   [](const MidiEvent& e) { return e.isMeta() && e.type == 1; });
    ASSERT_NE(text, all.end());
    const auto payload = f.payload(*text);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), "words");
}

TEST(MidiFile, IsLenientWithWhatPlayersMeetInTheWild)
{
    TrackBuilder notes;
    notes.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).endOfTrack();
    TrackBuilder second;
    second.event(0, {0x91, 40, 100}).endOfTrack(200);

    // An unknown chunk between the tracks is skipped.
    auto junk = smf(1, 96, {notes});
    const auto alien = chunk("Junk", {1, 2, 3, 4, 5});
    junk.insert(junk.end(), alien.begin(), alien.end());
    const auto track2 = chunk("MTrk", second.data());
    junk.insert(junk.end(), track2.begin(), track2.end());
    const MidiFile withJunk = MidiFile::parse(junk);
    ASSERT_TRUE(withJunk.ok());
    EXPECT_EQ(withJunk.tracks().size(), 2u);

    // A track length far past the end of the file: read to the end of the file.
    auto longTrack = smf(0, 96, {notes});
    longTrack[18] = 0x7F;  // the MTrk length's top byte
    const MidiFile truncated = MidiFile::parse(longTrack);
    ASSERT_TRUE(truncated.ok());
    EXPECT_EQ(channelEvents(truncated).size(), 2u);

    // Format 2 plays its sequences one after another.
    const MidiFile format2 = MidiFile::parse(smf(2, 96, {notes, second}));
    ASSERT_TRUE(format2.ok());
    const auto played = channelEvents(format2);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[2].tick, 96) << "the second sequence starts where the first ended";
    EXPECT_EQ(played[2].status, 0x91);
    EXPECT_EQ(format2.lastTick(), 96 + 200);

    // System bytes that have no place in a file are stepped over with their data.
    TrackBuilder illegal;
    illegal.event(0, {0xF2, 1, 2}).event(0, {0xF8}).event(0, {0x90, 60, 100}).endOfTrack();
    EXPECT_EQ(channelEvents(MidiFile::parse(smf(0, 96, {illegal}))).size(), 1u);

    // An RMI wrapper holds the same song.
    const MidiFile rmi = MidiFile::parse(rmid(smf(0, 96, {notes})));
    ASSERT_TRUE(rmi.ok());
    EXPECT_EQ(channelEvents(rmi).size(), 2u);
}

TEST(MidiFile, RefusesOnlyAFileWithoutHeaderOrTrack)
{
    TrackBuilder notes;
    notes.event(0, {0x90, 60, 100}).endOfTrack();
    const auto good = smf(0, 96, {notes});
    auto noTrack = good;
    noTrack[14] = 'm';  // "mTrk"
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"empty", {}, false},
        {"text", {'h', 'e', 'l', 'l', 'o'}, false},
        {"header only", chunk("MThd", {0, 0, 0, 1, 0, 96}), false},
        {"no MTrk", noTrack, false},
        {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 10), false},
        {"good", good, true},
        {"track cut in the middle", std::vector<std::uint8_t>(good.begin(), good.end() - 3), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MidiFile::parse(c.bytes).ok(), c.ok) << c.name;
    EXPECT_EQ(MidiFile::load(QStringLiteral("/no/such/song.mid")).status(),
              MidiFile::Status::NotFound);
}

TEST(TempoMap, ConvertsTicksAndMillisecondsBothWaysAcrossTempoChanges)
{
    // 480 ticks a quarter: 120 BPM until tick 960, then 60 BPM, then 240 BPM from tick 1920.
    TrackBuilder conductor;
    conductor.tempo(960, 1000000).tempo(960, 250000).endOfTrack(480);
    const MidiFile f = MidiFile::parse(smf(1, 480, {conductor}));
    ASSERT_TRUE(f.ok());
    const TempoMap map = f.tempoMap();
    EXPECT_EQ(map.firstTempo(), 1000000u);  // the first tempo event, even though it is not at 0
    const struct {
        double tick, ms;
    } points[] = {{0, 0}, {480, 500}, {960, 1000}, {1440, 2000}, {1920, 3000}, {2400, 3250}};
    for (const auto& p : points) {
        EXPECT_DOUBLE_EQ(map.msAt(p.tick), p.ms) << p.tick;
        EXPECT_DOUBLE_EQ(map.tickAt(p.ms), p.tick) << p.ms;
    }
    EXPECT_DOUBLE_EQ(map.msAt(f.lastTick()), 3250.0);

    // No tempo at all: 120 BPM throughout.
    EXPECT_DOUBLE_EQ(TempoMap(96, {}).msAt(96), 500.0);
    EXPECT_EQ(TempoMap(96, {}).firstTempo(), 500000u);
    // Two tempos at one tick: the later one holds.
    EXPECT_DOUBLE_EQ(TempoMap(100, {{0, 500000}, {0, 1000000}}).msAt(100), 1000.0);
    // SMPTE: 25 frames a second, 40 ticks a frame = one tick a millisecond, whatever the tempo.
    const TempoMap smpte((0x100 - 25) << 8 | 40, {{0, 250000}});
    EXPECT_TRUE(smpte.isSmpte());
    EXPECT_DOUBLE_EQ(smpte.msAt(1234), 1234.0);
    EXPECT_DOUBLE_EQ(smpte.tickAt(1234), 1234.0);
}

TEST(MidiSong, LengthOfTheRealSixTempoSongMatchesItsTempoMap)
{
    REQUIRE_TESTDATA();
    const MidiFile f =
        MidiFile::load(testDataPath(QStringLiteral("kar/dmidiplayer__Negra_Sombra.kar")));
    ASSERT_TRUE(f.ok());
    // Walk the song's ticks with the tempo in force, independently of TempoMap's segments.
    std::vector<std::pair<std::int64_t, std::uint32_t>> tempos;
    for (const MidiEvent& e : f.playOrder())
        if (e.isMeta() && e.type == 0x51) {
            const auto p = f.payload(e);
            tempos.emplace_back(e.tick, (p[0] << 16) | (p[1] << 8) | p[2]);
        }
    ASSERT_GE(tempos.size(), 6u);
    double ms = 0.0, tempo = 500000.0;
    std::int64_t tick = 0;
    for (const auto& [at, us] : tempos) {
        ms += (at - tick) * tempo / 1000.0 / f.division();
        tick = at;
        tempo = us;
    }
    ms += (f.lastTick() - tick) * tempo / 1000.0 / f.division();
    EXPECT_NEAR(MidiSong::fromFile(f)->lengthMs, ms, 1e-6);
    EXPECT_GT(ms, 60000.0);
}

// A file whose events reach further than any song (a garbage delta, a tempo of 16.7 s a quarter
// note with one huge delta) is refused as damaged, at once and without the memory its nominal
// length would take; a file larger than any song is refused before it is read; a pipe, a folder
// or a missing file is refused without anything waiting on it.
TEST(MidiFile, DamagedHugeAndNonRegularFilesAreRefusedWithTheirReason)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    };
    TrackBuilder garbage;  // the last event 5,500 hours in at 120 BPM
    garbage.event(0, {0x90, 60, 100}).event(0x0FFFFFFF, {0x80, 60, 0}).endOfTrack(0);
    for (int i = 0; i < 30; ++i)
        garbage.event(0x0FFFFFFF, {0xB0, 7, 100});
    TrackBuilder slow;  // 44 bytes: tempo 0xFFFFFF and one huge delta
    slow.tempo(0, 0xFFFFFF).event(0x0FFFFFFF, {0x90, 60, 100});
    const QString tooLong = write("garbage.mid", smf(0, 96, {garbage}));
    const QString tempo = write("slow.mid", smf(0, 96, {slow}));

    const QString huge = dir.filePath(QStringLiteral("huge.kar"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::vector<std::uint8_t> real = smf(0, 96, {slow});
        f.write(reinterpret_cast<const char*>(real.data()), qint64(real.size()));
        ASSERT_TRUE(f.resize(kMaxMidiFileBytes + 1));  // sparse: no disk taken
    }
    const QString fifo = dir.filePath(QStringLiteral("pipe.mid"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const struct {
        QString path;
        MidiFile::Status status;
        const char* says;
    } cases[] = {
        {tooLong, MidiFile::Status::Damaged, "it is damaged (its events reach"},
        {tempo, MidiFile::Status::Damaged, "it is damaged (its events reach"},
        {huge, MidiFile::Status::Damaged, "it is too large for a song"},
        {fifo, MidiFile::Status::ReadError, "it is a pipe, not a file"},
        {dir.path(), MidiFile::Status::ReadError, "it is a folder, not a file"},
        {dir.filePath(QStringLiteral("gone.mid")), MidiFile::Status::NotFound, "it does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const MidiFile f = MidiFile::load(c.path);
        EXPECT_EQ(f.status(), c.status);
        EXPECT_TRUE(f.error().startsWith(QString::fromLatin1(c.says))) << f.error().toStdString();
    }
    // Five hours and fifty minutes is still a song.
    TrackBuilder longest;
    longest.event(0, {0x90, 60, 100})
        .event(5 * 3600 * 1000 + 50 * 60 * 1000, {0x80, 60, 0})
        .endOfTrack(0);
    EXPECT_TRUE(MidiFile::parse(smf(0, kDivision, {longest})).ok());
}

// The seek snapshots grow with a song's events, never with its length alone: a few events hours
// apart make a few snapshots, and a seek anywhere still finds the state in force there.
TEST(MidiSong, SnapshotsGrowWithTheEventsNotTheLength)
{
    TrackBuilder sparse;
    sparse.event(0, {0xC0, 40});
    for (int hour = 0; hour < 5; ++hour)
        sparse.event(3600 * 1000, {0xB0, 7, std::uint8_t(20 + hour)});
    sparse.endOfTrack(1000);
    const MidiFile f = MidiFile::parse(smf(0, kDivision, {sparse}));
    ASSERT_TRUE(f.ok());
    const auto sparseSong = MidiSong::fromFile(f);
    const MidiSong* s0 = sparseSong.get();
    EXPECT_NEAR(s0->lengthMs, 5 * 3600 * 1000.0 + 1000.0, 1e-6);
    EXPECT_LE(s0->snapshots.size(), s0->events.size() + 1);
    ASSERT_FALSE(s0->snapshots.empty());
    EXPECT_EQ(s0->snapshots.front().ms, 0.0);
    for (std::size_t k = 1; k < s0->snapshots.size(); ++k) {
        const MidiSong::Snapshot& s = s0->snapshots[k];
        EXPECT_GT(s.ms, s0->snapshots[k - 1].ms);
        // Every event before the moment is in the state or after the last snapshot's start.
        for (std::uint32_t index : s.state)
            EXPECT_LT(s0->events[index].ms, s.ms);
        if (s.firstEvent < s0->events.size()) {
            EXPECT_GE(s0->events[s.firstEvent].ms, s.ms);
        }
    }
    // A dense song keeps its quarter-second snapshots.
    std::vector<Note> notes;
    for (std::uint32_t ms = 0; ms < 60000; ms += 100)
        notes.push_back({0, 60 + int(ms / 100) % 12, ms, 80});
    const auto dense = MidiSong::fromFile(MidiFile::parse(song(notes, 60000)));
    EXPECT_GE(dense->snapshots.size(), 200u);
}

// A song ends where its last sound ends: junk minutes after the last note (a broken running
// status reads data as controllers) plays no silence, while an end of track a few seconds after
// the last note keeps the notes' release.
TEST(MidiSong, TheLengthIsWhereTheLastSoundEnds)
{
    TrackBuilder junkAfter;
    junkAfter.event(0, {0x90, 60, 100})
        .event(2000, {0x80, 60, 0})
        .event(600000, {0xB0, 7, 100})
        .event(100, {0xB0, 10, 64})
        .endOfTrack(0);
    TrackBuilder wordAfter;  // a closing line of words after the music
    wordAfter.event(0, {0x90, 60, 100})
        .event(2000, {0x80, 60, 0})
        .text(20000, 0x05, "The end")
        .endOfTrack(40000);
    const auto junk = MidiSong::fromFile(MidiFile::parse(smf(0, kDivision, {junkAfter})));
    EXPECT_NEAR(junk->lengthMs, 2000.0 + MidiSong::kSoundTailMs, 1e-6);
    EXPECT_EQ(junk->events.size(), 2u) << "the junk after the end is not played";
    EXPECT_NEAR(MidiSong::fromFile(MidiFile::parse(smf(0, kDivision, {wordAfter})))->lengthMs,
                22000.0 + MidiSong::kSoundTailMs, 1e-6);

    TrackBuilder ringsOn;
    ringsOn.event(0, {0x90, 60, 100}).event(2000, {0x80, 60, 0}).endOfTrack(3000);
    EXPECT_NEAR(MidiSong::fromFile(MidiFile::parse(smf(0, kDivision, {ringsOn})))->lengthMs, 5000.0,
                1e-6);
}
