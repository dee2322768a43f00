// Scripted dialogs: answers given in advance, for tests and tools.
#include "ScriptedDialogs.h"

namespace tunelarke
{

// Answers dialogs without opening a window: a call records what it was asked, takes the front
// answer of its queue or a default, runs the callback and returns. Message boxes and file dialogs
// have separate queues but share one list, in the order shown.
std::vector<ShownDialog> ScriptedDialogs::messages() const
{
    std::vector<ShownDialog> out;
    for (const ShownDialog& d : m_shown)
        if (d.kind == ShownDialog::Kind::Message)
            out.push_back(d);
    return out;
}

// The callback from setWhileShown stays in place.
void ScriptedDialogs::clear()
{
    m_shown.clear();
    m_messageAnswers.clear();
    m_fileAnswers.clear();
}

MsgAnswer ScriptedDialogs::MsgBox(const QString& text, const QString& title, MsgButtons buttons,
                                  MsgIcon icon)
{
    ShownDialog d;
    d.kind = ShownDialog::Kind::Message;
    d.text = text;
    d.title = title;
    d.buttons = buttons;
    d.icon = icon;
    if (!m_messageAnswers.empty()) {
        d.answer = m_messageAnswers.front();
        m_messageAnswers.pop_front();
        d.scripted = true;
    } else {
        // The same answers that QtDialogs::MsgBox gives for a box closed without a button.
        d.answer = buttons == MsgButtons::OK      ? MsgAnswer::OK
                   : buttons == MsgButtons::YesNo ? MsgAnswer::No
                                                  : MsgAnswer::Cancel;
    }
    // Recorded before the callback runs, so a box shown from inside it comes after this one.
    m_shown.push_back(d);
    // The callback gets the local copy, so a nested box that grows m_shown cannot invalidate it.
    if (m_whileShown)
        m_whileShown(d);
    return d.answer;
}

QString ScriptedDialogs::fileDialog(ShownDialog::Kind kind, const FileDialogRequest& request)
{
    ShownDialog d;
    d.kind = kind;
    d.title = request.title;
    d.request = request;
    // With no answer queued, fileAnswer stays empty, a cancel; `scripted` tells it from a queued
    // empty name.
    if (!m_fileAnswers.empty()) {
        d.fileAnswer = m_fileAnswers.front();
        m_fileAnswers.pop_front();
        d.scripted = true;
    }
    m_shown.push_back(d);
    if (m_whileShown)
        m_whileShown(d);
    return d.fileAnswer;
}

QString ScriptedDialogs::ShowOpen(const FileDialogRequest& request)
{
    return fileDialog(ShownDialog::Kind::Open, request);
}

QString ScriptedDialogs::ShowSave(const FileDialogRequest& request)
{
    return fileDialog(ShownDialog::Kind::Save, request);
}

}  // namespace tunelarke
