// The take writer on its own: whatever the capture's channel count, every sample reaches the
// file in order.
#include "voice/TakeWriter.h"
#include "engine/CaptureStream.h"
#include "support/OfflineEngine.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

using namespace tunelarke;
using namespace tunelarke::test;

// Writes a fresh file with a zero-length header, runs a TakeWriter over a two-channel capture
// while blocks are pushed into it, then reads the file back and compares every sample. The writer
// must be finished before its byte count is final, and its scope ends before the descriptor it
// writes to is closed.
TEST(TakeWriter, AStereoCaptureKeepsEverySampleOfBothChannels)
{
    auto engine = silentEngine();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.wav"));
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const auto header = TakeWriter::header(WaveFormat{}, 0);
    ASSERT_TRUE(TakeWriter::writeAll(fd, header.data(), header.size()));

    // Three seconds of two different ramps, left and right, in blocks as a backend pushes them.
    constexpr std::size_t kFrames = 3 * 44100;
    auto capture = std::make_shared<CaptureStream>(kFrames, 2);
    std::vector<float> pushed(2 * kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        // Both ramps stay inside the 16-bit range, left from -10000 to 9999 and right from -15000.
        // Dividing by 32768 is exact in a float, so the comparison at the end needs no tolerance.
        // The different slopes make swapped or dropped channels show.
        pushed[2 * i] = float(int(i % 20000) - 10000) / 32768.0f;
        pushed[2 * i + 1] = float(int((i * 7) % 30000) - 15000) / 32768.0f;
    }
    {
        TakeWriter writer(*engine, fd, capture, 0);
        writer.start();
        // 132300 frames in blocks of 441 make 300 pushes, the last argument being the frame each
        // block starts at.
        for (std::size_t at = 0; at < kFrames; at += 441)
            capture->pushCaptured(pushed.data() + 2 * at, std::min<std::size_t>(441, kFrames - at),
                                  std::int64_t(at));
        writer.finish();
        EXPECT_FALSE(writer.failed());
        EXPECT_EQ(writer.bytesWritten(), std::int64_t(2 * kFrames * sizeof(std::int16_t)));
    }
    ::close(fd);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), qsizetype(TakeWriter::kHeaderBytes + 2 * kFrames * 2));
    const auto* samples =
        reinterpret_cast<const std::int16_t*>(bytes.constData() + TakeWriter::kHeaderBytes);
    for (std::size_t i = 0; i < 2 * kFrames; ++i)
        ASSERT_EQ(samples[i], std::int16_t(std::lrint(pushed[i] * 32768.0f))) << "sample " << i;
}

// A take whose header fell behind what reached the disk (the recording was killed within its
// first two seconds, or later between two updates of the header) is repaired: its sizes then
// hold every whole frame in the file. A take that matches, and a file that is not a take of this
// layout, are left byte for byte as they were.
TEST(TakeWriter, ARepairMakesTheHeaderHoldWhatTheFileHolds)
{
    QTemporaryDir dir;
    const auto takeWith = [](std::uint32_t statedData, int dataBytes, int blockAlign) {
        WaveFormat format;
        format.channels = std::uint16_t(blockAlign / 2);
        format.blockAlign = std::uint16_t(blockAlign);
        format.avgBytesPerSec = 44100u * std::uint32_t(blockAlign);
        auto header = TakeWriter::header(format, statedData);
        QByteArray bytes(reinterpret_cast<const char*>(header.data()), TakeWriter::kHeaderBytes);
        for (int i = 0; i < dataBytes; ++i)
            bytes.append(char(i * 7));
        return bytes;
    };
    QByteArray killedEarly = takeWith(0, 88200, 2);
    killedEarly.replace(4, 4, QByteArray(4, '\0'));  // as a new take starts: both sizes 0
    const struct {
        const char* name;
        QByteArray bytes;
        bool repaired;
        std::uint32_t data;
    } cases[] = {
        {"killed in its first seconds", killedEarly, true, 88200},
        {"killed between two updates", takeWith(44100, 132300, 2), true, 132300},
        {"an odd byte after the last frame", takeWith(0, 4411, 2), true, 4410},
        {"stereo, half a frame at the end", takeWith(400, 4402, 4), true, 4400},
        {"as it should be", takeWith(88200, 88200, 2), false, 88200},
        {"only a header", takeWith(0, 0, 2), false, 0},
        {"not a WAV file", QByteArray(200, 'x'), false, 0},
        {"shorter than a header", QByteArray("RIFF"), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("1.wav"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(TakeWriter::repair(QFile::encodeName(path).constData()), c.repaired);
        QFile back(path);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        const QByteArray after = back.readAll();
        EXPECT_EQ(after.size(), c.bytes.size()) << "nothing cut off or added";
        if (!c.repaired) {
            EXPECT_EQ(after, c.bytes);
            continue;
        }
        const auto le32 = [&after](int at) {
            std::uint32_t v = 0;
            for (int i = 3; i >= 0; --i)
                v = (v << 8) | static_cast<unsigned char>(after[at + i]);
            return v;
        };
        EXPECT_EQ(le32(40), c.data);
        EXPECT_EQ(le32(4), c.data + 36);
        EXPECT_EQ(after.mid(44), c.bytes.mid(44)) << "the sound is kept";
    }
    // A pipe where the take should be is not waited on.
    const QString fifo = dir.filePath(QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(TakeWriter::repair(QFile::encodeName(fifo).constData()));
}
