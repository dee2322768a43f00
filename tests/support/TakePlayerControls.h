/*
 * Builds a plain window holding the widgets a TakePlayer works on and hands them over as raw
 * pointers. Qt's parent links tie their lifetime to the window, so this struct must outlive
 * whatever uses those pointers.
 */
#pragma once

#include "voice/TakePlayer.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

namespace tunelarke::test
{

// The controls the main window gives the take player, on a window of their own.
struct TakePlayerControls {
    // Stays first: members initialise in declaration order, and the widgets below take its address
    // as their parent.
    QWidget window;
    QListWidget* lstAvail = new QListWidget(&window);
    QListWidget* lstUse = new QListWidget(&window);
    QMenu* mnuPop = new QMenu(QStringLiteral("pop"), &window);
    QAction* mnuRemove = mnuPop->addAction(QStringLiteral("Remove"));
    QAction* mnuChange = mnuPop->addAction(QStringLiteral("Change Settings..."));
    QCheckBox* chkLoop = new QCheckBox(QStringLiteral("Loop Sound"), &window);
    QSlider* slider = new QSlider(&window);
    QPushButton* command1 = new QPushButton(&window);
    QPushButton* command2 = new QPushButton(&window);
    QPushButton* command21 = new QPushButton(&window);
    QPushButton* command23 = new QPushButton(&window);

    TakePlayerControls()
    {
        lstAvail->setGeometry(0, 0, 150, 200);
        lstUse->setGeometry(160, 0, 250, 200);
        // An explicit hide() keeps these hidden when the window is shown; the casts give the
        // braced list one element type.
        for (QWidget* hidden : {static_cast<QWidget*>(chkLoop), static_cast<QWidget*>(slider),
                                static_cast<QWidget*>(command1), static_cast<QWidget*>(command2),
                                static_cast<QWidget*>(command21), static_cast<QWidget*>(command23)})
            hidden->hide();
    }
    TakePlayer::Controls controls()
    {
        // Order matters: lists, actions and buttons share types, so a swapped pair would still
        // compile.
        return {lstAvail, lstUse,   mnuPop,   mnuRemove, mnuChange, chkLoop,
                slider,   command1, command2, command21, command23};
    }
};

}  // namespace tunelarke::test
