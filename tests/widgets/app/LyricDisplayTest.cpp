// The lyric display on the main panel and the lyrics screen, drawn offscreen, and the karaoke
// music level slider.
#include "karaoke/LyricDisplay.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/NullBackend.h"
#include "karaoke/LyricPanel.h"
#include "karaoke/LyricsScreen.h"
#include "platform/ScriptedDialogs.h"
#include "support/OfflineEngine.h"
#include "support/SharedSoundFont.h"
#include "support/TestData.h"
#include "widgets/ClickLabel.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"
#include "widgets/ShapedButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace tunelarke;

namespace
{

// The order of members matters: the window takes the engine and the dialogs by reference, so they
// are made before it and destroyed after it. lyrics and panel refer into the window and therefore
// come last.
struct Rig {
    std::unique_ptr<AudioEngine> engine = test::silentEngine();
    ScriptedDialogs dialogs;
    frmsing window{*engine, test::sharedSoundFont(), dialogs};
    LyricDisplay& lyrics = window.lyrics();
    LyricPanel& panel = window.Picture1();

    // The result of the search is dereferenced unchecked, so the name and the widget type must
    // both match.
    template <typename T> T& control(const char* name)
    {
        return *window.findChild<T*>(QString::fromLatin1(name));
    }
};

// Green asks for low red and blue, so white never counts as green. Blended pixels at the edges of
// letters may be neither, which is why the tests ask for a least count and not an exact one.
bool isGreen(QColor c)
{
    return c.green() > 120 && c.red() < 100 && c.blue() < 100;
}
bool isWhite(QColor c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

// Pixels of a kind within a rectangle of the canvas.
int count(const QImage& image, QRect r, bool (*kind)(QColor))
{
    int n = 0;
    // Callers may pass a rectangle that reaches past the canvas; cutting it down keeps every pixel
    // read inside the image. QRect's right and bottom belong to the rectangle, hence the <= in the
    // loops.
    r = r.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += kind(image.pixelColor(x, y));
    return n;
}

const QString kLine = QStringLiteral("Up above the world so high,");

}  // namespace

TEST(LyricDisplay, TheSungWordIsOverPrintedInGreenOnItsPlaceInTheLine)
{
    Rig r;
    // The third word of the line, "the ", starts after "Up above " (9 characters).
    r.lyrics.Cl_Playing(QStringLiteral("the "), 4, 9, kLine, QString(),
                        QStringLiteral("Like a diamond in the sky."));
    const QImage& canvas = r.panel.canvas();
    // TextWidth and kW are in fifteenths of a pixel, so every position is divided by 15 before it
    // is compared with the canvas.
    const double T_P = r.panel.TextWidth(QStringLiteral("Up above ")),
                 T_line = r.panel.TextWidth(kLine);
    const double T_word = r.panel.TextWidth(QStringLiteral("the "));
    // Only a fifty-fifth of the line's width is taken off the half width, so the line starts close
    // to the panel's middle and is not centred on it. The word adds the width of the text before
    // it.
    const double wordLeft = (LyricDisplay::kW / 2 + T_P - T_line / 55) / 15.0;
    const double lineLeft = (LyricDisplay::kW / 2 - T_line / 55) / 15.0;
    // The sung line's top is at 600 / 15 = 40 pixels, and the next line's at 1100 / 15 = 73.
    const int top = 600 / 15,
              height = QFontMetrics(QFont(QStringLiteral("DejaVu Sans"), 15)).height() + 8;
    // The rectangle starts a pixel inside the word and is narrowed by 6 pixels, so the edges of
    // neighbouring letters, which stay white, do not spoil the check that no white is left.
    const QRect word(static_cast<int>(std::ceil(wordLeft)) + 1, top,
                     static_cast<int>(T_word / 15.0) - 6, height);
    EXPECT_GT(count(canvas, word, isGreen), 20);
    EXPECT_EQ(count(canvas, word, isWhite), 0);  // the white "the " is covered exactly
    // Before the word the line is white, with no green at all.
    const QRect before(static_cast<int>(lineLeft), top, static_cast<int>(wordLeft - lineLeft) - 1,
                       height);
    EXPECT_GT(count(canvas, before, isWhite), 20);
    EXPECT_EQ(count(canvas, before, isGreen), 0);
    // The next line is drawn below, where its formula puts it.
    const double nextLeft = (LyricDisplay::kW / 0.3
                             - r.panel.TextWidth(QStringLiteral("Like a diamond in the sky.")) / 41)
                            / 15.0;
    EXPECT_GT(count(canvas, QRect(static_cast<int>(nextLeft), 1100 / 15, 60, height), isWhite), 10);

    // The markers stand above the word: left = W/2 + T(P) − T(line)/55 + T(word)/2 −
    // width(Label4)/2.
    QLabel& label4 = r.control<QLabel>("Label4");
    QWidget& shape4 = r.control<QWidget>("Shape4");
    // The label's width is in pixels and is multiplied by 15 to join the other terms. Taking off
    // half of it puts the marker's centre over the word's centre.
    const double markerLeft =
        LyricDisplay::kW / 2 + T_P - T_line / 55 + T_word / 2 - label4.width() * 15.0 / 2;
    EXPECT_EQ(label4.x(), std::lround(markerLeft / 15));
    EXPECT_EQ(label4.y(), 20);
    EXPECT_EQ(shape4.x(), label4.x());
    EXPECT_FALSE(label4.isHidden());
    EXPECT_FALSE(shape4.isHidden());
    // And on the lyrics screen, drawn though never opened.
    ASSERT_TRUE(r.lyrics.hasForm1());
    LyricsScreen& screen = r.lyrics.Form1();
    EXPECT_FALSE(screen.isVisible());
    LyricPanel& big = screen.Picture1();
    const double T1_P = big.TextWidth(QStringLiteral("Up above ")), T1_line = big.TextWidth(kLine);
    const double T1_word = big.TextWidth(QStringLiteral("the "));
    // The screen's formula is not the panel's: where the panel halves its width, the word and the
    // label, the screen takes an eighth of each. The two must be changed separately.
    EXPECT_EQ(screen.Shape4().x(), std::lround((LyricDisplay::kW1 / 8 + T1_P - T1_line / 55
                                                + T1_word / 8 - screen.Label4().width() * 15.0 / 8)
                                               / 15));
    // On the screen Label4 gives its width to the marker's position but is not shown itself; on
    // the main panel both markers are visible.
    EXPECT_TRUE(screen.Label4().isHidden());
    EXPECT_GT(count(big.canvas(), QRect(0, 40, big.width(), 40), isGreen), 20);
}

TEST(LyricDisplay, AnEmptyWordHidesTheMarkersButDrawsBothLines)
{
    Rig r;
    r.lyrics.Cl_Playing(QString(), 0, 0, kLine, QString(),
                        QStringLiteral("Like a diamond in the sky."));
    EXPECT_TRUE(r.control<QLabel>("Label4").isHidden());
    EXPECT_TRUE(r.control<QWidget>("Shape4").isHidden());
    EXPECT_TRUE(r.lyrics.Form1().Shape4().isHidden());
    const QImage& canvas = r.panel.canvas();
    // The two bands start at 40 and 73 pixels, the tops of the sung line and the next line, so
    // each line is checked on its own.
    EXPECT_GT(count(canvas, QRect(0, 40, canvas.width(), 25), isWhite), 50);
    EXPECT_GT(count(canvas, QRect(0, 73, canvas.width(), 25), isWhite), 50);
    // With an empty word there is nothing to print over the white line, so no green may appear
    // anywhere on the canvas.
    EXPECT_EQ(count(canvas, canvas.rect(), isGreen), 0);
}

TEST(LyricDisplay, AWordOnTheLastLinePrintsNothingBelowIt)
{
    Rig r;
    r.lyrics.Cl_Playing(QStringLiteral("Up "), 3, 0, kLine, QStringLiteral("Twinkle, twinkle"),
                        QString());
    const QImage& canvas = r.panel.canvas();
    EXPECT_GT(count(canvas, QRect(0, 40, canvas.width(), 25), isWhite), 50);
    // The previous line is passed too, so this also shows that it is not drawn in the place of the
    // missing next line.
    EXPECT_EQ(count(canvas, QRect(0, 70, canvas.width(), canvas.height() - 70), isWhite), 0);
    // WordStart 0: the green word starts where the white line starts.
    const double lineLeft = (LyricDisplay::kW / 2 - r.panel.TextWidth(kLine) / 55) / 15.0;
    // With no text before it, the word begins at the line's own left edge, so green must be found
    // within the first 12 pixels.
    EXPECT_GT(count(canvas, QRect(static_cast<int>(lineLeft), 40, 12, 25), isGreen), 10);
}

TEST(LyricDisplay, FontSizeButtonsChangeTheNextWordsSize)
{
    Rig r;
    r.window.show();
    EXPECT_DOUBLE_EQ(r.panel.fontSize(), 15.0);
    // Each click on Label22 adds one point, 15 to 18 in three; Label23 takes one off.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(&r.control<ClickLabel>("Label22"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(r.panel.fontSize(), 18.0);
    const double wide = r.panel.TextWidth(kLine);
    QTest::mouseClick(&r.control<ClickLabel>("Label23"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(r.panel.fontSize(), 17.0);
    // TextWidth measures in the current font size, so positions worked out before a change of size
    // no longer fit after it.
    EXPECT_LT(r.panel.TextWidth(kLine), wide);
    // However often it is pressed, the size stays a usable one.
    for (int i = 0; i < 40; ++i)
        QTest::mouseClick(&r.control<ClickLabel>("Label23"), Qt::LeftButton);
    // Forty clicks down from 17 would end at −23 without a lower limit. The word drawn afterwards
    // shows that the display still works at the smallest size.
    EXPECT_GE(r.panel.fontSize(), 1.0);
    r.lyrics.Cl_Playing(QStringLiteral("Up "), 3, 0, kLine, QString(), QString());
}

TEST(LyricDisplay, TheLyricsScreenClosedDuringASongComesBackAtItsStartingSize)
{
    Rig r;
    r.window.show();
    QTest::mouseClick(&r.control<QPushButton>("Command26"), Qt::LeftButton);
    ASSERT_TRUE(r.lyrics.hasForm1());
    LyricsScreen* screen = &r.lyrics.Form1();
    EXPECT_TRUE(screen->isVisible());
    QTest::mouseClick(screen->findChild<ClickLabel*>(QStringLiteral("Label22")), Qt::LeftButton);
    // One point above the starting size of 20.25, so a screen that kept its old size would be told
    // apart from a new one below.
    EXPECT_DOUBLE_EQ(screen->Picture1().fontSize(), 21.25);
    r.lyrics.Cl_Playing(QStringLiteral("Up "), 3, 0, kLine, QString(), QString());

    // Closed by its button: gone.
    QTest::mousePress(screen->findChild<ShapedButton*>(QStringLiteral("BSS13")), Qt::LeftButton);
    // The screen is removed by a deferred delete, which is delivered here by hand. From this line
    // on the pointer taken above must not be used, so the rest goes through Form1() again.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(r.lyrics.hasForm1());

    // The next word makes it again, hidden, at 20.25 points; the button shows it.
    r.lyrics.Cl_Playing(QStringLiteral("a"), 1, 3, kLine, QString(), QString());
    ASSERT_TRUE(r.lyrics.hasForm1());
    EXPECT_FALSE(r.lyrics.Form1().isVisible());
    // The screen is a new object, so the enlargement made before it was closed is gone.
    EXPECT_DOUBLE_EQ(r.lyrics.Form1().Picture1().fontSize(), 20.25);
    QTest::mouseClick(&r.control<QPushButton>("Command26"), Qt::LeftButton);
    EXPECT_TRUE(r.lyrics.Form1().isVisible());
    // A click on its panel closes it too.
    QTest::mousePress(&r.lyrics.Form1().Picture1(), Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(r.lyrics.hasForm1());
}

TEST(LyricDisplay, TheKaraokeLevelSliderSetsTheMusicLevel)
{
    Rig r;
    DynaSlider& slider = r.control<DynaSlider>("DynaSlider1");
    NumberDisplay& led = r.control<NumberDisplay>("LED11");
    QCheckBox& music = r.control<QCheckBox>("Check1");
    EXPECT_EQ(slider.value(), 30000);
    EXPECT_TRUE(music.isChecked());
    const struct {
        // The level is 2.7 times the value, held between 5000 and 65535. 10000 gives 27000; 1851
        // gives 4997.7 and is raised to 5000; 24273 gives 65537.1 and is cut to 65535.
        int value, level;
    } cases[] = {{10000, 27000}, {1, 5000},      {1851, 5000},
                 {24273, 65535}, {30000, 65535}, {5, 5000}};
    for (const auto& c : cases) {
        slider.setValue(c.value);
        // The handler is called directly after setValue, so each case tests the calculation
        // without depending on a signal.
        r.lyrics.DynaSlider1_Change();
        EXPECT_EQ(led.Value(), c.level) << c.value;
        // Multiplying by 65537 puts the same 16-bit level in both halves of the 32-bit volume. The
        // largest, 65535 × 65537, is 4294967295 and just fits, and the cast comes first so that
        // the product is unsigned.
        EXPECT_EQ(r.window.sequencer().midiOutVolume(),
                  static_cast<std::uint32_t>(c.level) * 65537u)
            << c.value;
    }
    // A tie rounds to even: 1 × 2.7 is no tie, but 5 × 2.7 = 13.5 gives 14 and 15 × 2.7 = 40.5
    // gives 40.
    EXPECT_EQ(std::nearbyint(15 * 2.7), 40.0);

    // Music off: the floor level, and the display keeps what it showed.
    slider.setValue(10000);
    r.lyrics.DynaSlider1_Change();
    music.setChecked(false);
    slider.setValue(20000);
    r.lyrics.DynaSlider1_Change();
    // With the music off the slider's 20000 has no effect on the volume, which drops to the floor
    // of 5000, and the readout still shows 27000 from the last move with the music on.
    EXPECT_EQ(r.window.sequencer().midiOutVolume(), 5000u * 65537u);
    EXPECT_EQ(led.Value(), 27000);

    // The user's own move runs the same handler.
    music.setChecked(true);
    slider.setFocus();
    // A key press goes through the widget's own handling, so this also tests that the slider is
    // connected. Home takes it to its low end, where the floor of 5000 applies.
    QTest::keyClick(&slider, Qt::Key_Home);
    EXPECT_EQ(r.window.sequencer().midiOutVolume(), 5000u * 65537u);
    EXPECT_EQ(led.Value(), 5000);
}

TEST(LyricDisplay, SnapshotsOfTheDemoSongMidway)
{
    Rig r;
    r.window.show();
    ASSERT_TRUE(r.window.Cl().OpenDevice(
        test::sourceDataPath(QStringLiteral("songs/Twinkle_Twinkle_Little_Star.kar"))));
    // Raise the words as the play loop would, up to "dia" of "Like a diamond in the sky."
    const auto& words = r.window.Cl().LyricWords();
    const auto& lines = r.window.Cl().LyricLines();
    std::size_t shown = 0;
    // The loop starts at the third word, so index 0 can never be a match; shown staying 0 then
    // means that the word was not found.
    for (std::size_t i = 2; i < words.size(); ++i) {
        const LyricWord& w = words[i];
        // The first line has no line before it and the last none after it; both cases give an
        // empty string and never an index outside the list.
        const auto line = [&](int k) { return k >= 0 && k < lines.size() ? lines[k] : QString(); };
        // The order is the word, its length, its start within the line, the line itself, the line
        // before and the line after.
        r.lyrics.Cl_Playing(w.Text, w.Length, w.WordStart, line(w.Line), line(w.Line - 1),
                            line(w.Line + 1));
        if (w.Text == QStringLiteral("dia")) {
            shown = i;
            break;
        }
    }
    ASSERT_GT(shown, 0u);
    r.lyrics.Form1().show();
    const QString dir =
        QCoreApplication::applicationDirPath() + QStringLiteral("/widget-snapshots");
    // The folder is made beside the test program if it is not there yet. The pictures are for
    // looking at: the test checks that they could be saved and compares them with nothing.
    QDir().mkpath(dir);
    EXPECT_TRUE(r.window.grab().save(dir + QStringLiteral("/lyrics-main-window.png")));
    EXPECT_TRUE(r.lyrics.Form1().grab().save(dir + QStringLiteral("/lyrics-screen.png")));
    EXPECT_GT(count(r.panel.canvas(), r.panel.canvas().rect(), isGreen), 20);
}
