// A button with a face of its own shape.
#pragma once

#include "Look.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <initializer_list>

namespace tunelarke
{

// A button drawn from pictures: an up face, a down face (shown while the left button is held)
// and a disabled face, with a caption at a set place, in a set colour, with or without a shadow.
// Faces can be given and copied from one button or state to another, as the transport does to
// show which command is running. It acts when the left button goes down (Pressed), not on
// release. UI thread only.
class ShapedButton final : public QWidget
{
    Q_OBJECT
  public:
    explicit ShapedButton(QWidget* parent = nullptr);

    QPixmap UpFace() const { return m_up; }
    QPixmap DownFace() const { return m_down; }
    QPixmap DisabledFace() const { return m_disabled; }
    void setUpFace(const QPixmap& face);
    void setDownFace(const QPixmap& face);
    void setDisabledFace(const QPixmap& face);

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // Top-left of the caption's box; a null point centres it.
    void setCaptionPosition(QPoint position);
    void setCaptionColor(const QColor& color);
    void setCaptionShadow(bool shadow);

    // A disabled button shows its disabled face and does nothing when pressed; mouse moves still
    // reach it.
    bool ButtonEnabled() const { return m_enabled; }
    void setButtonEnabled(bool enabled);

    // The program's own faces in `base`, with `glyph` drawn on them (beside the caption when the
    // button has one). Replaces faces given before.
    void setLook(const QColor& base, Glyph glyph);
    Glyph glyph() const { return m_glyph; }
    bool isDown() const { return m_down_now; }

    // A face of the program's own look: a glossy capsule in `base`, pressed in when `down`,
    // greyed when `disabled`.
    static QPixmap drawFace(QSize size, const QColor& base, bool down, bool disabled);
    // The face on screen now.
    QPixmap currentFace() const;

  signals:
    // The left button went down on an enabled button: the command runs.
    void Pressed();
    // The mouse moved over the button (any state), at `position`.
    void MouseMoved(QPoint position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Where the glyph goes on a face of this size, and the caption's box beside it.
    QRectF glyphBox(QSize size) const;

    void makeDefaultFaces();

    QPixmap m_up, m_down, m_disabled;
    bool m_customFaces = false;
    QString m_caption;
    QPoint m_captionPosition;
    QColor m_captionColor{Qt::white};
    bool m_captionShadow = true;
    bool m_enabled = true;
    bool m_down_now = false;
    QColor m_base{40, 110, 200};
    Glyph m_glyph = Glyph::None;
};

// A command control of the window, whether a shaped button or a standard one: a shaped button is
// enabled as a button (its faces and mouse moves stay), any other control as a widget.
void setCommandEnabled(QWidget* control, bool enabled);
bool commandEnabled(const QWidget* control);
// The same for several controls at once.
void setCommandsEnabled(std::initializer_list<QWidget*> controls, bool enabled);
// Runs `command` when the control gives its command: a shaped button when pressed, a standard
// button when clicked. The connection lasts as long as `context`.
void onCommand(QWidget* control, QObject* context, std::function<void()> command);

}  // namespace tunelarke
