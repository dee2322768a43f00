// tunelarke-tool start-bench and window-shot: the program's start-up and end, measured and seen.
#include "StartBench.h"

#include "app/InitSequence.h"
#include "app/Program.h"
#include "app/Shutdown.h"
#include "app/frmsing.h"
#include "engine/midi/SoundFontBank.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Shell.h"
#include "voice/VoiceRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace tunelarke
{

namespace
{

// Runs the whole Program with scripted answers, either to time its start and end or to take a
// picture of its window. Both commands get their StartOptions here, with a temporary folder and an
// instance key of the bench's own. The options keep pointers to the dialogs and the shell, so
// these are declared before the Program and outlive it. The start bench goes through start, a
// short recording and Shutdown in that order, and collects the figures for one JSON object on the
// way.
StartOptions options(ScriptedDialogs& dialogs, QtShell& shell, const QTemporaryDir& dir)
{
    StartOptions o;
    o.dialogs = &dialogs;
    o.shell = &shell;
    o.instanceFolder = dir.path();
    o.instanceKey = QStringLiteral("tunelarke-bench");
    return o;
}

}  // namespace

int runStartBench(const QStringList& args)
{
    double seconds = 1.0;
    for (qsizetype i = 0; i < args.size(); ++i)
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble();
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    QtShell shell;
    QElapsedTimer clock;
    clock.start();
    auto program = std::make_unique<Program>(options(dialogs, shell, dir));
    // start() gives a value only when the program is not to go on; that value is the status
    // printed here.
    if (const auto status = program->start()) {
        std::fprintf(stderr, "start-bench: the program did not start (%d)\n", *status);
        return 1;
    }
    const double shownMs = clock.nsecsElapsed() / 1e6;
    // Read before any event loop of the bench runs, so it tells the state at the moment start()
    // returned.
    const bool soundFontLoading = program->soundFont() && !program->soundFont()->isLoaded();
    frmsing& window = *program->window();
    QJsonArray steps;
    const InitSequence& init = window.initSteps();
    // ran() and microseconds() run in parallel: entry i of one belongs to entry i of the other.
    // ran()[i] is the step's number, by which name() finds its text; 2500 microseconds print as
    // 2.5.
    for (std::size_t i = 0; i < init.ran().size(); ++i)
        steps.append(
            QJsonObject{{QStringLiteral("step"), init.ran()[i]},
                        {QStringLiteral("name"), QString::fromLatin1(init.name(init.ran()[i]))},
                        {QStringLiteral("ms"), init.microseconds()[i] / 1000.0}});

    // A take records while the singer chooses to end.
    window.txtPathToFile().setText(dir.filePath(QStringLiteral("take.wav")));
    window.recorder().StartRecording();
    const bool recording = window.recorder().isCapturing();
    QEventLoop wait;
    QTimer::singleShot(int(seconds * 1000), &wait, &QEventLoop::quit);
    wait.exec();

    // The answer has to be waiting before Shutdown() asks its question, as nobody is there to give
    // it.
    dialogs.answerMessage(MsgAnswer::OK);
    QElapsedTimer end;
    // The zero timer fires once exec() below is running. Qt ignores a quit asked for before its
    // loop runs, so calling Shutdown() directly here could leave exec() waiting.
    QTimer::singleShot(0, [&] {
        end.start();
        window.Shutdown();
    });
    const int status = QCoreApplication::exec();
    program.reset();  // the window and the engine go here, as when main returns
    // `window` refers into the program released above and must not be used from here on; the `end`
    // clock is a local and still valid.
    const double endMs = end.nsecsElapsed() / 1e6;

    QJsonObject out{{QStringLiteral("start_to_window_shown_ms"), shownMs},
                    {QStringLiteral("soundfont_loading_when_shown"), soundFontLoading},
                    {QStringLiteral("steps"), steps},
                    {QStringLiteral("recording_at_exit"), recording},
                    {QStringLiteral("exit_answer_to_released_ms"), endMs},
                    {QStringLiteral("exit_status"), status}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}

int runWindowShot(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: window-shot OUT.png\n");
        return 2;
    }
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    QtShell shell;
    StartOptions o = options(dialogs, shell, dir);
    o.showSplash = false;
    Program program(o);
    if (program.start())
        return 1;
    // Events run for 300 ms so that the window can lay itself out and paint before it is grabbed.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    // Qt takes the picture's format from the file name's suffix, so a name without a known one
    // fails here.
    if (!program.window()->grab().save(args[0])) {
        std::fprintf(stderr, "window-shot: cannot write %s\n", qPrintable(args[0]));
        return 1;
    }
    return 0;
}

}  // namespace tunelarke
