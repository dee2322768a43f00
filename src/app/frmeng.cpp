// The language window of the help button.
#include "frmeng.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tunelarke
{

// A small modal-style dialog offers three choices in one row: each language button sends out its
// help file's name and then accepts, while Exit rejects, so helpChosen is emitted only when a
// language was picked.
frmeng::frmeng(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmeng"));
    setWindowTitle(QStringLiteral("Please Select:"));
    setFixedSize(kWidth, kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    // With autoDefault off, Return presses no button by itself, so a language is chosen only by a
    // click or by Space on the focused button.
    const auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    QPushButton* english = button("English", QStringLiteral("English"));
    QPushButton* french = button("Francais", QStringLiteral("Francais"));
    QPushButton* exit = button("Exit", QStringLiteral("Exit"));
    connect(english, &QPushButton::clicked, this, [this] {
        // The signal goes out before accept(), so a directly connected slot runs while the dialog
        // is still showing.
        emit helpChosen(QStringLiteral("help_eng.htm"));
        accept();
    });
    connect(french, &QPushButton::clicked, this, [this] {
        emit helpChosen(QStringLiteral("Aide.htm"));
        accept();
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace tunelarke
