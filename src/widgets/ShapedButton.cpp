// A button with a face of its own shape.
#include "ShapedButton.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tunelarke
{

ShapedButton::ShapedButton(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a mouse button is held, and MouseMoved would
    // stay silent on a plain hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    makeDefaultFaces();
}

QPixmap ShapedButton::drawFace(QSize size, const QColor& base, bool down, bool disabled)
{
    // At least 4 by 4 pixels, so that a button with no size yet still gets a pixmap that can be
    // painted on, and the inset below leaves a rectangle with some area.
    QPixmap face(size.expandedTo(QSize(4, 4)));
    face.fill(Qt::transparent);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = disabled ? QColor(90, 92, 100) : base;
    const QRectF r = QRectF(face.rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Half the shorter side rounds the ends fully, which makes the capsule.
    const double radius = std::min(r.height(), r.width()) / 2.0;
    // Outer rim.
    p.setPen(QPen(QColor(0, 0, 0, 200), 1.5));
    QLinearGradient body(r.topLeft(), r.bottomLeft());
    // Pressed in, the shading turns over: darkest at the top instead of at the bottom, so the face
    // looks sunken.
    body.setColorAt(0.0, down ? colour.darker(170) : colour.lighter(135));
    body.setColorAt(0.5, down ? colour.darker(130) : colour);
    body.setColorAt(1.0, down ? colour.darker(110) : colour.darker(160));
    p.setBrush(body);
    p.drawRoundedRect(r, radius, radius);
    // A gloss on the upper half, dimmer when pressed in.
    QRectF gloss =
        r.adjusted(r.height() * 0.12, r.height() * 0.08, -r.height() * 0.12, -r.height() * 0.55);
    QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
    shine.setColorAt(0.0, QColor(255, 255, 255, disabled ? 30 : down ? 50 : 140));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawRoundedRect(gloss, gloss.height() / 2, gloss.height() / 2);
    return face;
}

QRectF ShapedButton::glyphBox(QSize size) const
{
    // For a 100 by 40 button the side is 22. Without a caption the box starts at x = 39, in the
    // centre; with one it starts at x = 12 and leaves the room to its right for the text.
    const double side = std::max(4.0, size.height() * 0.55);
    if (m_caption.isEmpty())
        return QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side);
    return QRectF(size.height() * 0.3, (size.height() - side) / 2.0, side, side);
}

void ShapedButton::makeDefaultFaces()
{
    // The glyph is painted into the picture itself, so a change of size, caption or glyph needs
    // new faces. The pressed face moves it by one pixel, as paintEvent does with the caption.
    const auto face = [this](bool down, bool disabled) {
        QPixmap pixmap = drawFace(size(), m_base, down, disabled);
        if (m_glyph != Glyph::None) {
            QPainter p(&pixmap);
            const QPointF shift = down ? QPointF(1, 1) : QPointF();
            drawGlyph(p, glyphBox(size()).translated(shift), m_glyph,
                      disabled ? look::dimText : look::glyphColour);
        }
        return pixmap;
    };
    m_up = face(false, false);
    m_down = face(true, false);
    m_disabled = face(false, true);
}

void ShapedButton::setLook(const QColor& base, Glyph glyph)
{
    m_base = base;
    m_glyph = glyph;
    // Cleared so that later resizes and caption changes redraw the faces again.
    m_customFaces = false;
    makeDefaultFaces();
    update();
}

void ShapedButton::resizeEvent(QResizeEvent*)
{
    // Given faces are kept and stretched by paintEvent; the program's own are drawn anew to stay
    // sharp.
    if (!m_customFaces)
        makeDefaultFaces();
}

// Giving one face marks the whole set as custom: the other two keep their present pictures and no
// longer follow the size until setLook is called. The same holds for the two setters below.
void ShapedButton::setUpFace(const QPixmap& face)
{
    m_up = face;
    m_customFaces = true;
    update();
}

void ShapedButton::setDownFace(const QPixmap& face)
{
    m_down = face;
    m_customFaces = true;
    update();
}

void ShapedButton::setDisabledFace(const QPixmap& face)
{
    m_disabled = face;
    m_customFaces = true;
    update();
}

void ShapedButton::setCaption(const QString& caption)
{
    m_caption = caption;
    // The glyph moves between the centre and the left edge as the caption comes and goes. Without
    // a glyph the faces don't depend on the caption, and custom ones must not be overwritten.
    if (!m_customFaces && m_glyph != Glyph::None)
        makeDefaultFaces();
    update();
}

void ShapedButton::setCaptionPosition(QPoint position)
{
    m_captionPosition = position;
    update();
}

void ShapedButton::setCaptionColor(const QColor& color)
{
    m_captionColor = color;
    update();
}

void ShapedButton::setCaptionShadow(bool shadow)
{
    m_captionShadow = shadow;
    update();
}

void ShapedButton::setButtonEnabled(bool enabled)
{
    m_enabled = enabled;
    // A button disabled while held forgets the press, so enabling it again does not bring back the
    // down face.
    if (!enabled)
        m_down_now = false;
    update();
}

QPixmap ShapedButton::currentFace() const
{
    if (!m_enabled)
        return m_disabled;
    return m_down_now ? m_down : m_up;
}

void ShapedButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_enabled)
        return;
    m_down_now = true;
    update();
    // Emitted last, so that a directly connected slot sees the button down and may disable it or
    // swap its faces without this method undoing that.
    emit Pressed();
}

