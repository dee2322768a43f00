// Scripted dialogs: answers given in advance, for tests and tools.
#pragma once

#include "Dialogs.h"

#include <deque>
#include <functional>
#include <vector>

namespace tunelarke
{

// What a scripted dialog was asked to show, exactly as the caller passed it.
struct ShownDialog {
    enum class Kind { Message, Open, Save };
    Kind kind = Kind::Message;
    // Message boxes
    QString text;
    QString title;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    // File dialogs
    FileDialogRequest request;
    // The answer given, and whether it came from the script or was the default
    // (the button that closing the box gives; an empty name for a file dialog).
    MsgAnswer answer = MsgAnswer::OK;
    QString fileAnswer;
    bool scripted = false;
};

// Dialogs for tests: records every box and answers from a script, in order.
// A box shown with no scripted answer left gets the answer closing it would give.
class ScriptedDialogs final : public Dialogs
{
  public:
    // Queue the answer of the next message box.
    void answerMessage(MsgAnswer answer) { m_messageAnswers.push_back(answer); }
    // Queue the answer of the next open or save dialog; an empty name is a cancel.
    void answerFile(const QString& path) { m_fileAnswers.push_back(path); }
    // Called while a box is "open", before it answers: lets a test act at that moment.
    void setWhileShown(std::function<void(const ShownDialog&)> f) { m_whileShown = std::move(f); }

    const std::vector<ShownDialog>& shown() const { return m_shown; }
    std::vector<ShownDialog> messages() const;
    void clear();
    // Answers queued but never used.
    std::size_t unusedAnswers() const { return m_messageAnswers.size() + m_fileAnswers.size(); }

    MsgAnswer MsgBox(const QString& text, const QString& title, MsgButtons buttons,
                     MsgIcon icon) override;
    QString ShowOpen(const FileDialogRequest& request) override;
    QString ShowSave(const FileDialogRequest& request) override;

  private:
    QString fileDialog(ShownDialog::Kind kind, const FileDialogRequest& request);

    std::deque<MsgAnswer> m_messageAnswers;
    std::deque<QString> m_fileAnswers;
    std::vector<ShownDialog> m_shown;
    std::function<void(const ShownDialog&)> m_whileShown;
};

}  // namespace tunelarke
