// tunelarke-tool record: a take from the recording input, as the program records it.
#include "VoiceRecord.h"

#include "engine/AudioEngine.h"
#include "engine/CaptureDevice.h"
#include "engine/EngineEventHost.h"
#include "engine/EngineFactory.h"
#include "platform/Dialogs.h"
#include "platform/RecordingInput.h"
#include "voice/VoiceRecorder.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace tunelarke
{

namespace
{

// Signal handlers may do very little, so this one just sets a flag that the recording loop polls.
std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int)
{
    g_interrupted.store(true);
}

// Message boxes as lines on the terminal; every question is answered with its first button.
class ConsoleDialogs final : public Dialogs
{
  public:
    MsgAnswer MsgBox(const QString& text, const QString& title, MsgButtons buttons,
                     MsgIcon) override
    {
        QString plain = text;
        // The pairs are replaced first, since replacing single carriage returns first would turn
        // each pair into two line breaks.
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        std::fprintf(stderr, "record: %s: %s\n", qPrintable(title), qPrintable(plain));
        return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::OK;
    }
    QString ShowOpen(const FileDialogRequest&) override { return {}; }
    QString ShowSave(const FileDialogRequest&) override { return {}; }
};

}  // namespace

// Records through the program's own VoiceRecorder, with the terminal in place of its message
// boxes. An event loop runs while it records, until the time is up or a signal has set the flag,
// and the totals are read after the recorder has stopped. Without a real engine it says so and
// goes on with silence.
int runRecord(const QStringList& args)
{
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: tunelarke-tool record FILE [--seconds N]\n");
        return 2;
    }
    // Zero or less means no limit, so recording then lasts until it is interrupted.
    double seconds = -1.0;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2)
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
    const QString path = QFileInfo(args[0]).absoluteFilePath();

    const auto engine = createDefaultEngine();
    if (!engine->isReal())
        std::fprintf(stderr, "record: %s; recording silence.\n",
                     qPrintable(engine->startError().text));
    RecordingInput input;
    EngineEventHost events(*engine);
    ConsoleDialogs dialogs;
    SoundError error;
    std::shared_ptr<CaptureDevice> device =
        CaptureDevice::create(*engine, input, QString(), &error);
    // The recorder gets the path and the device through functions that refer to these locals, so
    // both must be declared before it and outlive it.
    VoiceRecorder recorder(
        *engine, events, dialogs, [&] { return path; }, [&] { return device; });

    // The handlers are in place before recording starts, so an interruption during the start is
    // remembered and the first check of the watch timer ends the take in the normal way.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    // Read before StartRecording, so the delay printed at the end includes the time the start
    // took: a first frame 441 frames later is 10 ms at 44100 Hz.
    const std::int64_t asked = engine->heardFrameNow();
    recorder.StartRecording();
    // StartRecording's outcome is read from the recorder's state, and without capture there is no
    // take to wait for.
    if (!recorder.isCapturing())
        return 1;
    std::fprintf(stderr, "record: recording into %s%s\n", qPrintable(path),
                 seconds > 0 ? "" : " until interrupted (Ctrl+C)");

    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (g_interrupted.load() || (seconds > 0 && elapsed.count() >= seconds))
            loop.quit();
    });
    // The flag and the time are checked every 20 ms, so a take can run past the asked length by
    // about that much.
    watch.start(20);
    loop.exec();
    recorder.StopRecording();

    const double recorded =
        double(recorder.bytesWritten()) / VoiceRecorder::kCaptureFormat.avgBytesPerSec;
    // Where the take starts against the moment recording was asked for, on the engine's clock:
    // what the sound server kept of the start.
    const double late =
        recorder.firstEngineFrame() < 0
            ? 0.0
            : double(recorder.firstEngineFrame() - asked) * 1000.0 / AudioEngine::kSampleRate;
    std::printf(
        "%s: %.3f s, %lld bytes of sound, from %.1f ms after the start, %llu gap(s) of lost "
        "sound filled (%llu frames)\n",
        qPrintable(path), recorded, static_cast<long long>(recorder.bytesWritten()), late,
        static_cast<unsigned long long>(recorder.gaps()),
        static_cast<unsigned long long>(recorder.lostFrames()));
    // The summary is printed even after a failed write, and only the exit code tells the two
    // apart.
    return recorder.writeFailed() ? 1 : 0;
}

}  // namespace tunelarke
