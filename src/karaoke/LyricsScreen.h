// The lyrics screen: the display and its window.
#pragma once

#include <QWidget>

class QLabel;

namespace tunelarke
{

class ClickLabel;
class LyricPanel;
class ShapedButton;

// The lyrics screen, Form1: a separate window with the lyrics in a larger font, for the singer to
// read from a distance. A click on its panel or on its close button closes it, and closing
// destroys it; the lyric display makes it anew, hidden, when it next draws. UI thread only.
class LyricsScreen final : public QWidget
{
    Q_OBJECT
  public:
    static constexpr double kStartFontSize = 20.25;

    explicit LyricsScreen(QWidget* parent = nullptr);

    LyricPanel& Picture1() { return *m_picture1; }
    QWidget& Shape4() { return *m_shape4; }
    QLabel& Label4() { return *m_label4; }

  private:
    LyricPanel* m_picture1;
    QWidget* m_shape4;
    QLabel* m_label4;
    ClickLabel* m_label22;
    ClickLabel* m_label23;
    ShapedButton* m_bss13;
};

}  // namespace tunelarke
