/*
 * Drives the real Qt message and file dialogs from inside their own modal loops and compares what
 * they showed and returned with what was asked for. Each test arms whenShown first and then makes
 * the dialog call, which blocks. The timer fires inside that call, copies the dialog's state into
 * captured locals and closes it, so the call returns and the checks can run. The order matters: a
 * dialog opened with nothing armed would wait for a person.
 */
#include "platform/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tunelarke;

namespace {

// Runs `act` on the modal dialog once it is up, from the dialog's own event loop.
template <typename Dialog>
void whenShown(std::function<void(Dialog*)> act)
{
    // The timer has no parent and frees itself once it has found its dialog. It polls because the
    // dialog does not exist yet when this runs, and a modal widget of another type fails the cast
    // and leaves it polling.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // Stopped before act runs, so that no second tick can act on the same dialog if act
            // lets events through.
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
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
        {MsgButtons::YesNo, MsgIcon::Question, QMessageBox::Yes,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, MsgAnswer::Yes},
    };
    for (const auto& c : cases) {
        QtDialogs dialogs;
        QString text, title;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Capturing locals by reference works because MsgBox does not return until the box has
        // closed. The click comes last, after everything has been read.
        whenShown<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            buttons = box->standardButtons();
            icon = box->icon();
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
    // reject closes the box without a click, so the Cancel answer does not come from a pressed
    // button.
    whenShown<QMessageBox>([](QMessageBox* box) { box->reject(); });
    EXPECT_EQ(dialogs.MsgBox(QStringLiteral("x"), QString(), MsgButtons::OKCancel, MsgIcon::None),
              MsgAnswer::Cancel);
}

TEST(QtDialogs, OpenDialogUsesTheRequestAndReturnsTheChosenFileOrNothing)
{
    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("song.kar"));
    QFile f(song);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    FileDialogRequest request;
    request.title = QStringLiteral("Open a song");
    request.initialFolder = folder.path();
    // A bar parts the description from the patterns, and semicolons part the patterns. Qt wants
    // one string with blanks between patterns, which is what the filters check expects.
    request.filter =
        QStringLiteral("Music Files (*.mid;*.wav;*.mp3;*.kar;*.rmi)|*.mid;*.wav;*.mp3;*.kar;*.rmi");
    request.flags = HideReadOnly | FileMustExist;

    QtDialogs dialogs;
    QStringList filters;
    QString title, directory;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        title = d->windowTitle();
        directory = d->directory().path();
        mode = d->fileMode();
        d->selectFile(song);
        // accept is protected in QFileDialog but public in QDialog, hence the cast; the call is
        // virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(dialogs.ShowOpen(request), song);
    EXPECT_EQ(filters, QStringList{QStringLiteral("Music Files (*.mid *.wav *.mp3 *.kar *.rmi)")});
    EXPECT_EQ(title, request.title);
    // Canonical paths compare equal even when the temporary folder is reached through a symbolic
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
    // Starts as the opposite of the expected mode, so the check fails if the lambda never ran.
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        accept = d->acceptMode();
        // No such file exists yet, so no overwrite question can come up.
        d->selectFile(folder.filePath(QStringLiteral("mine.wav")));
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(dialogs.ShowSave(request), folder.filePath(QStringLiteral("mine.wav")));
    EXPECT_EQ(accept, QFileDialog::AcceptSave);
}
