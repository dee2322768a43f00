// The help window of the save panel.
#include "frmhlp.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tunelarke
{

// Builds a small dialog from two fixed texts: a large bold heading over the wrapped steps, with
// one button below that closes it. Both texts come from static functions, so they can be read
// without a window. The labels, the layout and the button are children of the dialog and are
// deleted with it.
const QString& frmhlp::heading()
{
    static const QString text = QStringLiteral("Save  your song. ");
    return text;
}

const QString& frmhlp::steps()
{
    static const QString text = QStringLiteral(
        "1. Open the list of inputs on the save panel.\n"
        "2. Choose \"Tunelarke output\": exactly what this program plays, nothing else. "
        "(The \"Monitor of ...\" entry of your speakers works too, but it also hears every "
        "other program's sound.)\n"
        "3. Push \"Start\": your take plays with its music while it is recorded.\n"
        "4. Push \"Finish\" when the song has played, and give the file a name.\n"
        "5. Choose your microphone in the list again before you record a new take.");
    return text;
}

frmhlp::frmhlp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmhlp"));
    setWindowTitle(QStringLiteral("Tunelarke"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QLabel(heading(), this);
    head->setObjectName(QStringLiteral("heading"));
    // The label's own font is copied and changed, so the heading keeps the family the window uses.
    QFont big = head->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    head->setFont(big);
    layout->addWidget(head);
    auto* body = new QLabel(steps(), this);
    body->setObjectName(QStringLiteral("steps"));
    body->setWordWrap(true);
    // A wrapped label can shrink to a narrow column; this width keeps the steps readable.
    body->setMinimumWidth(360);
    layout->addWidget(body);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("Ok"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

}  // namespace tunelarke
