// Message boxes and file dialogs on Qt.
#pragma once

#include "Dialogs.h"

class QWidget;

namespace tunelarke
{

// The dialogs a user sees: Qt message boxes and file dialogs, modal to the given parent.
class QtDialogs final : public Dialogs
{
  public:
    explicit QtDialogs(QWidget* parent = nullptr);

    // The window the dialogs are modal to; may change once the main window exists.
    void setParent(QWidget* parent) { m_parent = parent; }

    MsgAnswer MsgBox(const QString& text, const QString& title, MsgButtons buttons,
                     MsgIcon icon) override;
    QString ShowOpen(const FileDialogRequest& request) override;
    QString ShowSave(const FileDialogRequest& request) override;

    // The text as a message box shows it: "\r\n" and a lone "\r" become one line break.
    static QString displayText(const QString& text);

  private:
    QWidget* m_parent;
};

}  // namespace tunelarke
