#include "engine/CaptureStream.h"
#include "engine/CaptureFeed.h"
#include "engine/CaptureTimeline.h"

#include <gtest/gtest.h>

#include <functional>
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
    EXPECT_EQ(s.droppedFrames(), 650u);
}

// --- The timeline between the sound server and the capture stream ---

namespace
{

// Blocks of 441 frames (10 ms) numbered 1, 2, 3… sample by sample, each arriving `late[i]` frames
// after its time (a delay of delivery) and after `lost` frames the server lost before block
// `lostAt`; what the capture stream holds afterwards, with its first engine frame. The engine
// clock judges each block's time within ±10 frames, and puts the first at 1000. With `server`,
// the backend tells how far the server's own time has fallen behind (within 100 frames of it):
// by nothing (the server lost the sound) or by all the time sound came later (it stood still).
enum class ServerTime { Untold, RanOn, StoodStill };
struct TimelineRun {
    std::vector<float> out;
    std::int64_t firstFrame = -1;
    std::uint64_t gaps = 0, lost = 0;
};

TimelineRun runTimeline(int blocks, const std::function<std::int64_t(int)>& late, int lostAt = -1,
                        std::int64_t lost = 0, double clockRate = 1.0, int flushAt = -1,
                        std::int64_t awayAfterFlush = 0, ServerTime server = ServerTime::Untold)
{
    constexpr std::size_t kBlock = 441;
    CaptureStream stream(std::size_t(blocks) * kBlock + 600000);
    CaptureTimeline timeline;
    timeline.prepare(1);
    std::vector<float> block(kBlock);
    float value = 1.0f;
    std::int64_t shift = 0;  // sound lost so far, and time away
    for (int b = 0; b < blocks; ++b) {
        if (b == lostAt)
            shift += lost;
        if (b == flushAt) {
            timeline.flush(stream);
            shift += awayAfterFlush;
        }
        for (float& v : block)
            v = value++;
        const auto at = static_cast<std::int64_t>(double(b) * kBlock * clockRate) + shift;
        const std::int64_t judged = 1000 + at + (b * 37) % 21 - 10;
        if (server != ServerTime::Untold)
            timeline.serverBehind(5000 + (b * 53) % 101
                                  + (server == ServerTime::StoodStill ? shift : 0));
        timeline.arrive(block.data(), kBlock, at + late(b), judged, true, stream);
    }
    timeline.flush(stream);
    TimelineRun run;
    run.firstFrame = stream.nextReadEngineFrame();
    run.out.resize(stream.available());
    stream.read(run.out.data(), run.out.size());
    run.gaps = stream.gaps();
    run.lost = stream.lostFrames();
    return run;
}

// The sound in order, as 1, 2, 3…, with the zeros where silence went in: where each run of zeros
// starts and how long it is.
std::vector<std::pair<std::size_t, std::size_t>> silences(const TimelineRun& run,
                                                          float first = 1.0f)
{
    std::vector<std::pair<std::size_t, std::size_t>> found;
    float expected = first;
    for (std::size_t i = 0; i < run.out.size(); ++i) {
        if (run.out[i] == 0.0f) {
            if (found.empty() || found.back().first + found.back().second != i)
                found.push_back({i, 0});
            ++found.back().second;
            continue;
        }
        EXPECT_EQ(run.out[i], expected) << "at " << i;
        if (run.out[i] != expected)
            break;
        expected += 1.0f;
    }
    return found;
}

}  // namespace

TEST(CaptureTimeline, SoundThatArrivesUnevenlyPassesWhole)
{
    const struct {
        const char* what;
        std::function<std::int64_t(int)> late;
        double clockRate;
    } cases[] = {
        {"jitter of a millisecond", [](int b) { return std::int64_t((b * 7919) % 89) - 44; }, 1.0},
        {"four blocks delivered late, then two at once",
         [](int b) { return b >= 40 && b < 44 ? std::int64_t(150 + 60 * (b - 40)) : 0; }, 1.0},
        {"a server whose queue grew: everything 300 frames later from then on",
         [](int b) { return b >= 40 ? std::int64_t(300) : 0; }, 1.0},
        {"a microphone 0.1 % fast", [](int) { return std::int64_t(0); }, 0.999},
        {"a microphone 0.1 % slow", [](int) { return std::int64_t(0); }, 1.001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TimelineRun run = runTimeline(3000, c.late, -1, 0, c.clockRate);
        EXPECT_EQ(run.out.size(), 3000u * 441u);
        EXPECT_TRUE(silences(run).empty());
        EXPECT_EQ(run.gaps, 0u);
        EXPECT_NEAR(double(run.firstFrame), 1000.0, 10.0);
    }
}

TEST(CaptureTimeline, LostSoundBecomesSilenceInItsPlace)
{
    const auto steady = [](int) { return std::int64_t(0); };
    // The smallest and the largest hole filled, and one on either side of them.
    const struct {
        std::int64_t lost;
        bool filled;
    } cases[] = {{100, false}, {235, true}, {441000, true}, {441001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost);
        const TimelineRun run = runTimeline(400, steady, 200, c.lost);
        const auto found = silences(run);
        if (!c.filled) {
            EXPECT_TRUE(found.empty());
            EXPECT_EQ(run.gaps, 0u);
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].first, 200u * 441u) << "the silence stands where the sound was lost";
        EXPECT_EQ(std::int64_t(found[0].second), c.lost);
        EXPECT_EQ(run.gaps, 1u);
        EXPECT_EQ(std::int64_t(run.lost), c.lost);
    }
}

