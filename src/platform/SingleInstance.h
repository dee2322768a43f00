// One running copy of the program per user: a lock file and a local socket.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace tunelarke
{

// The check that only one copy of the program runs for a user. The first copy holds a lock file in
// the program folder and listens on a local socket only that user may reach; a later copy finds
// the lock held by a live process and asks the first, through the socket, to come to the front.
// A lock whose holder has died is taken over. UI thread only.
class SingleInstance final : public QObject
{
    Q_OBJECT
  public:
    enum class Role {
        First,   // this copy holds the lock and listens for later copies
        Second,  // another live copy holds the lock
        Failed,  // the check itself failed (folder unwritable, socket refused): run as the only
                 // copy
    };

    static constexpr int kRequestLimit = 256;       // bytes of one request
    static constexpr int kRequestTimeoutMs = 1000;  // to send it, once connected
    static constexpr int kAskTimeoutMs = 2000;      // a later copy's whole attempt

    // `folder` holds the lock file; `key` names the lock and, with the user's id, the socket.
    SingleInstance(const QString& folder, const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or finds its live holder. Runs once, before anything else of the program.
    Role check();
    Role role() const { return m_role; }

    // A later copy: asks the first to come to the front, passing the desktop's activation token
    // (may be empty). Answers whether the first acknowledged within kAskTimeoutMs. Blocks.
    bool askFirstToShow(const QByteArray& activationToken);

    // The socket's path: in the user's runtime folder (or a private folder of the user's own in
    // the temporary folder), named by the key and the program folder. Empty when no such folder
    // can be had: then no socket is made or asked.
    QString serverName() const;
    // The folder the socket lives in, checked to be the user's own and closed to others; empty
    // when there is none.
    static QString socketFolder();
    // `candidate` when it is a folder (not a link) of this user's that nobody else may enter.
    static QString privateFolder(const QString& candidate);

    // The desktop's activation token this copy was started with (empty when none).
    static QByteArray startupActivationToken();

  signals:
    // A later copy asked this one to come to the front, with its activation token.
    void showRequested(const QByteArray& activationToken);

  private:
    void acceptConnections();

    QString m_folder;
    QString m_key;
    Role m_role = Role::Failed;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

}  // namespace tunelarke
