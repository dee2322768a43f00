// Every real-world MIDI and karaoke file, and broken copies of them, either parses or is refused:
// no crash, no read outside the buffer (this binary runs under AddressSanitizer), no hang (ctest's
// time limit on this test).
#include "engine/midi/MidiFile.h"
#include "support/TestData.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

QStringList songFiles()
{
    QStringList files;
    for (const char* folder : {"midi", "kar"}) {
        QDirIterator it(testDataPath(QString::fromLatin1(folder)), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(QStringLiteral(".txt")) && !path.endsWith(QStringLiteral(".md")))
                files << path;
        }
    }
    files.sort();
    return files;
}

// Touches everything a player would use.
std::int64_t exercise(const MidiFile& f)
{
    std::int64_t sum = 0;
    if (!f.ok())
        return sum;
    for (const MidiEvent& e : f.playOrder()) {
        sum += e.tick + e.data1;
        for (std::uint8_t b : f.payload(e))
            sum += b;
    }
    const TempoMap map = f.tempoMap();
    sum += static_cast<std::int64_t>(map.msAt(static_cast<double>(f.lastTick())));
    return sum;
}

}  // namespace

TEST(MidiFileRobustness, EveryRealFileParsesOrIsRefused)
{
    REQUIRE_TESTDATA();
    const QStringList files = songFiles();
    ASSERT_GT(files.size(), 50);
    int parsed = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const MidiFile f = MidiFile::load(path);
        EXPECT_NE(f.status(), MidiFile::Status::NotFound);
        exercise(f);
        parsed += f.ok();
    }
    // The deliberately broken ones are few: most files are songs.
    EXPECT_GT(parsed, files.size() * 3 / 4);
    // Known refusals: not a MIDI file at all, an empty file, no MThd, no MTrk.
    for (const char* refused :
         {"midi/jazz-soft/test-not-a-midi-file.mid", "midi/jazz-soft/test-empty-file.mid",
          "midi/nfroidure/MIDIBadHeaderChunk.mid", "midi/nfroidure/MIDIBadTrackHdr.mid"})
        EXPECT_FALSE(MidiFile::load(testDataPath(QString::fromLatin1(refused))).ok()) << refused;
}

TEST(MidiFileRobustness, BrokenCopiesOfRealFilesNeverCrash)
{
    REQUIRE_TESTDATA();
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (const QString& path : songFiles()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const std::vector<std::uint8_t> original(data.begin(), data.end());
        if (original.empty())
            continue;
        for (int round = 0; round < 20; ++round) {
            std::vector<std::uint8_t> bytes = original;
            switch (round % 3) {
            case 0:  // cut short anywhere
                bytes.resize(next() % bytes.size());
                break;
            case 1:  // bytes flipped
                for (int i = 0; i < 8; ++i)
                    bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next());
                break;
            default:  // lengths and deltas made huge
                for (int i = 0; i < 4; ++i)
                    bytes[next() % bytes.size()] = 0xFF;
                break;
            }
            exercise(MidiFile::parse(std::move(bytes)));
        }
    }
}
