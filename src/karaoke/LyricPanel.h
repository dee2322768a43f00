// The panel the lyric lines are drawn on.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

namespace tunelarke
{

class ClickLabel;

// A drawing surface for lyrics, addressed in twips (15 to a pixel) like the panels the lyric
// layout was designed on: clear it, choose the text colour and size, set CurrentX and CurrentY
// (the top left of the next text) and print. What is printed stays until the next clear.
// UI thread only.
class LyricPanel final : public QWidget
{
    Q_OBJECT
  public:
    static constexpr double kTwipsPerPixel = 15.0;

    // `pointSize` of DejaVu Sans bold, the lyrics font.
    LyricPanel(double pointSize, QWidget* parent = nullptr);

    void Cls();
    void setForeColor(const QColor& color) { m_foreColor = color; }
    QColor foreColor() const { return m_foreColor; }
    // Font size in points, never below 1.
    double fontSize() const { return m_pointSize; }
    void setFontSize(double points);
    void setCurrentX(double twips) { m_x = twips; }
    void setCurrentY(double twips) { m_y = twips; }
    double currentX() const { return m_x; }
    double currentY() const { return m_y; }
    // Prints text at CurrentX, CurrentY; CurrentX moves past it.
    void Print(const QString& text);
    // Width of text in the panel's font, in twips.
    double TextWidth(const QString& text) const;
    // Makes `plus` and `minus` the panel's font size buttons: a point more or less, shown from the
    // next word on.
    void setSizeButtons(ClickLabel* plus, ClickLabel* minus);
    // What the panel shows (for tests and snapshots).
    const QImage& canvas() const;
    // The text printed since the last clear, in the order it was printed.
    QString printed() const { return m_printed; }

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QFont font() const;
    void ensureCanvas() const;

    mutable QImage m_canvas;
    QColor m_foreColor{Qt::white};
    double m_pointSize;
    double m_x = 0.0, m_y = 0.0;
    QString m_printed;
};

}  // namespace tunelarke
