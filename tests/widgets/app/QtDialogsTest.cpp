/*
 * Opens real Qt message boxes and file dialogs through QtDialogs and operates them from inside.
 * MsgBox, ShowOpen and ShowSave block until their dialog closes, so a test first arms whenShown
 * with an action and then makes the call. The action runs in the dialog's own event loop, copies
 * what it sees into the test's locals and ends the dialog. Only then does the call return, and the
 * test compares the answer and the copies. Each blocking call needs an action armed for it
 * beforehand, or nothing closes its dialog.
 */
#include "platform/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "support/RawNames.h"
#include "support/TestSources.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tunelarke;

namespace
{

// Runs `act` on the modal dialog once it is up, from the dialog's own event loop.
template <typename Dialog> void whenShown(std::function<void(Dialog*)> act)
{
    // Has no parent, so it lives until a dialog of the wanted type turns up. The action often
    // captures the test's locals by reference, so arm it right before the call that opens the
    // dialog.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Null while no modal widget is up or when it is of another type; the timer then tries
        // again 10 ms later.
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // Stopped before the action runs, because an action that waits with events running
            // would otherwise be started a second time by the next tick.
            timer->stop();
            // Deletion is deferred since this lambda is still being run by the timer's own signal.
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

// Types a file name into the dialog's name field, as a singer does. (selectFile() leaves the
// field alone whenever it has the focus, which the dialog gives it as it comes up.)
void typeName(QFileDialog* dialog, const QString& name)
{
    // Finds the field by the object name Qt gives it in its own widget dialog; with no such field
    // nothing is typed.
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(name);
}

}  // namespace

TEST(QtDialogs, MessageBoxShowsTextTitleIconAndButtonsAndReturnsThePressedOne)
{
    const struct {
        MsgButtons buttons;
        MsgIcon icon;
        QMessageBox::StandardButton press;
        QMessageBox::StandardButtons expectedButtons;
        QMessageBox::Icon expectedIcon;
        MsgAnswer expected;
    } cases[] = {
        {MsgButtons::OK, MsgIcon::Information, QMessageBox::Ok, QMessageBox::Ok,
         QMessageBox::Information, MsgAnswer::OK},
        {MsgButtons::OKCancel, MsgIcon::None, QMessageBox::Cancel,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoIcon, MsgAnswer::Cancel},
        {MsgButtons::OKCancel, MsgIcon::Critical, QMessageBox::Ok,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Critical, MsgAnswer::OK},
        {MsgButtons::YesNo, MsgIcon::Question, QMessageBox::No, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Question, MsgAnswer::No},
        {MsgButtons::YesNo, MsgIcon::Question, QMessageBox::Yes, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Question, MsgAnswer::Yes},
    };
    for (const auto& c : cases) {
        QtDialogs dialogs;
        QString text, title;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            buttons = box->standardButtons();
            icon = box->icon();
            // Everything is copied before the click, which ends the box.
            box->button(c.press)->click();
        });
        const MsgAnswer answer = dialogs.MsgBox(QStringLiteral("     One\rTwo\r\nThree "),
                                                QStringLiteral(" Tunelarke "), c.buttons, c.icon);
        EXPECT_EQ(answer, c.expected);
        // Blanks kept; a lone CR and a CR LF are each one line break.
        EXPECT_EQ(text, QStringLiteral("     One\nTwo\nThree "));
        EXPECT_EQ(title, QStringLiteral(" Tunelarke "));
        EXPECT_EQ(buttons, c.expectedButtons);
        EXPECT_EQ(icon, c.expectedIcon);
    }
}

TEST(QtDialogs, EscapeAnswersLikeClosingTheBox)
{
    QtDialogs dialogs;
    // reject() closes the box with no button clicked, and the answer must still be Cancel.
    whenShown<QMessageBox>([](QMessageBox* box) { box->reject(); });
    EXPECT_EQ(dialogs.MsgBox(QStringLiteral("x"), QString(), MsgButtons::OKCancel, MsgIcon::None),
              MsgAnswer::Cancel);
}

TEST(QtDialogs, OpenDialogUsesTheRequestAndReturnsTheChosenFileOrNothing)
{
    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("song.kar"));
    // The file has to exist, because a dialog in ExistingFile mode does not accept a missing name.
    QFile f(song);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    FileDialogRequest request;
    request.title = QStringLiteral("Open a song");
    request.initialFolder = folder.path();
    request.filter =
        QStringLiteral("Music Files (*.mid;*.wav;*.mp3;*.kar;*.rmi)|*.mid;*.wav;*.mp3;*.kar;*.rmi");
    request.flags = HideReadOnly | FileMustExist;

    QtDialogs dialogs;
    QStringList filters;
    QString title, directory;
    // Starts at a value other than the expected one, so the check passes only if the action really
    // read the mode.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        title = d->windowTitle();
        directory = d->directory().path();
        mode = d->fileMode();
        typeName(d, QStringLiteral("song.kar"));
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // still runs the file dialog's version.
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(dialogs.ShowOpen(request), song);
    // The part before the bar becomes one Qt filter with its semicolons as blanks: "(*.mid;*.wav"
    // turns into "(*.mid *.wav".
    EXPECT_EQ(filters, QStringList{QStringLiteral("Music Files (*.mid *.wav *.mp3 *.kar *.rmi)")});
    EXPECT_EQ(title, request.title);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(directory).canonicalPath(), QDir(folder.path()).canonicalPath());
    EXPECT_EQ(mode, QFileDialog::ExistingFile);

    whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(dialogs.ShowOpen(request), QString());
}

