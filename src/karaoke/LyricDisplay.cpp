// The lyric display: the song's lines, the sung words lit.
#include "LyricDisplay.h"

#include "Karaoke.h"
#include "LyricPanel.h"
#include "LyricsScreen.h"
#include "widgets/ClickLabel.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>

#include <cmath>

namespace tunelarke
{

namespace
{

constexpr double kTwips = LyricPanel::kTwipsPerPixel;

// Moves a control inside its panel to a left and top given in twips.
void placeAt(QWidget& w, double leftTwips, double topTwips)
{
    // Rounds to the nearest pixel: 1495 twips is 99.67 pixels and lands on 100, where a plain cast
    // would give 99.
    w.move(static_cast<int>(std::lround(leftTwips / kTwips)),
           static_cast<int>(std::lround(topTwips / kTwips)));
}

// Sets both coordinates for every text, because Print leaves CurrentX behind whatever it printed
// last.
void printAt(LyricPanel& panel, double x, double y, const QString& text)
{
    panel.setCurrentX(x);
    panel.setCurrentY(y);
    panel.Print(text);
}

}  // namespace

LyricDisplay::LyricDisplay(Karaoke& Cl, const Controls& controls, QWidget* mainWindow)
    : QObject(mainWindow), m_cl(Cl), m_c(controls), m_mainWindow(mainWindow)
{
    connect(&m_cl, &Karaoke::Playing, this, &LyricDisplay::Cl_Playing);
    m_c.Picture1->setSizeButtons(m_c.Label22, m_c.Label23);
    connect(m_c.Command26, &QAbstractButton::clicked, this, [this] {
        LyricsScreen& screen = Form1();
        screen.show();
        screen.raise();
    });
    connect(m_c.DynaSlider1, &DynaSlider::Change, this, &LyricDisplay::DynaSlider1_Change);
}

// Take the window from here each time rather than keep the reference: once a closed window is
// destroyed, m_form1 turns null by itself and the next call makes a new one.
LyricsScreen& LyricDisplay::Form1()
{
    if (!m_form1)
        m_form1 = new LyricsScreen(m_mainWindow);  // closing destroys it; it comes back hidden
    return *m_form1;
}

// Repaints both panels from nothing for each Playing signal. The lyrics screen is drawn on even
// while hidden, so it already holds the current line when Command26 shows it.
void LyricDisplay::Cl_Playing(const QString& CurrentWord, int, int WordStart,
                              const QString& CurrentText, const QString&, const QString& NextText)
{
    LyricPanel& main = *m_c.Picture1;
    LyricsScreen& screen = Form1();
    LyricPanel& big = screen.Picture1();
    // The part of the line before the current word: with "Twinkle little star" and WordStart 8 it
    // is "Twinkle ". A negative start is raised to 0, since left() would return the whole line for
    // it.
    const QString prefix = CurrentText.left(std::max(0, WordStart));

    main.Cls();
    main.setForeColor(Qt::white);
    big.Cls();
    big.setForeColor(Qt::white);

    // Each panel measures with its own font, because their size buttons work independently. All
    // widths are in twips.
    const double T_P = main.TextWidth(prefix), T_line = main.TextWidth(CurrentText);
    const double T_word = main.TextWidth(CurrentWord), T_next = main.TextWidth(NextText);
    const double T1_P = big.TextWidth(prefix), T1_line = big.TextWidth(CurrentText);
    const double T1_word = big.TextWidth(CurrentWord);

    if (!CurrentWord.isEmpty()) {
        const double label4Width = m_c.Label4->width() * kTwips;
        // The line's left edge, plus the text before the word, plus half the word, less half the
        // marker, which centres the marker on the word. With T_line 5500, T_P 1200, T_word 600 and
        // a marker of 195: 192.5 - 100 + 1200 + 300 - 97.5 = 1495.
        const double mainLeft = kW / 2 + T_P - T_line / 55 + T_word / 2 - label4Width / 2;
        placeAt(*m_c.Label4, mainLeft, 300);
        m_c.Label4->show();
        placeAt(*m_c.Shape4, mainLeft, 300);
        m_c.Shape4->show();
        const double bigLabel4Width = screen.Label4().width() * kTwips;
        placeAt(screen.Label4(), kW1 / 2 + T1_P - T1_line / 55 + T1_word / 2 - bigLabel4Width / 2,
                200);
        placeAt(screen.Shape4(), kW1 / 8 + T1_P - T1_line / 55 + T1_word / 8 - bigLabel4Width / 8,
                200);
        screen.Shape4().show();
    } else {
        m_c.Label4->hide();
        m_c.Shape4->hide();
        screen.Label4().hide();
        screen.Shape4().hide();
    }

    // The whole line goes down in white first; the current word is then printed over it in green
    // at the same left edge plus T_P. The other order would cover the green.
    printAt(main, kW / 2 - T_line / 55, 600, CurrentText);
    main.setForeColor(Qt::green);
    printAt(main, kW / 2 + T_P - T_line / 55, 600, CurrentWord);
    main.setForeColor(Qt::white);
    printAt(main, kW / 0.3 - T_next / 41, 1100, NextText);

    printAt(big, kW1 / 8 - T1_line / 55, 600, CurrentText);
    big.setForeColor(Qt::green);
    printAt(big, kW1 / 8 + T1_P - T1_line / 55, 600, CurrentWord);
    big.setForeColor(Qt::white);
    printAt(big, 120 + 30, 2000, NextText);
}

void LyricDisplay::DynaSlider1_Change()
{
    if (m_c.Check1->isChecked()) {
        // × 2.7, to the nearest whole number, ties to even.
        int level = static_cast<int>(
            std::nearbyint(static_cast<std::int16_t>(m_c.DynaSlider1->value()) * 2.7));
        m_cl.SetMusicVolume(level);
        m_c.LED11->setValue(level);
    } else {
        // With the music switched off the slider's position is not used, and LED11 keeps the
        // number it last showed.
        int floor = -6000;
        m_cl.SetMusicVolume(floor);
    }
}

void LyricDisplay::hideMarker()
{
    m_c.Label4->hide();
    m_c.Shape4->hide();
}

}  // namespace tunelarke
