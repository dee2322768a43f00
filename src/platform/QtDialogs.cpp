// Message boxes and file dialogs on Qt.
#include "QtDialogs.h"

#include "FileFilter.h"
#include "ForeignNames.h"

#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>

#include <memory>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace tunelarke
{

// Shows modal message boxes and file dialogs and turns what the user did into the program's own
// answers. Open and save share runFileDialog, which builds a QFileDialog from the request, may put
// HiddenFilesFilter between the file model and the list, and for opening adds a second list of
// files. A choice in that second list comes back through a string passed by reference and goes
// before the dialog's own selection. An empty path means that nothing was chosen. The parent is
// read when a dialog is made, so a later setParent affects the next one.
QtDialogs::QtDialogs(QWidget* parent) : m_parent(parent) {}

QString QtDialogs::displayText(const QString& text)
{
    QString out = text;
    // The pair goes first: if lone "\r" were replaced before it, "a\r\nb" would become "a\n\nb",
    // one line break too many.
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
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case MsgButtons::OK:
        box.setStandardButtons(QMessageBox::Ok);
        // Escape and the close button then count as OK, the one answer this box has.
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case MsgButtons::OKCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        // No escape button is named here: Qt takes No, as the one button with a reject or no role.
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    }
    // exec() runs an event loop of its own: the caller waits here while timers and other UI events
    // go on.
    const int pressed = box.exec();
    switch (pressed) {
    case QMessageBox::Ok:
        return MsgAnswer::OK;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    default:
        // Closed by the window manager without a button.
        return buttons == MsgButtons::OK      ? MsgAnswer::OK
               : buttons == MsgButtons::YesNo ? MsgAnswer::No
                                              : MsgAnswer::Cancel;
    }
}

namespace
{

// Leaves out of a file dialog's list the files it is told to hide, by device and inode, so that
// no other spelling of their path or link to them shows them either.
class HiddenFilesFilter final : public QSortFilterProxyModel
{
  public:
    // The device and inode pairs are taken once, here. A path that stat cannot resolve adds
    // nothing, so a file created there later is listed.
    HiddenFilesFilter(const QStringList& hidden, QObject* parent) : QSortFilterProxyModel(parent)
    {
        for (const QString& path : hidden) {
            struct stat st {
            };
            if (::stat(QFile::encodeName(path).constData(), &st) == 0)
                m_hidden.insert({st.st_dev, st.st_ino});
        }
    }

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // The cast gives null until a file system model is the source. Then, or with nothing to
        // hide, the row passes without the cost of a stat call.
        if (!files || m_hidden.empty())
            return true;
        const QString path = files->filePath(files->index(row, 0, parent));
        struct stat st {
        };
        // An entry that cannot be resolved, such as a dangling link, stays listed: it has no
        // identity to compare.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return true;
        return !m_hidden.contains({st.st_dev, st.st_ino});
    }

  private:
    std::set<std::pair<dev_t, ino_t>> m_hidden;
};

// Below the open dialog's own list, the files of its folder that it cannot list because their
// names are not UTF-8 (songs named on older systems), by the name as Latin-1 reads it. Choosing
// one (a double click, or Enter) ends the dialog with a readable link to the file in `chosen`.
void listForeignNames(QFileDialog& dialog, const QList<FileFilterEntry>& filters, QString& chosen)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;  // the desktop's own dialog
    auto* label = new QLabel(
        QStringLiteral("Songs whose names this desktop cannot show as they are:"), &dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("foreignNames"));
    list->setMaximumHeight(list->fontMetrics().height() * 5);
    // rowCount() gives the first row below the dialog's own, so nothing already in the grid is
    // moved.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0, 1, grid->columnCount());
    grid->addWidget(list, row + 1, 0, 1, grid->columnCount());
    // Held by both lambdas, so it outlives this function. Row i of the list shows entry i, which
    // is why refresh replaces the two together.
    auto entries = std::make_shared<QList<ForeignNames::Entry>>();
    const auto refresh = [&dialog, filters, label, list, entries] {
        QStringList patterns;
        // A filter is matched by its name up to the first bracket: "Songs (*.kar)" is compared as
        // "Songs". With no filter selected, the patterns of all filters are taken.
        const QString current = dialog.selectedNameFilter();
        for (const FileFilterEntry& f : filters)
            if (current.isEmpty()
                || current.startsWith(f.name.section(QLatin1Char('('), 0, 0).trimmed()))
                patterns << f.patterns;
        *entries = ForeignNames::list(dialog.directory().absolutePath(), patterns);
        list->clear();
        for (const ForeignNames::Entry& e : *entries)
            list->addItem(e.shown);
        label->setVisible(!entries->isEmpty());
        list->setVisible(!entries->isEmpty());
    };
    QObject::connect(&dialog, &QFileDialog::directoryEntered, list, refresh);
    QObject::connect(&dialog, &QFileDialog::filterSelected, list, refresh);
    QObject::connect(
        list, &QListWidget::itemActivated, list,
        [&dialog, &chosen, list, entries](QListWidgetItem* item) {
            const int index = list->row(item);
            if (index < 0 || index >= entries->size())
                return;
            QString error;
            // A failure leaves `chosen` empty and the dialog open, so the user can pick another
            // file.
            chosen = ForeignNames::alias(entries->at(index), &error);
            if (chosen.isEmpty()) {
                QMessageBox::critical(
                    &dialog, dialog.windowTitle(),
                    QStringLiteral("%1 cannot be opened: %2").arg(entries->at(index).shown, error));
                return;
            }
            // QFileDialog makes done() protected, hence the cast to its base. Calling it directly,
            // not accept(), passes over the check of the dialog's own file name, which does not
            // hold this choice.
            static_cast<QDialog&>(dialog).done(QDialog::Accepted);
        });
    // The signals report later changes, so the starting folder is filled in by hand.
    refresh();
}

QString runFileDialog(QWidget* parent, const FileDialogRequest& request, bool save)
{
    QFileDialog dialog(parent, request.title, request.initialFolder);
    if (!request.hiddenFiles.isEmpty()) {
        // Only the program's own dialog can leave files out of its list.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The dialog is the filter's parent and deletes it; setProxyModel gives it the dialog's
        // file model as its source.
        dialog.setProxyModel(new HiddenFilesFilter(request.hiddenFiles, &dialog));
    }
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // With ExistingFile a typed name that does not exist is refused; AnyFile lets it through.
    if (!save)
        dialog.setFileMode((request.flags & FileMustExist) ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
    const QList<FileFilterEntry> entries = parseFileFilter(request.filter);
    const QString filters = toQtNameFilters(entries);
    if (!filters.isEmpty())
        dialog.setNameFilter(filters);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // Qt adds the suffix to a name typed without one: "take1" with "wav" becomes "take1.wav".
    if (save && !request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    QString foreignChosen;
    // Comes after the folder and the name filter are set, because its first refresh reads both.
    if (!save)
        listForeignNames(dialog, entries, foreignChosen);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Checked first, since the dialog's own selection knows nothing of a choice made in the added
    // list.
    if (!foreignChosen.isEmpty())
        return foreignChosen;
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