TEST(CaptureTimeline, AHoleJustAfterTheStartDropsTheSoundBeforeIt)
{
    // The server lost 512 frames after the first 10 ms: the take starts after the hole, and its
    // first frame is where that sound was on the engine clock.
    const TimelineRun run = runTimeline(
        400, [](int) { return std::int64_t(0); }, 1, 512);
    EXPECT_EQ(run.out.size(), 399u * 441u);
    EXPECT_TRUE(silences(run, 442.0f).empty());
    EXPECT_NEAR(double(run.firstFrame), 1000.0 + 441 + 512, 10.0);
    EXPECT_EQ(run.gaps, 0u);
    // Later than that, a hole is filled.
    const TimelineRun later = runTimeline(
        400, [](int) { return std::int64_t(0); }, 4, 512);
    ASSERT_EQ(silences(later).size(), 1u);
    EXPECT_EQ(silences(later)[0].first, 4u * 441u);
}

TEST(CaptureTimeline, AServerThatWasAwayLeavesNoHole)
{
    // Flushed when the server came back: the time it was away is not sound that was lost.
    const TimelineRun run = runTimeline(
        400, [](int) { return std::int64_t(0); }, -1, 0, 1.0, 200, 88200);
    EXPECT_EQ(run.out.size(), 400u * 441u);
    EXPECT_TRUE(silences(run).empty());
}

TEST(CaptureTimeline, AServerThatStoodStillLeavesNoHoleWhereLostSoundDoes)
{
    // Sound comes 235 frames later from block 200 on, and the engine clock sees it too: a hole
    // unless the server's own time stood still meanwhile, when the music waited with the voice.
    const auto steady = [](int) { return std::int64_t(0); };
    const TimelineRun stood =
        runTimeline(400, steady, 200, 235, 1.0, -1, 0, ServerTime::StoodStill);
    EXPECT_EQ(stood.out.size(), 400u * 441u);
    EXPECT_TRUE(silences(stood).empty());
    EXPECT_EQ(stood.gaps, 0u);
    const TimelineRun lost = runTimeline(400, steady, 200, 235, 1.0, -1, 0, ServerTime::RanOn);
    ASSERT_EQ(silences(lost).size(), 1u);
    EXPECT_EQ(silences(lost)[0], std::make_pair(std::size_t(200 * 441), std::size_t(235)));
    EXPECT_EQ(lost.gaps, 1u);
}

TEST(CaptureTimeline, WhereTheBackendTellsTheClocksTheSoonestArrivalsPlaceTheRecording)
{
    // A new stream's latency figures settle for seconds, and the engine clock's judgements run off
    // with them (here from 300 frames late downwards); sound arrives late now and then, never
    // early; the server stood still for 235 frames as the stream joined it. Block b left the
    // microphone at steady frame 7000 + 441 b; from block 10 on (while the first blocks are still
    // held), the listener heard engine frame s + 2500 (give or take 3) at steady frame s.
    constexpr std::size_t kBlock = 441;
    CaptureStream stream(200 * kBlock);
    CaptureTimeline timeline;
    timeline.prepare(1);
    std::vector<float> block(kBlock, 0.5f);
    for (int b = 0; b < 100; ++b) {
        const std::int64_t left = 7000 + b * std::int64_t(kBlock);
        const std::int64_t late = b < 2 ? 200 : (b * 7919) % 5 == 0 ? 120 : (b * 31) % 4;
        const std::int64_t judged = left + 2500 + 300 - 3 * b;
        timeline.heardAhead(b < 10 ? 2735 : 2500 + (b * 13) % 7 - 3);
        timeline.arrive(block.data(), kBlock, left + late, judged, true, stream);
    }
    timeline.flush(stream);
    EXPECT_NEAR(double(stream.nextReadEngineFrame()), 9500.0, 4.0);
}

// The input's channels become the capture's: a mono capture gets their average, whatever the
// server's own down-mix; a wider capture gets them as they come, the last repeated; a hole the
// server marked is silence. Blocks longer than the feed makes at a time go through whole.
TEST(CaptureFeed, MakesTheInputTheCapturesChannels)
{
    struct Case {
        const char* name;
        int captureChannels;
        std::size_t inputChannels;
        bool hole;
    };
    const Case cases[] = {
        {"stereo to mono", 1, 2, false},        {"5.1 to mono", 1, 6, false},
        {"mono to stereo", 2, 1, false},        {"stereo as it is", 2, 2, false},
        {"a hole, stereo to mono", 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t frames = 3 * CaptureFeed::kBlockFrames + 77;
        auto stream = std::make_shared<CaptureStream>(frames + 1000, c.captureChannels);
        CaptureFeed feed(stream);
        // Frame i, channel k holds i + 1000 k.
        std::vector<float> input(frames * c.inputChannels);
        for (std::size_t i = 0; i < frames; ++i)
            for (std::size_t k = 0; k < c.inputChannels; ++k)
                input[i * c.inputChannels + k] = float(i) + 1000.0f * float(k);
        feed.deliver(c.hole ? nullptr : input.data(), frames, c.inputChannels, 0, 0, true);
        feed.flush();
        const auto wanted = static_cast<std::size_t>(c.captureChannels);
        std::vector<float> out(frames * wanted);
        ASSERT_EQ(stream->read(out.data(), frames), frames);
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::size_t k = 0; k < wanted; ++k) {
                float expected = float(i) + 1000.0f * float(std::min(k, c.inputChannels - 1));
                if (wanted == 1)
                    expected = float(i) + 1000.0f * float(c.inputChannels - 1) / 2.0f;
                if (c.hole)
                    expected = 0.0f;
                ASSERT_FLOAT_EQ(out[i * wanted + k], expected) << "frame " << i << " channel " << k;
            }
        }
    }
}