TEST(QtDialogs, SaveDialogReturnsTheNamedFile)
{
    QTemporaryDir folder;
    FileDialogRequest request;
    request.title = QStringLiteral("Save the song");
    request.initialFolder = folder.path();
    request.filter = QStringLiteral("Wav Files (*.wav)|*.wav");

    QtDialogs dialogs;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        accept = d->acceptMode();
        typeName(d, QStringLiteral("mine.wav"));
        static_cast<QDialog*>(d)->accept();
    });
    // The bare name typed comes back joined to the initial folder, and the file need not exist
    // yet.
    EXPECT_EQ(dialogs.ShowSave(request), folder.filePath(QStringLiteral("mine.wav")));
    EXPECT_EQ(accept, QFileDialog::AcceptSave);
}

// The song dialog leaves out the take file, also as a link to it, and lists every other song.
TEST(QtDialogs, AnOpenDialogLeavesOutTheFilesItIsToldToHide)
{
    QTemporaryDir folder;
    for (const char* name : {"song.kar", "1.wav", "other.wav"}) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString take = folder.filePath(QStringLiteral("1.wav"));
    ASSERT_TRUE(QFile::link(take, folder.filePath(QStringLiteral("take-link.wav"))));
    FileDialogRequest request;
    request.initialFolder = folder.path();
    request.filter = QStringLiteral("Music Files (*.wav;*.kar)|*.wav;*.kar");
    request.flags = FileMustExist;
    request.hiddenFiles = QStringList{take};

    QtDialogs dialogs;
    QStringList listed;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        auto* view = d->findChild<QListView*>(QStringLiteral("listView"));
        const auto names = [view] {
            QStringList out;
            if (!view || !view->model())
                return out;
            // The folder's files are the rows under the view's root index, not the model's top
            // rows.
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r)
                out << view->model()->index(r, 0, root).data().toString();
            out.sort();
            return out;
        };
        // Qt reads the folder in the background, so the list can still be empty when the dialog
        // comes up.
        test::waitUntil([&] { return names().contains(QStringLiteral("song.kar")); });
        listed = names();
        d->reject();
    });
    EXPECT_EQ(dialogs.ShowOpen(request), QString());
    // All three .wav names match the filter, so only hiddenFiles can account for 1.wav and
    // take-link.wav being gone.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("other.wav"), QStringLiteral("song.kar")}));
}

// A song named on an older system ("Canção" in Latin-1) is not UTF-8: the dialog's own list
// cannot show it, so it is listed below, by the name as Latin-1 reads it, and choosing it gives a
// path that opens that very file.
TEST(QtDialogs, AnOpenDialogListsTheSongsWhoseNamesAreNotUtf8AndGivesAPathThatOpensThem)
{
    test::RawScratch folder;
    // Byte E7 opens a three-byte UTF-8 sequence, but E3 cannot continue one, so the name is
    // invalid as UTF-8.
    ASSERT_TRUE(test::writeRawName(folder.path(), "Can\xe7\xe3o.kar", "the song"));
    ASSERT_TRUE(test::writeRawName(folder.path(), "plain.kar", "x"));
    // Not UTF-8 either, but outside the filter, while plain.kar matches the filter and is valid
    // UTF-8: neither belongs in the extra list.
    ASSERT_TRUE(test::writeRawName(folder.path(), "notes\xe0.txt", "x"));
    FileDialogRequest request;
    request.initialFolder = folder.path();
    request.filter = QStringLiteral("Music Files (*.mid;*.kar)|*.mid;*.kar");
    request.flags = FileMustExist;
    request.hiddenFiles = QStringList{QDir(folder.path()).filePath(QStringLiteral("1.wav"))};

    QtDialogs dialogs;
    QStringList foreign;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        auto* list = d->findChild<QListWidget*>(QStringLiteral("foreignNames"));
        // Without the list the dialog is cancelled, so the test fails on its checks instead of
        // hanging.
        if (!list) {
            d->reject();
            return;
        }
        for (int r = 0; r < list->count(); ++r)
            foreign << list->item(r)->text();
        if (list->count() > 0) {
            list->setCurrentRow(0);
            // Activating the entry must close the dialog by itself; nothing here calls accept().
            emit list->itemActivated(list->item(0));
        } else {
            d->reject();
        }
    });
    const QString chosen = dialogs.ShowOpen(request);
    EXPECT_EQ(foreign, QStringList{QStringLiteral("Canção.kar")});
    EXPECT_EQ(QFileInfo(chosen).fileName(), QStringLiteral("Canção.kar"));
    QFile song(chosen);
    ASSERT_TRUE(song.open(QIODevice::ReadOnly)) << chosen.toStdString();
    EXPECT_EQ(song.readAll(), QByteArray("the song"));
    // Must stay behind the ASSERT on opening: for an empty path QDir means the working directory,
    // and that would be removed.
    QDir(QFileInfo(chosen).path()).removeRecursively();  // the link, not the song
}
