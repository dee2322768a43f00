// The panel the lyric lines are drawn on.
#include "LyricPanel.h"

#include "widgets/ClickLabel.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tunelarke
{

LyricPanel::LyricPanel(double pointSize, QWidget* parent)
    : QWidget(parent), m_pointSize(std::max(1.0, pointSize))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QFont LyricPanel::font() const
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // Sized in pixels at 96 to the inch, as the layout was designed, whatever the screen says.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(m_pointSize * 96.0 / 72.0))));
    return f;
}

void LyricPanel::setFontSize(double points)
{
    m_pointSize = std::max(1.0, points);
}

void LyricPanel::resizeEvent(QResizeEvent*)
{
    ensureCanvas();
}

void LyricPanel::ensureCanvas() const
{
    // A hidden widget hears of its size only when shown; the canvas follows the geometry itself.
    if (m_canvas.size() == size())
        return;
    QImage canvas(size(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    p.drawImage(0, 0, m_canvas);
    m_canvas = canvas;
}

const QImage& LyricPanel::canvas() const
{
    ensureCanvas();
    return m_canvas;
}

void LyricPanel::Cls()
{
    ensureCanvas();
    m_canvas.fill(Qt::black);
    m_x = m_y = 0.0;
    m_printed.clear();
    update();
}

void LyricPanel::Print(const QString& text)
{
    ensureCanvas();
    m_printed += text;
    if (text.isEmpty() || m_canvas.isNull())
        return;
    QPainter p(&m_canvas);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = font();
    p.setFont(f);
    p.setPen(m_foreColor);
    const QFontMetricsF metrics(f, &m_canvas);
    // A line break (carriage return and line feed) goes on at the start of the next line.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            m_x = 0;
            m_y += metrics.height() * kTwipsPerPixel;
        }
        p.drawText(QPointF(m_x / kTwipsPerPixel, m_y / kTwipsPerPixel + metrics.ascent()),
                   lines[i]);
        m_x += metrics.horizontalAdvance(lines[i]) * kTwipsPerPixel;
    }
    update();
}

double LyricPanel::TextWidth(const QString& text) const
{
    return QFontMetricsF(font(), &m_canvas).horizontalAdvance(text) * kTwipsPerPixel;
}

void LyricPanel::setSizeButtons(ClickLabel* plus, ClickLabel* minus)
{
    const auto step = [this](double points) {
        setFontSize(fontSize() + points);
        QCoreApplication::processEvents();
    };
    connect(plus, &ClickLabel::clicked, this, [step] { step(1.0); });
    connect(minus, &ClickLabel::clicked, this, [step] { step(-1.0); });
}

void LyricPanel::paintEvent(QPaintEvent*)
{
    ensureCanvas();
    QPainter p(this);
    p.drawImage(0, 0, m_canvas);
}

void LyricPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

}  // namespace tunelarke
