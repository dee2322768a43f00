#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Helpers for tests on the private sound server that tests/with-test-pulse.sh starts.
namespace tunelarke
{
class AudioEngine;
class CaptureStream;
}  // namespace tunelarke

namespace tunelarke::test
{

// True when the tests run under with-test-pulse.sh (its server address is in the environment).
bool testPulseRunning();
QString testSink();         // default output, a null sink
QString testSinkMonitor();  // hears everything played on the default output
QString testMic();          // the virtual microphone (default source)
QString testMicFeed();      // the sink whose sound comes out of the virtual microphone
// An input that hears the default output as a microphone in the room would: not flagged as a
// monitor, and not named a microphone.
QString testRoom();
// True when the test server resamples what goes through the virtual microphone (PipeWire runs
// its graph at 48 kHz), so that a take holds what was sung within the resampler's error, not
// sample for sample.
bool testMicResamples();
// True when the test server is PipeWire (through pipewire-pulse), false for PulseAudio.
bool testServerIsPipeWire();

// An engine on the test server; the test fails (and null is returned) when none can be made.
std::unique_ptr<AudioEngine> serverEngine();

// An engine on the test server with a capture of what its output plays (the sink's monitor).
// The test fails when either cannot be made: check ok() first. The capture closes with it.
struct MonitoredEngine {
    std::unique_ptr<AudioEngine> engine;
    std::shared_ptr<CaptureStream> monitor;

    MonitoredEngine();
    ~MonitoredEngine();
    MonitoredEngine(const MonitoredEngine&) = delete;
    MonitoredEngine& operator=(const MonitoredEngine&) = delete;
    bool ok() const { return engine && monitor; }
};

// A monitored engine on the test server and a folder holding a voice to play on it: `seconds` of
// noise at `amplitude` (from `seed`), a 16-bit mono WAV file named `name`. Check ready() first.
struct VoiceOnServer {
    MonitoredEngine server;
    QTemporaryDir dir;
    QString path;

    VoiceOnServer(const char* name, double amplitude, double seconds, unsigned seed);
    bool ready() const { return server.ok() && m_written; }

  private:
    bool m_written = false;
};

// Reads everything a capture stream holds for `ms` milliseconds, letting UI events run.
// Returns the samples and the engine frame of the first one.
std::pair<std::vector<float>, std::int64_t> collectCapture(CaptureStream& capture, int ms);

// Runs a measurement up to five times until it holds. The test server shares a machine whose
// stalls now and then make it drop a few milliseconds of sound, at times several times in a row;
// a fault of ours shows in every attempt, a dropout in some. Returns what the last attempt said
// was wrong, empty on success.
std::string measureUntilItHolds(const std::function<std::string()>& attempt);

// Kills the private test server and starts it again, as a restarted desktop sound server comes
// back (same socket, same devices); events keep running meanwhile. False when it did not start.
bool restartTestPulse();

// Sends a file or a generated signal into the virtual microphone (or another sink), in the
// background.
class MicFeed
{
  public:
    explicit MicFeed(QString sink = QString());
    ~MicFeed();
    bool play(const QString& wavPath);
    bool playSignal(const std::vector<float>& mono, int rate = 44100);
    // Waits for the end of what is playing; false on a time-out.
    bool waitFinished(int timeoutMs = 30000);
    // Whether nothing is playing any more (or nothing was started).
    bool finished() const { return m_process.state() == QProcess::NotRunning; }
    // Plays a file into the microphone and waits for its end: what a singer sings.
    bool sing(const QString& wavPath) { return play(wavPath) && waitFinished(); }

  private:
    QString m_sink;
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Records a source of the test server with parecord (stereo float, 44100 Hz) and gives back its
// channels' average.
class SourceRecording
{
  public:
    SourceRecording();
    ~SourceRecording();
    bool start(const QString& source);
    // Waits tailMs for sound still in the server's buffers, stops the recording and returns
    // what it heard.
    std::vector<float> stop(int tailMs = 300);

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

}  // namespace tunelarke::test

// Skips the current test unless the private test sound server is up.
#define REQUIRE_TEST_PULSE()                                                                       \
    do {                                                                                           \
        if (!::tunelarke::test::testPulseRunning())                                                \
            GTEST_SKIP() << "no private test sound server: run the tests through "                 \
                            "tests/with-test-pulse.sh (scripts/test.sh does)";                     \
    } while (0)
