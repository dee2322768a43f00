// A server backend's health and reconnection schedule, against a scripted server: when the server
// counts as gone or as not answering, how often it is tried again, and when streams come back.
#include "engine/ServerReconnection.h"

#include <gtest/gtest.h>

#include <string>

using namespace tunelarke;

namespace
{

// Nanoseconds in a millisecond: the schedule's constants are in milliseconds, while poll() and
// lastRequestNanos() work in nanoseconds.
constexpr std::int64_t kMs = 1000000;

// Writes down what the schedule asks of it, one letter each: d(rop), r(estore), c(onnect again),
// o(pen failed streams again).
class ScriptedServer final : public ServerReconnection::Server
{
  public:
    Link link() override { return linkNow; }
    void dropStreams() override { done += 'd'; }
    void restoreStreams() override { done += 'r'; }
    void connectAgain() override { done += 'c'; }
    bool streamsWantReopening(std::int64_t) override { return wantReopen; }
    // Leaves wantReopen set, so the streams go on asking after each attempt and only the
    // schedule's own period can hold back the next one.
    bool reopenStreams(std::int64_t) override
    {
        done += 'o';
        return true;
    }
    std::int64_t lastRequestNanos() override { return lastRequest; }

    Link linkNow = Link::Ready;
    bool wantReopen = false;
    std::int64_t lastRequest = 0;
    std::string done;
};

}  // namespace

TEST(ServerReconnection, AServerThatAsksForSoundIsFineAndOneThatStopsAskingIsNotAnswering)
{
    ScriptedServer server;
    ServerReconnection reconnection(server);
    server.lastRequest = 10'000 * kMs;
    const std::int64_t limit = ServerReconnection::kSilentServerMs * kMs;
    // A silence of exactly the limit still counts as fine; a single nanosecond more does not.
    EXPECT_EQ(reconnection.poll(server.lastRequest + limit), ServerHealth::Fine);
    EXPECT_EQ(reconnection.poll(server.lastRequest + limit + 1), ServerHealth::NotAnswering);
    // Moves the last request on by one limit, so the poll below sees a silence of exactly the
    // limit again.
    server.lastRequest += limit;
    EXPECT_EQ(reconnection.poll(server.lastRequest + limit), ServerHealth::Fine)
        << "asking again makes it answer again";
    EXPECT_EQ(server.done, "") << "a connected server's streams are left alone";
}

TEST(ServerReconnection, ALostServerIsTriedAgainOnScheduleAndItsStreamsComeBackOnce)
{
    using Link = ServerReconnection::Server::Link;
    ScriptedServer server;
    ServerReconnection reconnection(server);
    const std::int64_t every = ServerReconnection::kReconnectEveryMs * kMs;
    std::int64_t now = 1000 * kMs;
    server.lastRequest = now;

    server.linkNow = Link::Down;
    EXPECT_EQ(reconnection.poll(now), ServerHealth::Gone);
    EXPECT_EQ(server.done, "dc") << "streams let go of, then a first attempt at once";
    // One nanosecond short of a period after the first attempt; the poll at the full period makes
    // the second.
    EXPECT_EQ(reconnection.poll(now + every - 1), ServerHealth::Gone);
    EXPECT_EQ(server.done, "dc") << "no second attempt before its time";
    EXPECT_EQ(reconnection.poll(now + every), ServerHealth::Gone);
    EXPECT_EQ(server.done, "dcc");

    server.linkNow = Link::Connecting;
    // Two periods after the last attempt: with the link still down another one would be due, so
    // the unchanged record shows that Connecting holds it back.
    EXPECT_EQ(reconnection.poll(now + 3 * every), ServerHealth::Gone);
    EXPECT_EQ(server.done, "dcc") << "a connection on its way is waited for, not replaced";

    server.linkNow = Link::Ready;
    now += 4 * every;
    // Health is judged by the time since the last request, so the returned server needs a recent
    // one to count as fine.
    server.lastRequest = now;
    EXPECT_EQ(reconnection.poll(now), ServerHealth::Fine);
    EXPECT_EQ(server.done, "dccr");
    EXPECT_FALSE(reconnection.reconnecting());
    EXPECT_EQ(reconnection.poll(now + 1), ServerHealth::Fine);
    EXPECT_EQ(server.done, "dccr") << "the streams come back once";

    // Lost again: the schedule starts afresh, with an attempt at once.
    server.linkNow = Link::Down;
    EXPECT_EQ(reconnection.poll(now + 2), ServerHealth::Gone);
    // The new loss adds both letters, "d" before "c": the streams that were restored are let go of
    // once more before the attempt.
    EXPECT_EQ(server.done, "dccrdc");
}

TEST(ServerReconnection, FailedStreamsAreOpenedAgainAtMostOnceAPeriod)
{
    ScriptedServer server;
    ServerReconnection reconnection(server);
    const std::int64_t every = ServerReconnection::kReconnectEveryMs * kMs;
    const std::int64_t now = 1000 * kMs;
    server.lastRequest = now;
    EXPECT_EQ(reconnection.poll(now), ServerHealth::Fine);
    EXPECT_EQ(server.done, "") << "nothing to open while every stream works";

    server.wantReopen = true;
    // Same moment as the idle poll above, yet the streams are opened at once: a poll that found
    // nothing to open does not start a period. The health is not checked from here on, because
    // lastRequest stays put while the time moves on.
    reconnection.poll(now);
    reconnection.poll(now + every - 1);
    EXPECT_EQ(server.done, "o");
    // A full period after the first opening, which is where the wait is counted from.
    reconnection.poll(now + every);
    EXPECT_EQ(server.done, "oo");
}
