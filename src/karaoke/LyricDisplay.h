// The lyric display: the song's lines, the sung words lit.
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace tunelarke
{

class ClickLabel;
class DynaSlider;
class Karaoke;
class LyricPanel;
class LyricsScreen;
class NumberDisplay;

// Shows the lyrics of the song that plays, word by word, on the main window's lyric panel and on
// the lyrics screen, and sets the karaoke music level from its slider. UI thread only.
class LyricDisplay final : public QObject
{
    Q_OBJECT
  public:
    // The main window's controls that this area draws on and listens to.
    struct Controls {
        LyricPanel* Picture1;
        QWidget* Shape4;
        QLabel* Label4;
        ClickLabel* Label22;         // " +"
        ClickLabel* Label23;         // " -"
        QAbstractButton* Command26;  // "Lyric screen"
        DynaSlider* DynaSlider1;
        NumberDisplay* LED11;
        QCheckBox* Check1;  // the music switch
    };

    // The main panel is W = 385 wide as the layout formulas count it; the lyrics screen W1 = 13815.
    static constexpr double kW = 385.0;
    static constexpr double kW1 = 13815.0;

    LyricDisplay(Karaoke& Cl, const Controls& controls, QWidget* mainWindow);

    // Redraws both panels for the word that has just become current.
    void Cl_Playing(const QString& CurrentWord, int WordLen, int WordStart,
                    const QString& CurrentText, const QString& PreviousText,
                    const QString& NextText);
    // The lyrics screen, made (hidden) when it does not exist.
    LyricsScreen& Form1();
    bool hasForm1() const { return !m_form1.isNull(); }
    // Sets the karaoke music level from the slider and the music switch.
    void DynaSlider1_Change();
    // Hides the word marker of the main panel (a new song has no word yet).
    void hideMarker();

  private:
    Karaoke& m_cl;
    Controls m_c;
    QWidget* m_mainWindow;
    QPointer<LyricsScreen> m_form1;
};

}  // namespace tunelarke
