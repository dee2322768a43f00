// A read-only number display.
#include "NumberDisplay.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tunelarke
{

namespace
{

// Segments a..g of each digit, as bits 0..6:  a top, b top right, c bottom right, d bottom,
// e bottom left, f top left, g middle.
int segments(QChar c)
{
    // Bit s lights segment s, so '7' gives 0b0000111: bits 0, 1 and 2, which are a, b and c.
    // paintEvent builds its bars in the same order.
    switch (c.unicode()) {
    case '0':
        return 0b0111111;
    case '1':
        return 0b0000110;
    case '2':
        return 0b1011011;
    case '3':
        return 0b1001111;
    case '4':
        return 0b1100110;
    case '5':
        return 0b1101101;
    case '6':
        return 0b1111101;
    case '7':
        return 0b0000111;
    case '8':
        return 0b1111111;
    case '9':
        return 0b1101111;
    case '-':
        return 0b1000000;
    // Other characters, among them the spaces paintEvent pads with, light nothing, so their cell
    // shows only dim segments.
    default:
        return 0;
    }
}

// One segment as a hexagonal bar from a to b, w thick.
QPainterPath bar(QPointF a, QPointF b, double w)
{
    QPainterPath path;
    // The points a and b are the bar's tips, and its long sides lie h away on either side. The
    // corners assume that a is left of b in a horizontal bar and above b in a vertical one.
    const bool horizontal = std::abs(a.y() - b.y()) < 0.01;
    const double h = w / 2;
    if (horizontal) {
        path.moveTo(a.x(), a.y());
        path.lineTo(a.x() + h, a.y() - h);
        path.lineTo(b.x() - h, b.y() - h);
        path.lineTo(b.x(), b.y());
        path.lineTo(b.x() - h, b.y() + h);
        path.lineTo(a.x() + h, a.y() + h);
    } else {
        path.moveTo(a.x(), a.y());
        path.lineTo(a.x() + h, a.y() + h);
        path.lineTo(b.x() + h, b.y() - h);
        path.lineTo(b.x(), b.y());
        path.lineTo(b.x() - h, b.y() - h);
        path.lineTo(a.x() - h, a.y() + h);
    }
    path.closeSubpath();
    return path;
}

}  // namespace

NumberDisplay::NumberDisplay(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(24, 16);
}

QString NumberDisplay::format(double value)
{
    // Rounding comes before the test for a whole number, so 2.96 becomes 3.0 and shows as "3", not
    // "3.0". A value such as -0.04 rounds to zero and the integer cast drops its sign, giving "0".
    const double rounded = std::round(value * 10.0) / 10.0;
    if (rounded == std::floor(rounded))
        return QString::number(static_cast<long long>(rounded));
    return QString::number(rounded, 'f', 1);
}

void NumberDisplay::setValue(double value)
{
    // The value is kept unrounded for Value(); only the text is rounded.
    m_value = value;
    m_text = format(value);
    update();
}

void NumberDisplay::setDigitColor(const QColor& color)
{
    m_color = color;
    update();
}

int NumberDisplay::cells() const
{
    // These proportions must match those in paintEvent, which lays out as many cells as this
    // returns.
    const double margin = std::max(2.0, height() * 0.12);
    const double digitWidth = (height() - 2 * margin) * 0.55;
    const double gap = digitWidth * 0.35;
    // n cells need n digit widths but only n - 1 gaps, hence the extra gap added to the width. At
    // 100 by 50 the margin is 6, a digit 20.9 and a gap 7.3, so 95.3 / 28.2 gives 3 cells. Even a
    // very narrow display has one.
    return std::max(1, static_cast<int>((width() - 2 * margin + gap) / (digitWidth + gap)));
}

void NumberDisplay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A dark glass face.
    p.setPen(QPen(QColor(70, 75, 90), 1));
    p.setBrush(QColor(8, 6, 6));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);

    // Digit cells, right-aligned; a decimal point takes no cell of its own.
    const double margin = std::max(2.0, height() * 0.12);
    const double digitHeight = height() - 2 * margin;
    const double digitWidth = digitHeight * 0.55;
    const double gap = digitWidth * 0.35;
    const double thickness = std::max(1.5, digitHeight * 0.12);
    const int cells = this->cells();
    const QColor dim(m_color.red() / 6, m_color.green() / 6, m_color.blue() / 6);

    QString glyphs;
    QList<bool> pointAfter;
    // "-3.5" becomes the glyphs "-35" with the point flag set on the 3. Both lists grow together,
    // because the drawing loop reads them with one index.
    for (const QChar c : m_text) {
        if (c == QLatin1Char('.') && !pointAfter.isEmpty())
            pointAfter.last() = true;
        else {
            glyphs += c;
            pointAfter << false;
        }
    }
    while (glyphs.size() < cells) {
        glyphs.prepend(QLatin1Char(' '));
        pointAfter.prepend(false);
    }
    // Text that is too long loses its front: "1234" in three cells shows "234". The flags are cut
    // the same way to stay in step.
    glyphs = glyphs.right(cells);
    pointAfter = pointAfter.mid(pointAfter.size() - cells);

    // Start of the leftmost cell, chosen so that the last one ends exactly at the right margin.
    double x = width() - margin - cells * digitWidth - (cells - 1) * gap;
    const double top = margin, mid = margin + digitHeight / 2, bottom = margin + digitHeight;
    for (int i = 0; i < cells; ++i) {
        const int lit = segments(glyphs[i]);
        const double l = x + thickness / 2, r = x + digitWidth - thickness / 2;
        const QPainterPath segs[7] = {
            bar({l, top + thickness / 2}, {r, top + thickness / 2}, thickness),
            bar({r, top + thickness / 2}, {r, mid}, thickness),
            bar({r, mid}, {r, bottom - thickness / 2}, thickness),
            bar({l, bottom - thickness / 2}, {r, bottom - thickness / 2}, thickness),
            bar({l, mid}, {l, bottom - thickness / 2}, thickness),
            bar({l, top + thickness / 2}, {l, mid}, thickness),
            bar({l, mid}, {r, mid}, thickness),
        };
        p.setPen(Qt::NoPen);
        for (int s = 0; s < 7; ++s) {
            p.setBrush((lit >> s) & 1 ? m_color : dim);
            p.drawPath(segs[s]);
        }
        if (pointAfter[i]) {
            p.setBrush(m_color);
            // The point sits in the middle of the gap after its digit.
            p.drawEllipse(QPointF(x + digitWidth + gap / 2, bottom - thickness / 2), thickness / 2,
                          thickness / 2);
        }
        x += digitWidth + gap;
    }
}

}  // namespace tunelarke
