// The program's level slider.
#include "DynaSlider.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tunelarke
{

DynaSlider::DynaSlider(QWidget* parent) : QWidget(parent)
{
    // Key presses only reach a widget that can hold the focus; StrongFocus lets the slider take it
    // by Tab and by click, and keyPressEvent depends on that.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(16, 16);
}

void DynaSlider::setMinvalue(int v)
{
    // Both ends stay within the 16-bit range because the value is stored as std::int16_t. If the
    // new minimum passes the maximum, the maximum moves with it, as std::clamp in setValue needs
    // min <= max: with a maximum of 100, a minimum of 150 makes both 150.
    m_min = std::clamp(v, -32768, 32767);
    if (m_max < m_min)
        m_max = m_min;
    // Brings the old value into the new range, without raising Change.
    setValue(m_value);
}

void DynaSlider::setMaxvalue(int v)
{
    m_max = std::clamp(v, -32768, 32767);
    if (m_min > m_max)
        m_min = m_max;
    setValue(m_value);
}

void DynaSlider::setValue(int v)
{
    // The cast can't lose anything, since both ends already fit 16 bits.
    const auto clamped = static_cast<std::int16_t>(std::clamp(v, m_min, m_max));
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
}

void DynaSlider::setSlidervertical(bool vertical)
{
    m_vertical = vertical;
    update();
}

void DynaSlider::userSet(int v)
{
    // Compares the stored value before and after, not the requested one, because setValue may
    // clamp: on a slider at its maximum of 100, asking for 110 changes nothing and raises nothing.
    // The signal comes last, so a receiver that reads value() gets the new one.
    const std::int16_t before = m_value;
    setValue(v);
    if (m_value != before)
        emit Change(m_value);
}

int DynaSlider::step() const
{
    // A fiftieth of the range, but at least 1 so that a short range can still be stepped: 0 to 100
    // gives 2, 0 to 30 gives 1.
    return std::max(1, (m_max - m_min) / 50);
}

int DynaSlider::thumbExtent() const
{
    const int across = m_vertical ? width() : height();
    // Two thirds of the slider's thickness, held between 10 and 24 pixels: 30 gives 20, 60 gives
    // 24.
    return std::clamp(across * 2 / 3, 10, 24);
}

int DynaSlider::length() const
{
    const int along = m_vertical ? height() : width();
    // At least 1, because valueAt divides by it.
    return std::max(1, along - thumbExtent());
}

int DynaSlider::valueAt(QPoint p) const
{
    // Half the thumb is taken off so that its centre lands under the pointer. For a horizontal
    // slider of 220 by 30 pixels and a range of 0 to 100, the thumb is 20 and the travel 200: x =
    // 60 gives 50, a quarter of the travel, so the value is 25. Points past either end give that
    // end.
    const int along = (m_vertical ? p.y() : p.x()) - thumbExtent() / 2;
    const double t = std::clamp(along / double(length()), 0.0, 1.0);
    return m_min + static_cast<int>(std::lround(t * (m_max - m_min)));
}

QRect DynaSlider::thumbRect() const
{
    // An empty range puts the thumb at the start instead of dividing by zero. Otherwise this
    // reverses valueAt: 25 of 0 to 100 over a travel of 200 starts the thumb at pixel 50.
    const double t = m_max == m_min ? 0.0 : (m_value - m_min) / double(m_max - m_min);
    const int start = static_cast<int>(std::lround(t * length()));
    return m_vertical ? QRect(0, start, width(), thumbExtent())
                      : QRect(start, 0, thumbExtent(), height());
}

void DynaSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    const QRect thumb = thumbRect();
    if (thumb.contains(p)) {
        // Remembers how far from its centre the thumb was taken; mouseMoveEvent subtracts it, so
        // the thumb doesn't jump to centre itself under the pointer.
        m_grabOffset = m_vertical ? p.y() - thumb.center().y() : p.x() - thumb.center().x();
    } else {
        // A click on the groove brings the thumb there and lets it be dragged on.
        m_grabOffset = 0;
        userSet(valueAt(p));
    }
    m_dragging = true;
}

void DynaSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    QPoint p = event->position().toPoint();
    (m_vertical ? p.ry() : p.rx()) -= m_grabOffset;
    userSet(valueAt(p));
}

void DynaSlider::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void DynaSlider::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 for one notch of a usual wheel, so 240 moves two steps.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0)
        return;
    // The wheel moves the thumb the way it turns: up moves a vertical thumb up, a horizontal one
    // right.
    userSet(m_value + (m_vertical ? -notches : notches) * step());
    event->accept();
}

void DynaSlider::keyPressEvent(QKeyEvent* event)
{
    // Left and Up lower the value and Right and Down raise it on both axes, since the minimum lies
    // at the left or top. A page is ten steps, about a fifth of the range.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        userSet(m_value - step());
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        userSet(m_value + step());
        break;
    case Qt::Key_PageUp:
        userSet(m_value - 10 * step());
        break;
    case Qt::Key_PageDown:
        userSet(m_value + 10 * step());
        break;
    case Qt::Key_Home:
        userSet(m_min);
        break;
    case Qt::Key_End:
        userSet(m_max);
        break;
    default:
        // Other keys go to the base class, and the return skips accept(), so that the parent can
        // still handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DynaSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int extent = thumbExtent();
    // The groove: a dark slot with a lit part up to the thumb.
    const int across = m_vertical ? width() : height();
    const int grooveWidth = std::max(4, across / 5);
    // The groove is inset by half a thumb at each end, so the thumb's centre meets the groove's
    // ends at minvalue and maxvalue.
    QRectF groove =
        m_vertical
            ? QRectF((width() - grooveWidth) / 2.0, extent / 2.0, grooveWidth, height() - extent)
            : QRectF(extent / 2.0, (height() - grooveWidth) / 2.0, width() - extent, grooveWidth);
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.setBrush(QColor(14, 18, 32));
    p.drawRoundedRect(groove, grooveWidth / 2.0, grooveWidth / 2.0);

    const QRect thumb = thumbRect();
    // A horizontal slider is lit from the left end to the thumb, a vertical one from the thumb
    // down to the bottom, so there the lit part shrinks as the value grows, as level() does.
    QRectF lit = groove;
    if (m_vertical)
        lit.setTop(thumb.center().y());
    else
        lit.setRight(thumb.center().x());
    QLinearGradient glow(lit.topLeft(), m_vertical ? lit.topRight() : lit.bottomLeft());
    glow.setColorAt(0.0, isEnabled() ? QColor(60, 170, 255) : QColor(90, 95, 105));
    glow.setColorAt(1.0, isEnabled() ? QColor(20, 90, 190) : QColor(60, 62, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRoundedRect(lit.adjusted(1, 1, -1, -1), grooveWidth / 2.0, grooveWidth / 2.0);

    // The thumb: a brushed-metal cap with a centre line.
    const QRectF cap = QRectF(thumb).adjusted(1, 1, -1, -1);
    QLinearGradient metal(cap.topLeft(), m_vertical ? cap.bottomLeft() : cap.topRight());
    const bool enabled = isEnabled();
    metal.setColorAt(0.0, enabled ? QColor(235, 238, 245) : QColor(120, 120, 125));
    metal.setColorAt(0.5, enabled ? QColor(170, 176, 190) : QColor(95, 95, 100));
    metal.setColorAt(1.0, enabled ? QColor(110, 116, 130) : QColor(70, 70, 75));
    p.setPen(QPen(QColor(20, 20, 30), 1));
    p.setBrush(metal);
    p.drawRoundedRect(cap, 3, 3);
    p.setPen(QPen(QColor(40, 140, 255), 2));
    if (m_vertical)
        p.drawLine(QPointF(cap.left() + 3, cap.center().y()),
                   QPointF(cap.right() - 3, cap.center().y()));
    else
        p.drawLine(QPointF(cap.center().x(), cap.top() + 3),
                   QPointF(cap.center().x(), cap.bottom() - 3));
    if (hasFocus()) {
        p.setPen(QPen(QColor(60, 170, 255, 120), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // One pixel less each way, because a one-pixel outline is drawn just past the rectangle's
        // right and bottom edges.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace tunelarke
