// The program's entry: the application, the engine and the main window.
#include "frmsing.h"

#include "platform/AppPaths.h"
#include "engine/EngineFactory.h"
#include "engine/AudioEngine.h"
#include "platform/QtDialogs.h"
#include "engine/midi/SoundFontBank.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tunelarke"));
    QApplication::setApplicationVersion(QStringLiteral(TUNELARKE_VERSION));

    tunelarke::QtDialogs dialogs;
    if (!tunelarke::AppPaths::ensureProgramFolder()) {
        dialogs.MsgBox(QStringLiteral("Tunelarke cannot create its folder\r\n%1\r\nwhere it keeps "
                                      "the voice you record. Check that your home folder is "
                                      "writable and has free space.")
                           .arg(tunelarke::AppPaths::programFolder()),
                       QString::fromLatin1(tunelarke::kProgramTitle), tunelarke::MsgButtons::OK,
                       tunelarke::MsgIcon::Critical);
        return 1;
    }

    // The General MIDI SoundFont loads in the background while the window comes up.
    tunelarke::SoundFontBank soundFont;
    // PulseAudio when a server answers; otherwise the program still starts, silent.
    const auto engine = tunelarke::createDefaultEngine();
    if (!engine->isReal())
        qWarning("Tunelarke: %s; playing silently.", qPrintable(engine->startError()));

    tunelarke::frmsing window(*engine, soundFont, dialogs);
    dialogs.setParent(&window);
    window.show();
    return app.exec();
}
