// A label that reports clicks.
#include "ClickLabel.h"

#include <QMouseEvent>

namespace tunelarke
{

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

}  // namespace tunelarke
