// The take writer on its own: whatever the capture's channel count, every sample reaches the
// file in order.
#include "voice/TakeWriter.h"
#include "engine/CaptureStream.h"
#include "support/OfflineEngine.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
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
