#include "engine/midi/MidiFile.h"
#include "engine/midi/MidiPlayer.h"
#include "engine/midi/TempoMap.h"
#include "support/SmfBuilder.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace {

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
        .event(10, {62, 90})                    // running status
        .text(0, 0x01, "words")                  // a meta event between
        .event(5, {64, 80})                      // still running on 0x90
        .event(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})  // sysex between
        .event(5, {60, 0})
        .event(0, {0xC1, 5})                     // one data byte
        .event(0, {7})                           // running status on a one-byte message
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
    const auto text = std::find_if(all.begin(), all.end(), [](const MidiEvent& e) { return e.isMeta() && e.type == 1; });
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

    // Format 2 plays its first track only.
    const MidiFile format2 = MidiFile::parse(smf(2, 96, {notes, second}));
    ASSERT_TRUE(format2.ok());
    EXPECT_EQ(channelEvents(format2).size(), 2u);
    EXPECT_EQ(format2.lastTick(), 96);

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
    EXPECT_EQ(MidiFile::load(QStringLiteral("/no/such/song.mid")).status(), MidiFile::Status::NotFound);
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
    const MidiFile f = MidiFile::load(testDataPath(QStringLiteral("kar/dmidiplayer__Negra_Sombra.kar")));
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
