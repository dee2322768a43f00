#include "TestPulse.h"

#include "Signal.h"
#include "TakeFile.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureStream.h"
#include "engine/EngineFactory.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace tunelarke::test
{

namespace
{
QString envOr(const char* name, const char* fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}
}  // namespace

std::unique_ptr<AudioEngine> serverEngine()
{
    SoundError error;
    auto engine = createPulseEngine(&error);
    EXPECT_TRUE(engine) << error.text.toStdString();
    return engine;
}

MonitoredEngine::MonitoredEngine()
{
    SoundError error;
    engine = createPulseEngine(&error);
    EXPECT_NE(engine, nullptr) << error.text.toStdString();
    if (!engine)
        return;
    monitor = engine->openCapture(testSinkMonitor(), &error);
    EXPECT_NE(monitor, nullptr) << error.text.toStdString();
}

MonitoredEngine::~MonitoredEngine()
{
    if (engine && monitor)
        engine->closeCapture(monitor);
}

bool testPulseRunning()
{
    return !qEnvironmentVariableIsEmpty("TUNELARKE_TEST_PULSE");
}

QString testSink()
{
    return envOr("TUNELARKE_TEST_SINK", "tunelarke_test_out");
}
QString testSinkMonitor()
{
    return testSink() + QStringLiteral(".monitor");
}
QString testMic()
{
    return envOr("TUNELARKE_TEST_MIC", "tunelarke_test_mic");
}
QString testRoom()
{
    return envOr("TUNELARKE_TEST_ROOM", "tunelarke_test_room");
}
QString testMicFeed()
{
    return envOr("TUNELARKE_TEST_MIC_FEED", "tunelarke_test_mic_feed");
}

bool testServerIsPipeWire()
{
    return qEnvironmentVariable("TUNELARKE_TEST_SERVER") == QLatin1String("pipewire");
}

bool testMicResamples()
{
    // PipeWire runs its graph at 48 kHz; the test microphone's 44100 Hz goes through it.
    return testServerIsPipeWire();
}

VoiceOnServer::VoiceOnServer(const char* name, double amplitude, double seconds, unsigned seed)
    : path(dir.filePath(QString::fromLatin1(name))),
      m_written(writePcm16(path, toPcm16(noise(amplitude, seconds, seed))))
{
}

std::pair<std::vector<float>, std::int64_t> collectCapture(CaptureStream& capture, int ms)
{
    std::vector<float> all;
    std::int64_t firstFrame = -1;
    std::vector<float> block(4096);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        if (firstFrame < 0 && capture.available() > 0)
            firstFrame = capture.nextReadEngineFrame();
        const std::size_t n =
            capture.read(block.data(), block.size() / std::size_t(capture.channels()));
        all.insert(all.end(), block.begin(),
                   block.begin() + std::ptrdiff_t(n) * capture.channels());
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {all, firstFrame};
}

bool restartTestPulse()
{
    QProcess restart;
    restart.start(qEnvironmentVariable("TUNELARKE_TEST_PULSE_RESTART"), {});
    if (!restart.waitForStarted())
        return false;
    while (restart.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return restart.exitStatus() == QProcess::NormalExit && restart.exitCode() == 0;
}

MicFeed::MicFeed(QString sink) : m_sink(sink.isEmpty() ? testMicFeed() : std::move(sink)) {}

MicFeed::~MicFeed()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool MicFeed::play(const QString& wavPath)
{
    // Half a second of buffer. A feed asking for a short latency makes the feed sink change its
    // block size as it connects, and the microphone then drops what it had buffered; and with the
    // server's default buffer (about 40 ms on PipeWire) a feed starved by a busy machine
    // underruns, and the microphone's sound skips a cycle or stands still for one, which every
    // recording client hears: not what a microphone does.
    m_process.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=500"),
                                               QStringLiteral("--device=") + m_sink, wavPath});
    return m_process.waitForStarted(5000);
}

bool MicFeed::playSignal(const std::vector<float>& mono, int rate)
{
    const QString path = m_dir.filePath(QStringLiteral("feed.wav"));
    return writeMono(path, mono, rate) && play(path);
}

bool MicFeed::waitFinished(int timeoutMs)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

SourceRecording::SourceRecording() = default;

SourceRecording::~SourceRecording()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool SourceRecording::start(const QString& source)
{
    m_process.start(QStringLiteral("parecord"),
                    {QStringLiteral("--device=") + source, QStringLiteral("--rate=44100"),
                     // Both channels, averaged on reading: servers differ in how they mix them.
                     QStringLiteral("--channels=2"), QStringLiteral("--format=float32le"),
                     QStringLiteral("--latency-msec=50"), QStringLiteral("--file-format=wav"),
                     m_dir.filePath(QStringLiteral("heard.wav"))});
    if (!m_process.waitForStarted(5000))
        return false;
    // The stream takes a moment to connect, and its first few hundred milliseconds may be
    // dropped: the recording counts as started once sound keeps arriving in the file.
    const QString path = m_dir.filePath(QStringLiteral("heard.wav"));
    QElapsedTimer clock;
    clock.start();
    qint64 arrivedAt = -1;
    while (clock.elapsed() < 5000 && m_process.state() == QProcess::Running) {
        QThread::msleep(20);
        const qint64 size = QFileInfo(path).size();
        if (size > 4096 && arrivedAt < 0)
            arrivedAt = size;
        if (arrivedAt >= 0 && size > arrivedAt + 44100 * 8 / 10)
            return true;
    }
    return false;
}

std::vector<float> SourceRecording::stop(int tailMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return {};
    // What was played last is still on its way through the server's buffers.
    QThread::msleep(tailMs);
    // SIGTERM lets parecord complete the file's header.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    return readMono(m_dir.filePath(QStringLiteral("heard.wav")));
}

std::string measureUntilItHolds(const std::function<std::string()>& attempt)
{
    std::string problem;
    for (int i = 0; i < 5; ++i) {
        problem = attempt();
        if (problem.empty())
            break;
    }
    return problem;
}

}  // namespace tunelarke::test
