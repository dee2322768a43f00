// The program's level slider.
#pragma once

#include <QWidget>

#include <cstdint>

namespace tunelarke
{

// The level slider of the main window and the effect dialogs: a thumb on a groove, horizontal or
// vertical. Along its axis (left to right, or top to bottom) the thumb runs from minvalue to
// maxvalue. It raises Change only when the user moves the thumb (drag, a click on the groove, the
// mouse wheel, the arrow and page keys), never when the program sets the value. UI thread only.
class DynaSlider final : public QWidget
{
    Q_OBJECT
  public:
    explicit DynaSlider(QWidget* parent = nullptr);

    int minvalue() const { return m_min; }
    int maxvalue() const { return m_max; }
    void setMinvalue(int v);
    void setMaxvalue(int v);
    // The thumb's position; a value set outside the range is clamped to it. Raises nothing.
    std::int16_t value() const { return m_value; }
    void setValue(int v);
    // The slider read as a level, the way the main window's sliders are: its maximum less its
    // value. Setting a level raises nothing.
    int level() const { return m_max - m_value; }
    void setLevel(int level) { setValue(m_max - level); }
    // True while the user holds the thumb.
    bool isDragging() const { return m_dragging; }
    bool slidervertical() const { return m_vertical; }
    void setSlidervertical(bool vertical);
    void setToolTipText(const QString& text) { setToolTip(text); }
    QString ToolTipText() const { return toolTip(); }

    // The value at a point of the widget, and the thumb's rectangle: one mapping for both axes.
    int valueAt(QPoint p) const;
    QRect thumbRect() const;

  signals:
    // The user moved the thumb to `value`.
    void Change(int value);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Sets the value for the user and raises Change when it moved.
    void userSet(int v);
    int step() const;
    int length() const;       // pixels along the axis the thumb's centre can travel
    int thumbExtent() const;  // the thumb's size along the axis

    int m_min = 0;
    int m_max = 100;
    std::int16_t m_value = 0;
    bool m_vertical = false;
    bool m_dragging = false;
    int m_grabOffset = 0;  // where on the thumb it was taken, along the axis
};

}  // namespace tunelarke
