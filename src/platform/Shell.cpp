// What the program asks of the desktop besides dialogs.
#include "Shell.h"

#include "engine/AudioBackend.h"
#include "engine/fx/SoundResult.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QUrl>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace tunelarke
{

// Passes addresses, documents and program starts to the desktop, reads the primary screen, and
// turns error numbers into text. QtShell tests its argument first and answers false without asking
// the desktop when the test fails. RecordingShell notes the call first and only then works out its
// answer, so a refused request is recorded too. Both judge addresses with isWebAddress, which
// wants a strictly parsed URL with a host, so a bare host name fails for lack of a scheme.
bool isWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

bool QtShell::openAddress(const QString& address)
{
    if (!isWebAddress(address))
        return false;
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

bool QtShell::openDocument(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    // A relative path is resolved against the current directory, and fromLocalFile escapes
    // characters such as '#', so they stay part of the file name.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool QtShell::openDocumentAt(const QString& path, const QString& section)
{
    if (!QFileInfo::exists(path))
        return false;
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // Set apart from the path, so only `section` becomes the fragment, even when the file name
    // holds a '#'.
    url.setFragment(section);
    return QDesktopServices::openUrl(url);
}

bool QtShell::startProgram(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return false;
    // True means only that the process was launched; it runs on by itself and its exit code is not
    // seen here.
    return QProcess::startDetached(program, arguments);
}

QRect QtShell::workArea() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect QtShell::screenArea() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

bool RecordingShell::openAddress(const QString& address)
{
    m_calls.push_back({Call::Address, address, {}});
    // Does not look at m_starts, so setStarts(false) leaves web addresses answering true.
    return isWebAddress(address);
}

bool RecordingShell::openDocument(const QString& path)
{
    m_calls.push_back({Call::Document, path, {}});
    return m_starts && QFileInfo::exists(path);
}

bool RecordingShell::openDocumentAt(const QString& path, const QString& section)
{
    // Recorded as the same kind as openDocument; the one-element argument list tells the two
    // apart, even when the section is empty.
    m_calls.push_back({Call::Document, path, {section}});
    return m_starts && QFileInfo::exists(path);
}

bool RecordingShell::startProgram(const QString& program, const QStringList& arguments)
{
    m_calls.push_back({Call::Program, program, arguments});
    return m_starts;
}

namespace
{

QString soundResultText(qint64 number)
{
    // Narrowing lets a 32-bit result match whether it was widened signed or unsigned: 4294967295
    // and -1 both become -1.
    switch (static_cast<std::int32_t>(number)) {
    case kSoundInvalidParam:
        return QStringLiteral("A value passed to the sound system was out of range.");
    case kSoundInvalidCall:
        return QStringLiteral("The sound system cannot do that now.");
    case kSoundControlUnavailable:
        return QStringLiteral("The sound buffer has no such control.");
    case kSoundBufferTooSmall:
        return QStringLiteral("The sound buffer is too short to carry effects.");
    case kSoundObjectNotFound:
        return QStringLiteral("The effect is not in the chain.");
    case kSoundNoInterface:
        return QStringLiteral("The effect does not offer that setting.");
    case kSoundClassNotRegistered:
        return QStringLiteral("The program has no such effect.");
    case kSoundFail:
        return QStringLiteral("The sound system could not do what was asked.");
    case kSoundOutOfMemory:
        return QStringLiteral("There is not enough memory.");
    default:
        return {};
    }
}

QString errnoText(qint64 number)
{
    if (number <= 0 || number > 4095)
        return {};
    // The C locale's text, the same whatever language the desktop speaks.
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!c)
        return {};
    // The text is copied into the QString before freelocale, since it may belong to the locale.
    const QString text = QString::fromLocal8Bit(strerror_l(static_cast<int>(number), c));
    freelocale(c);
    // The C library words unknown numbers this way, so 4000 gives an empty text.
    if (text.startsWith(QLatin1String("Unknown error")))
        return {};
    return text;
}

}  // namespace

QString systemErrorText(qint64 number)
{
    QString text;
    // Sources are tried in order and the first text that is not empty wins. The range is tested in
    // 64 bits, before the cast to int could cut the number.
    if (number >= kErrNoInput && number <= kErrServerSilent)
        text = soundErrorText(static_cast<int>(number));
    if (text.isEmpty())
        text = soundResultText(number);
    if (text.isEmpty())
        text = errnoText(number);
    return text.left(256);
}

}  // namespace tunelarke
