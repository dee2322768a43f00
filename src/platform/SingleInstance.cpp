// One running copy of the program per user: a lock file and a local socket.
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace tunelarke
{

namespace
{

// What a later copy sends: the word, a blank, the activation token, a line feed.
constexpr char kShowWord[] = "show";
constexpr char kAcknowledge[] = "ok\n";

}  // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& key, QObject* parent)
    : QObject(parent), m_folder(folder), m_key(key)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::privateFolder(const QString& candidate)
{
    if (candidate.isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(candidate);
    struct stat st {
    };
    // A folder of this user's own that nobody else may enter; a link is never followed.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        return {};
    return candidate;
}

QString SingleInstance::socketFolder()
{
    if (const QString runtime = privateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        !runtime.isEmpty())
        return runtime;
    // No runtime folder of the user's: one of its own in the shared temporary folder, made
    // private, and used only when it is the user's and private still.
    const QString own =
        QDir(QDir::tempPath()).filePath(QStringLiteral("tunelarke-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return privateFolder(own);
}

QString SingleInstance::serverName() const
{
    const QString folder = socketFolder();
    if (folder.isEmpty())
        return {};
    // Copies of one user with two program folders (two homes) are two first copies: each has a
    // socket of its own.
    const QByteArray home = QDir(m_folder).absolutePath().toUtf8();
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(12));
    return QDir(folder).filePath(QStringLiteral("%1-%2.socket").arg(m_key, tag));
}

QByteArray SingleInstance::startupActivationToken()
{
    return qgetenv("XDG_ACTIVATION_TOKEN");
}

SingleInstance::Role SingleInstance::check()
{
    if (!QDir().mkpath(m_folder))
        return m_role = Role::Failed;
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(m_key + QStringLiteral(".lock")));
    // Stale only when its holder has died, never by its age: a copy may run for days.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        const bool held = m_lock->error() == QLockFile::LockFailedError;
        m_lock.reset();
        return m_role = held ? Role::Second : Role::Failed;
    }
    const QString name = serverName();
    if (name.isEmpty()) {
        qWarning("Tunelarke: no private folder for the socket later copies would use");
        return m_role = Role::First;  // still the only copy: the lock says so
    }
    // Holding the lock, any socket file left is a crashed copy's.
    QLocalServer::removeServer(name);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qWarning("Tunelarke: cannot listen for later copies: %s",
                 qPrintable(m_server->errorString()));
        m_server.reset();
        return m_role = Role::First;  // still the only copy: the lock says so
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return m_role = Role::First;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // One short request a connection, within its time; anything else is dropped.
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
        timeout->start(kRequestTimeoutMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->read(kRequestLimit + 1 - buffer->size()));
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0) {
                if (buffer->size() > kRequestLimit)
                    socket->abort();
                return;
            }
            const QByteArray request = buffer->left(end);
            buffer->clear();
            const QByteArray word(kShowWord);
            if (request != word && !request.startsWith(word + ' ')) {
                socket->abort();
                return;
            }
            QByteArray token = request.mid(word.size() + 1).trimmed();
            socket->write(kAcknowledge);
            socket->flush();
            socket->disconnectFromServer();
            emit showRequested(token);
        });
    }
}

bool SingleInstance::askFirstToShow(const QByteArray& activationToken)
{
    const QDeadlineTimer deadline(kAskTimeoutMs);
    const QString name = serverName();
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    // The first copy may still be starting: try again until it listens, within the bound.
    while (true) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    QByteArray request(kShowWord);
    QByteArray token = activationToken.left(kRequestLimit - request.size() - 2);
    token.replace('\n', ' ');
    if (!token.isEmpty())
        request += ' ' + token;
    request += '\n';
    socket.write(request);
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    answer += socket.readAll();
    socket.abort();
    return answer == kAcknowledge;
}

}  // namespace tunelarke
