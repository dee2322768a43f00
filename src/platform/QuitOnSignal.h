// Ending the program from outside: a desktop logout (SIGTERM), Ctrl+C in a terminal (SIGINT) or
// the terminal closed (SIGHUP).
#pragma once

#include <QObject>

#include <vector>

class QSocketNotifier;

namespace tunelarke
{

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the UI thread, so that the program can end
// through its normal path (the recording completed, the players stopped before the engine) instead
// of being killed mid-write. The signal handler only writes a byte to a socket pair; the UI thread
// reads it. One object at a time; the previous handlers come back when it goes. UI thread only.
class QuitOnSignal final : public QObject
{
    Q_OBJECT
  public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

    // Whether the handlers are in place (a socket pair could be made).
    bool active() const { return m_notifier != nullptr; }

  signals:
    // SIGTERM, SIGINT or SIGHUP arrived; `number` says which.
    void received(int number);

  private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace tunelarke
