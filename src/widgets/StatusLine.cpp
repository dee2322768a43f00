// The status line and its hints.
#include "StatusLine.h"

#include <QMouseEvent>

namespace tunelarke
{

StatusLine::StatusLine(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("status"));
    // The program writes here; the singer only reads it.
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
}

void StatusLine::setHint(QWidget* control, const QString& hint)
{
    if (!m_hints.contains(control)) {
        control->installEventFilter(this);
        control->setMouseTracking(true);
        connect(control, &QObject::destroyed, this, [this](QObject* o) { m_hints.remove(o); });
    }
    m_hints.insert(control, hint);
}

void StatusLine::setBackground(QWidget* background)
{
    if (m_background)
        m_background->removeEventFilter(this);
    m_background = background;
    background->installEventFilter(this);
    background->setMouseTracking(true);
}

bool StatusLine::isOverBackground(const QMouseEvent* event) const
{
    // A move over a control that ignores it reaches the window too; only a move over bare
    // background counts as the background.
    return m_background->childAt(event->position().toPoint()) == nullptr;
}

bool StatusLine::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        const auto hint = m_hints.constFind(watched);
        if (hint != m_hints.constEnd())
            setText(*hint);
        else if (watched == m_background && isOverBackground(static_cast<QMouseEvent*>(event)))
            setText(QStringLiteral(" "));
    }
    return QLineEdit::eventFilter(watched, event);
}

}  // namespace tunelarke
