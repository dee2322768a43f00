// Message boxes and file dialogs on Qt.
#include "QtDialogs.h"

#include "FileFilter.h"

#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QMessageBox>
#include <QPushButton>

#include <set>
#include <utility>

#include <sys/stat.h>

namespace tunelarke {

QtDialogs::QtDialogs(QWidget* parent) : m_parent(parent) {}

QString QtDialogs::displayText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

MsgAnswer QtDialogs::MsgBox(const QString& text, const QString& title, MsgButtons buttons,
                            MsgIcon icon)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(title);
    // Plain text: the blanks the program puts before and after its words must stay visible.
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(text));
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case MsgButtons::OK:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case MsgButtons::OKCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    }
    const int pressed = box.exec();
    switch (pressed) {
    case QMessageBox::Ok: return MsgAnswer::OK;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    default:
        // Closed by the window manager without a button.
        return buttons == MsgButtons::OK ? MsgAnswer::OK
               : buttons == MsgButtons::YesNo ? MsgAnswer::No
                                              : MsgAnswer::Cancel;
    }
}

namespace {

// Leaves out of a file dialog's list the files it is told to hide, by device and inode, so that
// no other spelling of their path or link to them shows them either.
class HiddenFilesFilter final : public QSortFilterProxyModel
{
  public:
    HiddenFilesFilter(const QStringList& hidden, QObject* parent) : QSortFilterProxyModel(parent)
    {
        for (const QString& path : hidden) {
            struct stat st{};
            if (::stat(QFile::encodeName(path).constData(), &st) == 0)
                m_hidden.insert({st.st_dev, st.st_ino});
        }
    }

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || m_hidden.empty())
            return true;
        const QString path = files->filePath(files->index(row, 0, parent));
        struct stat st{};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return true;
        return !m_hidden.contains({st.st_dev, st.st_ino});
    }

  private:
    std::set<std::pair<dev_t, ino_t>> m_hidden;
};

QString runFileDialog(QWidget* parent, const FileDialogRequest& request, bool save)
{
    QFileDialog dialog(parent, request.title, request.initialFolder);
    if (!request.hiddenFiles.isEmpty()) {
        // Only the program's own dialog can leave files out of its list.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setProxyModel(new HiddenFilesFilter(request.hiddenFiles, &dialog));
    }
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!save)
        dialog.setFileMode((request.flags & FileMustExist) ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
    const QString filters = toQtNameFilters(parseFileFilter(request.filter));
    if (!filters.isEmpty())
        dialog.setNameFilter(filters);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (save && !request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace

QString QtDialogs::ShowOpen(const FileDialogRequest& request)
{
    return runFileDialog(m_parent, request, false);
}

QString QtDialogs::ShowSave(const FileDialogRequest& request)
{
    return runFileDialog(m_parent, request, true);
}

}  // namespace tunelarke
