// The splash window shown while the program starts.
#pragma once

#include <QWidget>

class QLabel;

namespace tunelarke
{

// The splash window: borderless, 333 x 210 pixels, centred on the screen, kept out of the task
// bar, black, with the program's own picture and a "B" in its lower right corner. UI thread only.
class splash final : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 333;
    static constexpr int kHeight = 210;

    explicit splash(QWidget* parent = nullptr);

    // Shows it centred and paints it at once, before the start-up goes on.
    void showNow();
    // The picture it shows.
    static QImage picture();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* m_label = nullptr;
};

}  // namespace tunelarke
