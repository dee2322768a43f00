// A read-only number display.
#pragma once

#include <QColor>
#include <QWidget>

namespace tunelarke
{

// A number shown in lit seven-segment digits, as on a mixing desk: the level readouts of the main
// window. Whole values show as they are; others with one decimal. UI thread only.
class NumberDisplay final : public QWidget
{
    Q_OBJECT
  public:
    explicit NumberDisplay(QWidget* parent = nullptr);

    double Value() const { return m_value; }
    void setValue(double value);
    // What the display shows: "42", "-3.5".
    QString text() const { return m_text; }
    // How many digits fit at its size; a longer number shows only its last digits.
    int cells() const;
    void setDigitColor(const QColor& color);

    // The text shown for a value: at most one decimal, none when it would be 0.
    static QString format(double value);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double m_value = 0.0;
    QString m_text = QStringLiteral("0");
    QColor m_color{255, 70, 40};
};

}  // namespace tunelarke
