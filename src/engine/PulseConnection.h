// One connection to a PulseAudio server (or PipeWire's replacement server) on a threaded main loop.
#pragma once

#include "SoundError.h"

#include <pulse/pulseaudio.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

namespace tunelarke
{

// A threaded main loop and the context connected on it. The loop's thread runs every callback of
// the context and of what is made on it; the UI thread makes, renews and ends the connection and
// takes the loop's lock (Lock) for anything else it asks. The state is mirrored in an atomic, so
// that asking how the connection is doing takes no lock.
class PulseConnection
{
  public:
    // The longest the program waits for an answer of the server.
    static constexpr int kAnswerLimitMs = 2000;

    // The loop's lock, held for the length of a scope.
    class Lock
    {
      public:
        explicit Lock(const PulseConnection& c) : m_loop(c.m_loop)
        {
            pa_threaded_mainloop_lock(m_loop);
        }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        pa_threaded_mainloop* m_loop;
    };

    // `name` is what the server shows for the connection. UI thread.
    explicit PulseConnection(const char* name) : m_name(name) {}
    ~PulseConnection();  // UI thread: halts the loop and ends the connection
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Makes the loop and starts connecting to the server named by the environment (PULSE_SERVER)
    // or the user's own; run() then starts the loop's thread, so that a backend with two
    // connections can ask for both before either loop runs. UI thread, once each.
    void begin();
    void run();
    // Ends a connection that went down and starts a new one on the same loop. UI thread.
    void renew();
    // Halts the loop's thread: no callback runs once this returns. UI thread.
    void halt();

    bool started() const { return m_loop != nullptr; }     // any thread
    pa_threaded_mainloop* loop() const { return m_loop; }  // any thread
    pa_context* context() const { return m_context; }      // lock held, or UI thread
    pa_context_state_t state() const                       // any thread
    {
        return pa_context_state_t(m_state.load(std::memory_order_acquire));
    }
    bool ready() const { return state() == PA_CONTEXT_READY; }  // any thread
    // Connected, or on the way there.
    bool good() const { return PA_CONTEXT_IS_GOOD(state()); }  // any thread
    // The server's text for its last error on this connection, and the error with its number.
    // Lock held.
    QString errorText() const;
    SoundError lastError() const;

    // Waits (lock held) until `done` or the answer limit; the lock is let go meanwhile, so the
    // loop's thread can deliver the answer. False when the limit passed first.
    template <typename Done> bool waitFor(Done done) const
    {
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerLimitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            pa_threaded_mainloop_unlock(m_loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(m_loop);
        }
        return true;
    }

  private:
    void connect();                                  // lock held
    void release();                                  // lock held, or the loop halted
    static void onState(pa_context* c, void* self);  // loop thread

    const char* m_name;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::atomic<int> m_state{PA_CONTEXT_UNCONNECTED};
};

}  // namespace tunelarke