void ShapedButton::mouseReleaseEvent(QMouseEvent* event)
{
    // No check of m_enabled here: the down state is cleared even if the command disabled the
    // button.
    if (event->button() != Qt::LeftButton)
        return;
    m_down_now = false;
    update();
}

void ShapedButton::mouseMoveEvent(QMouseEvent* event)
{
    emit MouseMoved(event->position().toPoint());
}

void ShapedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), currentFace());
    if (m_caption.isEmpty())
        return;
    QRect box = rect();
    if (m_glyph != Glyph::None) {
        // The caption gets what is left beside the glyph, from two pixels past it: on a 100 by 40
        // button, x = 36 to the right edge.
        const int left = int(glyphBox(size()).right()) + 2;
        box = QRect(left, 0, width() - left, height());
    }
    // A set position overrides the space beside the glyph. (0, 0) is the null point, so it means
    // centred, not the top left corner.
    if (!m_captionPosition.isNull())
        box = QRect(m_captionPosition,
                    QSize(width() - m_captionPosition.x(), height() - m_captionPosition.y()));
    const int flags = m_captionPosition.isNull() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop;
    const QPoint pressedShift = m_down_now ? QPoint(1, 1) : QPoint();
    // Drawn before the caption, so that the text covers it.
    if (m_captionShadow) {
        p.setPen(QColor(0, 0, 0, 180));
        p.drawText(box.translated(pressedShift + QPoint(1, 1)), flags, m_caption);
    }
    p.setPen(m_enabled ? m_captionColor : QColor(150, 150, 155));
    p.drawText(box.translated(pressedShift), flags, m_caption);
}

void setCommandEnabled(QWidget* control, bool enabled)
{
    if (auto* shaped = qobject_cast<ShapedButton*>(control))
        shaped->setButtonEnabled(enabled);
    else
        control->setEnabled(enabled);
}

void setCommandsEnabled(std::initializer_list<QWidget*> controls, bool enabled)
{
    for (QWidget* control : controls)
        setCommandEnabled(control, enabled);
}

bool commandEnabled(const QWidget* control)
{
    // Reads the flag that setCommandEnabled writes; isEnabled() would still be true for a shaped
    // button switched off that way.
    if (const auto* shaped = qobject_cast<const ShapedButton*>(control))
        return shaped->ButtonEnabled();
    return control->isEnabled();
}

void onCommand(QWidget* control, QObject* context, std::function<void()> command)
{
    // A control that is neither kind of button is left unconnected. Each call adds a connection,
    // so a second command runs as well as the first, not instead of it.
    if (auto* shaped = qobject_cast<ShapedButton*>(control))
        QObject::connect(shaped, &ShapedButton::Pressed, context, std::move(command));
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        QObject::connect(button, &QAbstractButton::clicked, context, std::move(command));
}

}  // namespace tunelarke
