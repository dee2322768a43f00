// How a backend keeps its streams through a sound server's going away and coming back.
#pragma once

#include "AudioBackend.h"

#include <cstdint>

namespace tunelarke
{

// The part of a server backend that knows nothing of its protocol: when the server counts as
// gone or as not answering, how often a lost server is tried again, when streams come back, and
// how often failed or silent streams are opened again. The backend answers the questions and does
// the work through Server; everything here runs on the UI thread, from the engine's timer.
class ServerReconnection
{
  public:
    // How often a lost server is tried again, and a failed stream opened again.
    static constexpr int kReconnectEveryMs = 500;
    // Without a request for sound for this long, the server counts as not answering.
    static constexpr int kSilentServerMs = 1000;

    // The backend's side. UI thread.
    class Server
    {
      public:
        enum class Link {
            Ready,       // every connection the backend needs is up
            Connecting,  // none is down, but not all are up yet
            Down,        // at least one connection is lost (or never came up)
        };
        virtual Link link() = 0;
        // The connections went down: let go of every stream; the program keeps what they fed.
        virtual void dropStreams() = 0;
        // Connected again: the output and every recording open anew, and the backend listens to
        // the server's news again.
        virtual void restoreStreams() = 0;
        // Starts a new connection in place of each one that is down.
        virtual void connectAgain() = 0;
        // Whether a stream failed, or stayed silent longer than kSilentServerMs, at `nowNanos`;
        // and opening those again. reopenStreams() says whether it opened any.
        virtual bool streamsWantReopening(std::int64_t nowNanos) = 0;
        virtual bool reopenStreams(std::int64_t nowNanos) = 0;
        // Steady clock of the server's last request for sound.
        virtual std::int64_t lastRequestNanos() = 0;

      protected:
        ~Server() = default;
    };

    explicit ServerReconnection(Server& server) : m_server(server) {}

    // How the server is doing at `nowNanos` (steady clock), doing what that calls for: a server
    // found gone has its streams dropped and is tried again every kReconnectEveryMs until it is
    // back; then the streams come back. UI thread.
    ServerHealth poll(std::int64_t nowNanos);
    bool reconnecting() const { return m_reconnecting; }  // UI thread

  private:
    void reconnect(std::int64_t nowNanos, Server::Link link);

    Server& m_server;
    bool m_reconnecting = false;
    std::int64_t m_nextAttemptNanos = 0;
    std::int64_t m_nextReopenNanos = 0;
};

}  // namespace tunelarke
