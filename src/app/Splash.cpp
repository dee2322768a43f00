// The splash window shown while the program starts.
#include "Splash.h"

#include "widgets/Look.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>

namespace tunelarke
{

// Shows a fixed-size start-up window whose picture is drawn in code instead of being loaded from a
// file. The constructor sets the window up and lays a label over its lower right corner. showNow
// centres the window and forces the first paint, which calls picture() and copies the result to
// the window. The picture is built in layers from back to front, so the order of its drawing steps
// decides what covers what.
splash::splash(QWidget* parent)
    // Not kept above other windows: a box a failed start-up shows must not be hidden under it.
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("splash"));
    setFixedSize(kWidth, kHeight);
    // Qt need not clear the window before a paint, because the picture has the window's exact size
    // and covers it all.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    m_label = new QLabel(QStringLiteral("B"), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(17.25);
    font.setBold(true);
    font.setItalic(true);
    m_label->setFont(font);
    m_label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The label must take the size of its text in the new font first, since the move below works
    // from its width and height.
    m_label->adjustSize();
    m_label->move(kWidth - m_label->width() - 8, kHeight - m_label->height() - 4);
}

void splash::showNow()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The area's own origin is added because a screen need not begin at 0,0. On a 1920 x 1080
        // screen at the origin the window lands at 793, 435.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
    // show() alone leaves the painting to the event loop, which the start-up may not reach for a
    // while. repaint() paints at once, and the pending window events are then handled with clicks
    // and keys held back.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QImage splash::picture()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the background must be filled before anything is
    // drawn.
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A stage: a spotlight falling on the floor, and a microphone on its stand in the light.
    QRadialGradient spot(QPointF(kWidth * 0.32, kHeight * 0.95), kHeight * 0.75);
    spot.setColorAt(0.0, QColor(90, 110, 190, 200));
    spot.setColorAt(0.6, QColor(30, 40, 90, 90));
    spot.setColorAt(1.0, QColor(0, 0, 0, 0));
    QPainterPath beam;
    beam.moveTo(kWidth * 0.28, 0);
    beam.lineTo(kWidth * 0.36, 0);
    beam.lineTo(kWidth * 0.56, kHeight);
    beam.lineTo(kWidth * 0.08, kHeight);
    beam.closeSubpath();
    p.fillPath(beam, spot);
    // The microphone: a head with its grille, the handle and the stand.
    const QPointF head(kWidth * 0.32, kHeight * 0.34);
    p.setPen(QPen(QColor(20, 20, 28), 2));
    QLinearGradient metal(head.x() - 18, 0, head.x() + 18, 0);
    metal.setColorAt(0.0, QColor(110, 115, 130));
    metal.setColorAt(0.45, QColor(235, 238, 250));
    metal.setColorAt(1.0, QColor(70, 74, 90));
    p.setBrush(metal);
    p.drawEllipse(head, 17, 20);
    p.setPen(QPen(QColor(60, 64, 80, 160), 1));
    // Five grille lines, at -12, -6, 0, 6 and 12 pixels from the middle of the head.
    for (int i = -12; i <= 12; i += 6)
        p.drawLine(QPointF(head.x() + i, head.y() - 16), QPointF(head.x() + i, head.y() + 16));
    p.setPen(QPen(QColor(20, 20, 28), 2));
    p.setBrush(QColor(40, 42, 52));
    QPainterPath handle;
    handle.moveTo(head.x() - 9, head.y() + 18);
    handle.lineTo(head.x() + 9, head.y() + 18);
    handle.lineTo(head.x() + 5, head.y() + 70);
    handle.lineTo(head.x() - 5, head.y() + 70);
    handle.closeSubpath();
    p.drawPath(handle);
    p.setPen(QPen(QColor(70, 74, 90), 3));
    p.drawLine(QPointF(head.x(), head.y() + 70), QPointF(head.x(), kHeight - 22));
    p.drawLine(QPointF(head.x() - 26, kHeight - 12), QPointF(head.x(), kHeight - 22));
    p.drawLine(QPointF(head.x() + 26, kHeight - 12), QPointF(head.x(), kHeight - 22));
    // Notes rising from it.
    p.setPen(Qt::NoPen);
    const QColor noteColour(255, 170, 60);
    const auto note = [&](QPointF at, double size) {
        p.setBrush(noteColour);
        p.save();
        p.translate(at);
        p.rotate(-20);
        p.drawEllipse(QPointF(0, 0), size, size * 0.7);
        // The tilt is for the oval only; with the painter restored the stem stays upright. For
        // size 6 the stem is 1.5 wide and 19.2 high and starts 4.8 right of the centre.
        p.restore();
        p.fillRect(QRectF(at.x() + size * 0.8, at.y() - size * 3.2, size * 0.25, size * 3.2),
                   noteColour);
    };
    note(QPointF(kWidth * 0.47, kHeight * 0.30), 6);
    note(QPointF(kWidth * 0.55, kHeight * 0.18), 4.5);
    // The program's name.
    QFont title(QStringLiteral("Liberation Sans"));
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0, 0, 0));
    // The black copy, 2 pixels right and down, is the shadow and must be drawn before the name
    // itself.
    p.drawText(QRectF(kWidth * 0.47 + 2, kHeight * 0.42 + 2, kWidth * 0.5, 44),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tunelarke"));
    p.setPen(look::text);
    p.drawText(QRectF(kWidth * 0.47, kHeight * 0.42, kWidth * 0.5, 44),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tunelarke"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(12);
    p.setFont(line);
    p.setPen(look::engraveText);
    p.drawText(QRectF(kWidth * 0.47, kHeight * 0.42 + 44, kWidth * 0.5, 18),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("karaoke recorder"));
    return image;
}

void splash::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, picture());
}

}  // namespace tunelarke
