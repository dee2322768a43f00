// The busy pointer while a command works.
#pragma once

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace tunelarke
{

// Shows the busy pointer for the length of a scope, in a program with a screen, and restores the
// normal one when the scope ends, whichever way it ends. UI thread only.
class BusyPointer
{
  public:
    BusyPointer() : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyPointer()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

  private:
    bool m_shown;
};

}  // namespace tunelarke
