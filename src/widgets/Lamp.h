// A small lamp: a round or bar light that is lit in a colour or off.
#pragma once

#include <QColor>
#include <QWidget>

namespace tunelarke
{

// A lamp of the main window: round when square, a bar otherwise. It shows its colour, or its
// dark "off" colour. UI thread only.
class Lamp final : public QWidget
{
    Q_OBJECT
  public:
    explicit Lamp(QWidget* parent = nullptr);

    // Lights the lamp in `colour`.
    void setColor(const QColor& colour);
    QColor color() const { return m_colour; }
    // Lights it in its own colour (red), or puts it out.
    void setLit(bool lit);
    bool isLit() const { return m_lit; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_colour;
    bool m_lit = false;
};

}  // namespace tunelarke
