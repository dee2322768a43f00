// A small lamp: a round or bar light that is lit in a colour or off.
#include "Lamp.h"

#include "Look.h"

#include <QPainter>
#include <QRadialGradient>

namespace tunelarke
{

Lamp::Lamp(QWidget* parent) : QWidget(parent), m_colour(look::lampRed)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void Lamp::setColor(const QColor& colour)
{
    m_colour = colour;
    m_lit = true;
    update();
}

// Only the step from off to lit resets the colour to red. After setColor(green), setLit(true)
// stays green, but setLit(false) and then setLit(true) gives red.
void Lamp::setLit(bool lit)
{
    if (lit && !m_lit)
        m_colour = look::lampRed;
    m_lit = lit;
    update();
}

void Lamp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = m_lit ? m_colour : look::lampOff;
    // The half-pixel inset keeps the one-pixel outline inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The bright centre lies up and to the left: a 21 by 21 lamp shifts it by 3 and 4 pixels, with
    // a radius of 14.
    QRadialGradient glow(r.center() - QPointF(r.width() * 0.15, r.height() * 0.2),
                         std::max(r.width(), r.height()) * 0.7);
    glow.setColorAt(0.0, m_lit ? c.lighter(160) : c.lighter(130));
    glow.setColorAt(1.0, m_lit ? c : c.darker(150));
    p.setPen(QPen(QColor(0, 0, 0, 220), 1));
    p.setBrush(glow);
    if (width() == height())
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

}  // namespace tunelarke
