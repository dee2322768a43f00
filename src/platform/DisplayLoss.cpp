// Completing the program's files when the display goes away, before the process ends.
#include "DisplayLoss.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tunelarke
{

namespace
{

std::function<void()>& keepFilesHook()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // initialized.
    static std::function<void()> hook;
    return hook;
}

QtMessageHandler previousHandler = nullptr;
bool installed = false;
std::atomic<bool> ending{false};

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    const QCoreApplication* app = QCoreApplication::instance();
    // The exchange comes last, so only a loss report on the application's thread sets the flag.
    // Messages logged on this thread while the hook runs come back through here, and a second
    // report stops at this test.
    if (!DisplayLoss::isLossReport(message) || !app || QThread::currentThread() != app->thread()
        || ending.exchange(true))
        return;
    std::fprintf(stderr, "Tunelarke: the display went away; the take and the song being saved are "
                         "completed before the program ends.\n");
    if (keepFilesHook())
        keepFilesHook()();
    // _Exit need not flush the stdio buffers, so all output streams are written out first.
    std::fflush(nullptr);
    // Nothing is destroyed under the sound threads: the process ends here, as the library would.
    std::_Exit(1);
}

}  // namespace

void DisplayLoss::watch(std::function<void()> keepFiles)
{
    keepFilesHook() = std::move(keepFiles);
    // A later call only replaces the hook; installing again would make handleMessage its own
    // previous handler, and it would call itself without end.
    if (!installed) {
        previousHandler = qInstallMessageHandler(handleMessage);
        installed = true;
    }
}

bool DisplayLoss::isLossReport(const QString& message)
{
    // Only the start is compared, so the error number and other text that follow may vary.
    return message.startsWith(QLatin1String("The X11 connection broke"))
           || message.startsWith(QLatin1String("The Wayland connection broke"))
           || message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"))
           || message.startsWith(QLatin1String("Lost connection to Wayland compositor"));
}

}  // namespace tunelarke
