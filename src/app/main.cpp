// The program's entry: the start-up, then the event loop.
#include "Program.h"
#include "frmsing.h"

#include "platform/AppPaths.h"
#include "platform/QtDialogs.h"
#include "platform/Shell.h"

#include <QApplication>

// Lends dialogs and a desktop shell to the program, then enters the event loop only when start()
// returns no exit status.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    tunelarke::Program::applyIdentity();

    // Locals are destroyed in reverse order, so the program goes before the dialogs and shell it
    // points to.
    tunelarke::QtDialogs dialogs;
    tunelarke::QtShell shell;
    tunelarke::StartOptions options;
    options.dialogs = &dialogs;
    options.shell = &shell;
    options.instanceFolder = tunelarke::AppPaths::programFolder();
    options.quitOnSignals = true;
    tunelarke::Program program(options);
    if (const auto status = program.start())
        return *status;
    dialogs.setParent(program.window());
    return app.exec();
}
