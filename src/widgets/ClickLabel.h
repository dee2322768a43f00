// A label that reports clicks.
#pragma once

#include <QLabel>

namespace tunelarke
{

// A label that acts as a small button: the font size buttons " +" and " -". It has a hand
// cursor and raises clicked when the left button goes down on it. UI thread only.
class ClickLabel final : public QLabel
{
    Q_OBJECT
  public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace tunelarke
