// The playback clock: where the server's timing reports put the listener, how much is queued before
// the next write, and how far the server has fallen behind the steady clock.
#include "engine/PlaybackClock.h"

#include <gtest/gtest.h>

using namespace tunelarke;

TEST(PlaybackClock, IsPlacedOnlyOnceEnoughReportsHaveCome)
{
    PlaybackClock clock;
    for (std::size_t i = 0; i + 1 < PlaybackClock::kLeastReports; ++i) {
        clock.report(1000, 3000);
        EXPECT_FALSE(clock.placed());
    }
    clock.report(1000, 3000);
    ASSERT_TRUE(clock.placed());
    // The listener hears 2000 frames behind the steady count: at steady 5000 it hears 3000, so
    // of a stream written up to frame 3500, 500 are queued.
    EXPECT_EQ(clock.queuedBefore(3500, 5000), 500);
    EXPECT_EQ(clock.queuedBefore(2000, 5000), 0) << "never below nothing";

    clock.restart();
    EXPECT_FALSE(clock.placed()) << "a new stream starts from nothing";
}

TEST(PlaybackClock, FollowsTheFreshestReportsAndNoStrayOne)
{
    // Reports that are already old say the listener is further back; one that is too fresh to be
    // true is a stray. The listener is where the freshest reports but that one put it.
    const struct {
        const char* what;
        std::int64_t offsets[8];
        std::int64_t placed;
    } cases[] = {
        {"steady reports", {-2000, -2000, -2000, -2000, -2000, -2000, -2000, -2000}, -2000},
        {"some a cycle old", {-2000, -3024, -2000, -3024, -3024, -2000, -3024, -2000}, -2000},
        {"one stray ahead", {-2000, -2000, -2000, 5000, -2000, -2000, -2000, -2000}, -2000},
        {"a move later on", {-2000, -2000, -2000, -2000, -1500, -1500, -1500, -1500}, -1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackClock clock;
        std::int64_t at = 10000;
        for (const std::int64_t offset : c.offsets) {
            clock.report(at + offset, at);
            at += 882;
        }
        ASSERT_TRUE(clock.placed());
        EXPECT_EQ(clock.queuedBefore(c.placed + at + 441, at), 441);
    }
}

TEST(PlaybackClock, TellsHowFarTheServerFellBehindTheSteadyClock)
{
    PlaybackClock clock;
    std::int64_t behind = -1;
    EXPECT_FALSE(clock.serverBehind(&behind)) << "nothing written yet";
    clock.wrote(441, 441);
    ASSERT_TRUE(clock.serverBehind(&behind));
    EXPECT_EQ(behind, 0);
    // The server stood still for 100 ms: in the 110 ms since the first write it asked for 10 ms.
    clock.wrote(441, 441 + 441 + 4410);
    ASSERT_TRUE(clock.serverBehind(&behind));
    EXPECT_EQ(behind, 4410);
    clock.restart();
    EXPECT_TRUE(clock.serverBehind(&behind)) << "the sound written stays counted";
}
