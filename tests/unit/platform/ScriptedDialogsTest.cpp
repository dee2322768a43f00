/*
 * Checks the dialogs that stand in for real boxes in tests: answers are queued first, each box
 * shown takes the next one, and every request is recorded for later comparison. A box with no
 * answer waiting acts as if the user had closed it, and the record marks it as unscripted. File
 * dialogs work the same way, with a path as the answer.
 */
#include "platform/ScriptedDialogs.h"

#include <gtest/gtest.h>

using namespace tunelarke;

TEST(ScriptedDialogs, RecordsEveryBoxExactlyAndAnswersInOrder)
{
    ScriptedDialogs dialogs;
    // The two answers differ, so taking them in the wrong order would fail the checks below.
    dialogs.answerMessage(MsgAnswer::Cancel);
    dialogs.answerMessage(MsgAnswer::Yes);

    EXPECT_EQ(dialogs.MsgBox(QStringLiteral("     Do you want to exit ?"),
                             QStringLiteral("Tunelarke"), MsgButtons::OKCancel, MsgIcon::None),
              MsgAnswer::Cancel);
    EXPECT_EQ(dialogs.MsgBox(QStringLiteral("line\rnext\r\n "), QString(), MsgButtons::YesNo,
                             MsgIcon::Question),
              MsgAnswer::Yes);

    const auto shown = dialogs.messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, QStringLiteral("     Do you want to exit ?"));
    EXPECT_EQ(shown[0].title, QStringLiteral("Tunelarke"));
    EXPECT_EQ(shown[0].buttons, MsgButtons::OKCancel);
    EXPECT_EQ(shown[0].icon, MsgIcon::None);
    EXPECT_TRUE(shown[0].scripted);
    // The scripted dialogs keep the text as the program wrote it, line marks included.
    EXPECT_EQ(shown[1].text, QStringLiteral("line\rnext\r\n "));
    EXPECT_EQ(shown[1].title, QString());
    EXPECT_EQ(shown[1].icon, MsgIcon::Question);
    // Zero left over shows that each box used up exactly one answer.
    EXPECT_EQ(dialogs.unusedAnswers(), 0u);
}

TEST(ScriptedDialogs, UnscriptedBoxesGetTheAnswerOfClosingThem)
{
    // Closing gives the answer that declines, where there is one: a Yes/No box has no Cancel and
    // returns No, and a box with only OK returns OK.
    const struct {
        MsgButtons buttons;
        MsgAnswer expected;
    } cases[] = {
        {MsgButtons::OK, MsgAnswer::OK},
        {MsgButtons::OKCancel, MsgAnswer::Cancel},
        {MsgButtons::YesNo, MsgAnswer::No},
    };
    for (const auto& c : cases) {
        // A new object for each case keeps the record at one box.
        ScriptedDialogs dialogs;
        EXPECT_EQ(dialogs.MsgBox(QStringLiteral("x"), QStringLiteral("t"), c.buttons,
                                 MsgIcon::Information),
                  c.expected);
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_FALSE(dialogs.shown()[0].scripted);
    }
}

TEST(ScriptedDialogs, FileDialogsRecordTheRequestAndCancelWithAnEmptyName)
{
    ScriptedDialogs dialogs;
    dialogs.answerFile(QStringLiteral("/songs/a.kar"));

    FileDialogRequest open;
    open.title = QStringLiteral("Load a song");
    open.initialFolder = QStringLiteral("/home/singer/.local/share/Tunelarke");
    open.filter =
        QStringLiteral("Music Files (*.mid;*.wav;*.mp3;*.kar;*.rmi)|*.mid;*.wav;*.mp3;*.kar;*.rmi");
    open.flags = HideReadOnly | FileMustExist;
    EXPECT_EQ(dialogs.ShowOpen(open), QStringLiteral("/songs/a.kar"));

    FileDialogRequest save;
    save.filter = QStringLiteral("Wav Files (*.wav)|*.wav");
    EXPECT_EQ(dialogs.ShowSave(save), QString());  // nothing scripted: cancelled

    ASSERT_EQ(dialogs.shown().size(), 2u);
    const ShownDialog& first = dialogs.shown()[0];
    EXPECT_EQ(first.kind, ShownDialog::Kind::Open);
    EXPECT_EQ(first.request.title, open.title);
    EXPECT_EQ(first.request.initialFolder, open.initialFolder);
    EXPECT_EQ(first.request.filter, open.filter);
    // 4100 is 4096 + 4, the two flags combined. Written as a number, it also fails if the value of
    // either flag changes.
    EXPECT_EQ(first.request.flags, 4100u);
    EXPECT_EQ(dialogs.shown()[1].kind, ShownDialog::Kind::Save);
    EXPECT_FALSE(dialogs.shown()[1].scripted);
}

TEST(ScriptedDialogs, ABoxShownWhileAnotherIsOpenIsRecordedAfterIt)
{
    ScriptedDialogs dialogs;
    bool nested = false;
    // The callback runs while the outer box is still open and opens another from inside it.
    // Setting nested before that call keeps a repeated callback from opening more.
    dialogs.setWhileShown([&](const ShownDialog& d) {
        if (!nested && d.text == QStringLiteral("outer")) {
            nested = true;
            dialogs.MsgBox(QStringLiteral("inner"), QString(), MsgButtons::OK, MsgIcon::None);
        }
    });
    dialogs.MsgBox(QStringLiteral("outer"), QString(), MsgButtons::OK, MsgIcon::None);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    // The outer box comes first because it is recorded before the callback runs; recorded on
    // closing, it would come after the inner one.
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("outer"));
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("inner"));
}
