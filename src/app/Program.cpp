// The program's start-up: one running copy, the splash, the sound engine and the main window.
#include "Program.h"

#include "engine/FileAccess.h"
#include "voice/TakeWriter.h"

#include "Shutdown.h"
#include "Splash.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/midi/SoundFontBank.h"
#include "frmsing.h"
#include "karaoke/LyricPanel.h"
#include "platform/AppPaths.h"
#include "platform/Dialogs.h"
#include "platform/DisplayLoss.h"
#include "platform/ProgramSettings.h"
#include "platform/QuitOnSignal.h"
#include "platform/SingleInstance.h"
#include "widgets/BusyPointer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tunelarke
{

Program::Program(StartOptions options, QObject* parent) : QObject(parent), m_o(std::move(options))
{
    if (!m_o.makeEngine)
        m_o.makeEngine = [](StartError*) { return createDefaultEngine(); };
}

Program::~Program()
{
    // The window and everything playing through it go before the engine, the engine before the
    // SoundFont its synthesisers read.
    m_window.reset();
    m_engine.reset();
    m_ownSoundFont.reset();
}

QString Program::noEngineText()
{
    return QStringLiteral("You dont have any Directx 8.1 drivers install on your system ,Install "
                          "it from the CD or "
                          "You can download Directx8.1 from ")
           + QString::fromLatin1(DownloadSiteAddress) + QLatin1Char(' ');
}

QString Program::startErrorText(const StartError& error)
{
    return error.description + QStringLiteral("   ") + QString::number(error.number);
}

QString Program::greeting()
{
    return QStringLiteral(
        "        Tunelarke karaoke recorder \r\n       Push the Load song - button \r\n"
        "      ( near the START HERE .) ");
}

std::optional<int> Program::endAsLaterCopy()
{
    // The running copy comes forward; this one asks its question and ends whatever the answer.
    m_instance->askFirstToShow(SingleInstance::startupActivationToken());
    QGuiApplication::setApplicationDisplayName(QGuiApplication::applicationDisplayName()
                                               + QString::fromLatin1(kDuplicateSuffix));
    m_o.dialogs->MsgBox(QStringLiteral("     Do you want to exit ?"),
                        QString::fromLatin1(kProgramTitle), MsgButtons::OKCancel,
                        MsgIcon::Question);
    return 0;
}

void Program::closeSplash()
{
    if (m_splash)
        m_splash->close();
    m_splash.reset();
}

int Program::fail(const StartError& error)
{
    if (error.number == kNoEngineError)
        m_o.dialogs->MsgBox(noEngineText(), QString::fromLatin1(kProgramTitle), MsgButtons::OK,
                            MsgIcon::Critical);
    else
        m_o.dialogs->MsgBox(startErrorText(error), QString::fromLatin1(kProgramTitle),
                            MsgButtons::OK, MsgIcon::Critical);
    closeSplash();
    return 1;
}

std::optional<int> Program::start()
{
    // Whether this is the first start for this user, seen before the running-copy check puts its
    // lock into the program folder.
    const bool folderExisted = QFileInfo(AppPaths::programFolder()).isDir();
    // One copy a user: checked before anything is opened, so a later copy opens nothing.
    if (!m_o.instanceFolder.isEmpty()) {
        m_instance = std::make_unique<SingleInstance>(m_o.instanceFolder, m_o.instanceKey);
        switch (m_instance->check()) {
        case SingleInstance::Role::Second:
            return endAsLaterCopy();
        case SingleInstance::Role::First:
            connect(m_instance.get(), &SingleInstance::showRequested, this, &Program::bringToFront);
            break;
        case SingleInstance::Role::Failed:
            qWarning(
                "Tunelarke: the check for another running copy failed; starting as the only one.");
            break;
        }
    }

    std::optional<BusyPointer> busy(std::in_place);
    if (m_o.showSplash) {
        m_splash = std::make_unique<splash>();
        m_splash->showNow();
    }

    // The sound engine, kept for the program's life: the sound server when one answers, silent
    // otherwise; only when no engine at all can be made does the program stop here.
    StartError error;
    m_engine = m_o.makeEngine(&error);
    if (!m_engine) {
        if (error.number == 0)
            error.number = kNoEngineError;
        return fail(error);
    }
    if (!m_engine->isReal())
        qWarning("Tunelarke: %s; playing silently.", qPrintable(m_engine->startError().text));
    // The sound server's connections are up: whatever umask they left, the folder and the files
    // made from here on get the user's own.
    restoreUserUmask();
    if (!AppPaths::ensureProgramFolder()) {
        const int why = errno ? errno : EACCES;
        return fail(
            {why, QStringLiteral(
                      "Tunelarke cannot create its folder %1, where it keeps the voice you record. "
                      "Check that your home folder is writable and has free space.")
                      .arg(QDir::toNativeSeparators(AppPaths::programFolder()))});
    }
    keepTakeSafe();
    // A first start puts the demo songs where the song dialog opens, so there is something to sing.
    if (!folderExisted)
        AppPaths::copyDemoSongs();
    // The General MIDI SoundFont loads in the background while the window comes up.
    SoundFontBank* soundFont = m_o.soundFont;
    if (!soundFont) {
        m_ownSoundFont = std::make_unique<SoundFontBank>();
        soundFont = m_ownSoundFont.get();
    }

    WindowOptions windowOptions;
    windowOptions.failure = m_o.initFailure;
    windowOptions.shell = m_o.shell;
    m_window = std::make_unique<frmsing>(*m_engine, *soundFont, *m_o.dialogs, windowOptions);
    if (!m_window->initialised()) {
        m_window.reset();
        closeSplash();
        return 1;
    }
    closeSplash();
    restoreUserUmask();  // the window's own connections to the server (devices, mixer)
    m_window->show();
    m_window->Picture1().Print(greeting());
    if (m_o.quitOnSignals) {
        m_quitOnSignal = std::make_unique<QuitOnSignal>();
        connect(m_quitOnSignal.get(), &QuitOnSignal::received, this, &Program::endFromOutside);
        DisplayLoss::watch([this] {
            if (m_window)
                m_window->shutdown().keepFilesOnLostDisplay();
        });
    }
    busy.reset();
    return std::nullopt;
}

void Program::keepTakeSafe()
{
    // The take of a run that was killed (or lost its power) has a header behind what reached
    // the disk: it is made to match before anything could read the take.
    static std::string takePath;
    takePath = QFile::encodeName(AppPaths::takeFile()).toStdString();
    TakeWriter::repair(takePath.c_str());
    // A run that ends without its shutdown (the display's connection lost: the window system's
    // library ends the process at once) leaves the take's header matching what is on the disk.
    static const bool registered = [] {
        return std::atexit([] { TakeWriter::repair(takePath.c_str()); }) == 0;
    }();
    (void)registered;
}

void Program::applyIdentity()
{
    QApplication::setApplicationName(QStringLiteral("Tunelarke"));
    QApplication::setApplicationVersion(QStringLiteral(TUNELARKE_VERSION));
    // Docks on Wayland match the window to its desktop entry, and so show its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(TUNELARKE_APP_ID));
    QIcon icon;
    for (const int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/" TUNELARKE_APP_ID "-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
}

void Program::endFromOutside()
{
    if (m_window)
        m_window->shutdown().fromOutside();
    else
        QCoreApplication::exit(0);
}

void Program::bringToFront(const QByteArray& activationToken)
{
    ++m_frontRequests;
    frmsing* window = m_window.get();
    if (!window)
        return;
    window->showNormal();
    window->raise();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // The compositor lets a window take the focus only with the token the desktop gave the
        // copy the singer just started; without one it can only ask for attention.
        if (!activationToken.isEmpty()) {
            qputenv("XDG_ACTIVATION_TOKEN", activationToken);
            window->activateWindow();
            qunsetenv("XDG_ACTIVATION_TOKEN");
        } else {
            QApplication::alert(window);
        }
    } else {
        window->activateWindow();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace tunelarke
