// The program's look: its palette, and the glyphs drawn on button faces.
#include "Look.h"

#include <QPainter>
#include <QPainterPath>

namespace tunelarke
{

QFont look::windowFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    return font;
}

QFont look::smallFont(double points, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Works in a centred square of side s, and every measure is a fraction of s, so a glyph scales
// with its box without stretching. `colour` is not used everywhere: Record takes its red from the
// palette, and the folder of Load has fixed colours. The painter's state is saved and restored, so
// the caller's pen, brush and hints survive.
void drawGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& colour)
{
    if (glyph == Glyph::None)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The largest square that fits, centred: a box 40 wide and 20 high gives s = 20 with 10 left
    // free on either side.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    const QPointF c = r.center();
    // Fills a triangle whose upright base, h high, stands at x0 and whose tip is at x1. It points
    // right when x1 is greater than x0 and left when it is smaller, which is how Play and Reverse
    // share it.
    const auto triangle = [&](double x0, double x1, double h) {
        QPainterPath path;
        path.moveTo(x0, c.y() - h / 2);
        path.lineTo(x1, c.y());
        path.lineTo(x0, c.y() + h / 2);
        path.closeSubpath();
        p.fillPath(path, colour);
    };
    // The stroke is an eighth of the square but at least 1.5 thick, so a glyph smaller than 12
    // keeps visible lines.
    QPen pen(colour, std::max(1.5, s / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (glyph) {
    case Glyph::None:
        break;
    case Glyph::Play:
        // With s = 20 the base stands 4 from the left edge, the tip 2 from the right edge, and the
        // base is 16 high.
        triangle(r.left() + s * 0.2, r.right() - s * 0.1, s * 0.8);
        break;
    case Glyph::Stop:
        p.fillRect(r.adjusted(s * 0.18, s * 0.18, -s * 0.18, -s * 0.18), colour);
        break;
    case Glyph::Record:
        p.setPen(Qt::NoPen);
        p.setBrush(look::recordGlyph);
        p.drawEllipse(c, s * 0.36, s * 0.36);
        break;
    case Glyph::EndRecord:
        p.setPen(Qt::NoPen);
        p.setBrush(look::recordGlyph);
        p.drawEllipse(c, s * 0.4, s * 0.4);
        // The square goes over the disc, so it must be drawn after it.
        p.fillRect(QRectF(c.x() - s * 0.16, c.y() - s * 0.16, s * 0.32, s * 0.32), colour);
        break;
    case Glyph::Load: {
        // A folder with an arrow going in.
        QPainterPath folder;
        folder.moveTo(r.left() + s * 0.05, r.top() + s * 0.3);
        folder.lineTo(r.left() + s * 0.35, r.top() + s * 0.3);
        folder.lineTo(r.left() + s * 0.45, r.top() + s * 0.4);
        folder.lineTo(r.right() - s * 0.05, r.top() + s * 0.4);
        folder.lineTo(r.right() - s * 0.05, r.bottom() - s * 0.1);
        folder.lineTo(r.left() + s * 0.05, r.bottom() - s * 0.1);
        folder.closeSubpath();
        p.fillPath(folder, QColor(250, 200, 80));
        p.setPen(QPen(QColor(40, 30, 10), std::max(1.5, s / 10), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x(), r.top() + s * 0.5), QPointF(c.x(), r.bottom() - s * 0.22));
        p.drawLine(QPointF(c.x() - s * 0.12, r.bottom() - s * 0.34),
                   QPointF(c.x(), r.bottom() - s * 0.22));
        p.drawLine(QPointF(c.x() + s * 0.12, r.bottom() - s * 0.34),
                   QPointF(c.x(), r.bottom() - s * 0.22));
        break;
    }
    case Glyph::ZoomIn:
    case Glyph::ZoomOut: {
        const QPointF lens(r.left() + s * 0.42, r.top() + s * 0.42);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(lens, s * 0.28, s * 0.28);
        // The handle starts 0.2 s right and 0.2 s down from the lens centre, about 0.283 s away
        // along the diagonal, so it begins right at the rim of radius 0.28 s.
        p.drawLine(lens + QPointF(s * 0.2, s * 0.2),
                   QPointF(r.right() - s * 0.08, r.bottom() - s * 0.08));
        QPen thin(colour, std::max(1.2, s / 12));
        p.setPen(thin);
        p.drawLine(lens - QPointF(s * 0.14, 0), lens + QPointF(s * 0.14, 0));
        // Both zoom glyphs have the horizontal stroke, a minus. ZoomIn adds the upright one to
        // make it a plus.
        if (glyph == Glyph::ZoomIn)
            p.drawLine(lens - QPointF(0, s * 0.14), lens + QPointF(0, s * 0.14));
        break;
    }
    case Glyph::Louder:
    case Glyph::Softer: {
        // A speaker with rising or falling bars.
        QPainterPath speaker;
        speaker.moveTo(r.left() + s * 0.05, c.y() - s * 0.12);
        speaker.lineTo(r.left() + s * 0.22, c.y() - s * 0.12);
        speaker.lineTo(r.left() + s * 0.42, c.y() - s * 0.32);
        speaker.lineTo(r.left() + s * 0.42, c.y() + s * 0.32);
        speaker.lineTo(r.left() + s * 0.22, c.y() + s * 0.12);
        speaker.lineTo(r.left() + s * 0.05, c.y() + s * 0.12);
        speaker.closeSubpath();
        p.fillPath(speaker, colour);
        p.setPen(QPen(colour, std::max(1.5, s / 10), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + s * 0.58, c.y()), QPointF(r.right() - s * 0.05, c.y()));
        // The stroke beside the speaker is a minus for Softer. Louder crosses it to make a plus.
        if (glyph == Glyph::Louder)
            p.drawLine(QPointF(r.left() + s * 0.76, c.y() - s * 0.18),
                       QPointF(r.left() + s * 0.76, c.y() + s * 0.18));
        break;
    }
    case Glyph::Reverse:
        // Base and tip are given right to left, so both triangles point left. They overlap by a
        // tenth of s, between 0.45 and 0.55 of the width.
        triangle(r.right() - s * 0.1, r.left() + s * 0.45, s * 0.6);
        triangle(r.left() + s * 0.55, r.left() + s * 0.05, s * 0.6);
        break;
    case Glyph::Maximise: {
        QPainterPath wave;
        wave.moveTo(r.left() + s * 0.05, c.y());
        // Eight equal steps from 0.05 to 0.95 of the width. Odd points lie below the middle line
        // and even ones above it, since y grows downwards.
        for (int i = 1; i <= 8; ++i) {
            const double x = r.left() + s * (0.05 + 0.9 * i / 8.0);
            const double h = s * 0.42 * ((i % 2) ? 1 : -1);
            wave.lineTo(x, c.y() + h);
        }
        p.setPen(QPen(colour, std::max(1.2, s / 12)));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
        break;
    }
    case Glyph::Close:
        p.setPen(pen);
        p.drawLine(r.topLeft() + QPointF(s * 0.25, s * 0.25),
                   r.bottomRight() - QPointF(s * 0.25, s * 0.25));
        p.drawLine(r.topRight() + QPointF(-s * 0.25, s * 0.25),
                   r.bottomLeft() + QPointF(s * 0.25, -s * 0.25));
        break;
    case Glyph::Save: {
        // A disk.
        const QRectF d = r.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1);
        p.fillRect(d, colour);
        // The shutter and the label are painted over the filled body, so the body has to come
        // first.
        p.fillRect(QRectF(d.left() + d.width() * 0.2, d.top(), d.width() * 0.6, d.height() * 0.35),
                   QColor(40, 60, 110));
        p.fillRect(QRectF(d.left() + d.width() * 0.15, d.top() + d.height() * 0.55, d.width() * 0.7,
                          d.height() * 0.45),
                   QColor(200, 210, 240));
        break;
    }
    }
    p.restore();
}

}  // namespace tunelarke
