/*
 * Sends made-up mouse moves straight to widgets in a window that is never shown, and checks the
 * status line's text after each one.
 */
#include "widgets/StatusLine.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tunelarke;

namespace
{
void moveMouseOver(QWidget* w, QPointF at = QPointF(2, 2))
{
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack and the text can be
    // checked on the next line.
    QApplication::sendEvent(w, &move);
}
}  // namespace

TEST(StatusLine, ShowsTheHintOfTheControlUnderTheMouseAndABlankOverTheBackground)
{
    QWidget window;
    auto* status = new StatusLine(&window);
    auto* button = new QPushButton(&window);
    auto* plain = new QPushButton(&window);
    window.resize(300, 100);
    status->setGeometry(0, 70, 300, 24);
    button->setGeometry(0, 0, 50, 30);
    plain->setGeometry(60, 0, 50, 30);
    status->setBackground(&window);
    // Clear of both buttons, which end at x = 110 and y = 30, and above the status line, which
    // starts at y = 70.
    const QPointF bare(200, 40);
    status->setHint(button, QStringLiteral("Load a song"));
    status->setText(QStringLiteral("Recording..."));

    moveMouseOver(plain);  // a control without a hint leaves the text alone
    EXPECT_EQ(status->text(), QStringLiteral("Recording..."));
    moveMouseOver(button);
    EXPECT_EQ(status->text(), QStringLiteral("Load a song"));
    moveMouseOver(&window, bare);
    // The blank is one space, not an empty string.
    EXPECT_EQ(status->text(), QStringLiteral(" "));

    // A second hint for the same control replaces the first.
    status->setHint(button, QStringLiteral("Changed"));
    moveMouseOver(button);
    EXPECT_EQ(status->text(), QStringLiteral("Changed"));

    delete button;  // a destroyed control is forgotten, not touched later
    moveMouseOver(&window, bare);
    EXPECT_EQ(status->text(), QStringLiteral(" "));
    EXPECT_EQ(status->objectName(), QStringLiteral("status"));
}
