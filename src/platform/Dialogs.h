// Message boxes and file dialogs: one interface for the Qt and the scripted dialogs.
#pragma once

#include <QString>
#include <QStringList>

namespace tunelarke
{

// The program's own title: boxes with no title of their own carry it.
inline constexpr const char* kProgramTitle = "Tunelarke";

enum class MsgButtons { OK, OKCancel, YesNo };
enum class MsgIcon { None, Information, Critical, Question };
enum class MsgAnswer { OK, Cancel, Yes, No };

// Flag bits of the file dialogs, with the values the song and save commands pass.
enum FileDialogFlag : unsigned {
    HideReadOnly = 0x0004,   // no "open read-only" choice (our dialogs never offer one)
    FileMustExist = 0x1000,  // the open dialog returns only a file that exists
};

struct FileDialogRequest {
    QString title;
    QString initialFolder;
    // "Name (*.a;*.b)|*.a;*.b", several such pairs joined by '|'.
    QString filter;
    unsigned flags = 0;
    QString fileName;  // proposed file name, usually empty
    // Save dialogs: the extension (no dot) the dialog adds to a name typed without one, before
    // it asks whether to replace a file of that name. Empty for none.
    QString defaultSuffix;
    // Files the dialog does not list, whatever the filter (compared as the same file, whatever
    // the spelling or link).
    QStringList hiddenFiles;
};

// Every blocking interaction with the user goes through this interface, so that windows can be
// tested with a scripted implementation. All methods: UI thread only; they block until answered.
class Dialogs
{
  public:
    virtual ~Dialogs() = default;

    // A modal message box showing text and title exactly as given (a lone carriage return and a
    // carriage return with line feed are one line break). Returns the button pressed; closing the
    // box without a button answers Cancel (OK-Cancel) or OK (OK only).
    virtual MsgAnswer MsgBox(const QString& text, const QString& title, MsgButtons buttons,
                             MsgIcon icon) = 0;

    // Open and save dialogs: the chosen full path, or an empty string when the user cancels.
    virtual QString ShowOpen(const FileDialogRequest& request) = 0;
    virtual QString ShowSave(const FileDialogRequest& request) = 0;
};

}  // namespace tunelarke
