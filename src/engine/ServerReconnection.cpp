// A server backend's reconnection schedule and health, free of any protocol.
#include "ServerReconnection.h"

namespace tunelarke
{

namespace
{
constexpr std::int64_t msToNanos(int ms)
{
    return std::int64_t(ms) * 1000000;
}
}  // namespace

ServerHealth ServerReconnection::poll(std::int64_t nowNanos)
{
    const Server::Link link = m_server.link();
    if (link == Server::Link::Down || m_reconnecting) {
        reconnect(nowNanos, link);
        return m_reconnecting ? ServerHealth::Gone : ServerHealth::Fine;
    }
    // Asked every tick: the backend looks at its streams without taking any lock the audio
    // callbacks run under, and takes it only when a stream needs it.
    if (nowNanos >= m_nextReopenNanos && m_server.streamsWantReopening(nowNanos)
        && m_server.reopenStreams(nowNanos))
        m_nextReopenNanos = nowNanos + msToNanos(kReconnectEveryMs);
    if (nowNanos - m_server.lastRequestNanos() > msToNanos(kSilentServerMs))
        return ServerHealth::NotAnswering;
    return ServerHealth::Fine;
}

void ServerReconnection::reconnect(std::int64_t nowNanos, Server::Link link)
{
    if (!m_reconnecting) {
        // The old connections are dead: let go of their streams and start new ones.
        m_reconnecting = true;
        m_server.dropStreams();
        m_nextAttemptNanos = nowNanos;
    }
    if (link == Server::Link::Ready) {
        // Connected again: the mix and every recording go on where they were.
        m_server.restoreStreams();
        m_reconnecting = false;
        return;
    }
    if (link == Server::Link::Connecting || nowNanos < m_nextAttemptNanos)
        return;
    m_nextAttemptNanos = nowNanos + msToNanos(kReconnectEveryMs);
    m_server.connectAgain();
}

}  // namespace tunelarke
