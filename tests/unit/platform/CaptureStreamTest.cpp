/*
 * Pushes stamped blocks into a capture buffer and checks that reads keep the engine's frame
 * numbers, and that sound which does not fit is counted as dropped.
 */
#include "platform/CaptureStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace tunelarke;

TEST(CaptureStream, StampsFollowTheFramesAcrossReadsAndGaps)
{
    CaptureStream s(1000);
    EXPECT_EQ(s.nextReadEngineFrame(), -1);
    std::vector<float> block(100);
    std::iota(block.begin(), block.end(), 0.0f);
    s.pushCaptured(block.data(), 100, 5000);
    s.pushCaptured(block.data(), 100, 5100);
    // A gap in the engine's time (the server lost sound): the next block says where it belongs.
    s.pushCaptured(block.data(), 100, 9000);

    std::vector<float> got(1000);
    EXPECT_EQ(s.nextReadEngineFrame(), 5000);
    EXPECT_EQ(s.read(got.data(), 150), 150u);
    // The block counts from 0 to 99, so the 150th frame read is number 49 of the second block.
    EXPECT_EQ(got[149], 49.0f);
    EXPECT_EQ(s.nextReadEngineFrame(), 5150);
    EXPECT_EQ(s.read(got.data(), 50), 50u);
    EXPECT_EQ(s.nextReadEngineFrame(), 9000);
    EXPECT_EQ(s.read(got.data(), 1000), 100u);
    EXPECT_EQ(s.nextReadEngineFrame(), 9100);
}

TEST(CaptureStream, AReaderThatFallsBehindLosesTheNewestFramesAndIsToldSo)
{
    CaptureStream s(250);
    std::vector<float> block(100, 1.0f);
    for (int i = 0; i < 3; ++i)
        s.pushCaptured(block.data(), 100, i * 100);
    EXPECT_EQ(s.available(), 250u);
    EXPECT_EQ(s.droppedFrames(), 50u);
    s.pushSilence(600, 300);
    // The third block found room for 50 of its 100 frames. The buffer is still full, so all 600
    // silent frames are lost too: 50 + 600 = 650.
    EXPECT_EQ(s.droppedFrames(), 650u);
}
