// The program's own controls: the level slider, the number display and the shaped button.
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"
#include "widgets/ShapedButton.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tunelarke;

namespace
{

// Pictures of the controls go next to the test binary, to be looked at by eye.
QString snapshotPath(const QString& name)
{
    // applicationDirPath needs a living application object, so this cannot be called before main
    // has made one.
    const QString dir =
        QCoreApplication::applicationDirPath() + QStringLiteral("/widget-snapshots");
    // The result is not looked at here; if the folder cannot be made, the save of the picture
    // fails and the test says so.
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

QImage render(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(QColor(12, 16, 34));  // the main window's dark background
    // DrawWindowBackground is left out, so wherever a control paints nothing the fill colour
    // stays. The test of the snapshots counts on that to tell drawn pixels from bare ones.
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The parameter of the slider tests: each of them runs once lying and once standing.
struct SliderCase {
    bool vertical;
};

// Builds a new slider of 220 by 30 pixels, or 30 by 220, with the range 0 to 1000 for each test.
// Tests aim the mouse with along(), which works from the slider's own thumbRect, so they do not
// depend on the thumb's size.
class DynaSliderTest : public ::testing::TestWithParam<SliderCase>
{
  protected:
    void SetUp() override
    {
        slider.setSlidervertical(GetParam().vertical);
        slider.resize(GetParam().vertical ? QSize(30, 220) : QSize(220, 30));
        slider.setMinvalue(0);
        slider.setMaxvalue(1000);
        slider.show();
    }
    // A point on the axis at fraction t of the thumb's travel.
    QPoint along(double t) const
    {
        // The thumb's length along the axis. Its centre can come no nearer to an end than half of
        // this, so the travel is the slider's length less one thumb. Were the thumb 20 pixels long
        // on 220, the travel would be 200 and along(0.75) would be 10 + 150 = 160.
        const int extent =
            slider.slidervertical() ? slider.thumbRect().height() : slider.thumbRect().width();
        const int travel = (slider.slidervertical() ? slider.height() : slider.width()) - extent;
        const int at = extent / 2 + static_cast<int>(t * travel);
        return slider.slidervertical() ? QPoint(slider.width() / 2, at)
                                       : QPoint(at, slider.height() / 2);
    }
    DynaSlider slider;
};

}  // namespace

TEST_P(DynaSliderTest, CodeSetsTheValueSilentlyAndWithinTheRange)
{
    // Set up before the first change, so the count of 0 at the end covers the three setValue calls
    // and the setMinvalue.
    QSignalSpy changes(&slider, &DynaSlider::Change);
    slider.setValue(400);
    EXPECT_EQ(slider.value(), 400);
    slider.setValue(5000);
    EXPECT_EQ(slider.value(), 1000);
    slider.setValue(-20);
    EXPECT_EQ(slider.value(), 0);
    slider.setMinvalue(100);  // a narrower range pulls the value in, still silently
    EXPECT_EQ(slider.value(), 100);
    EXPECT_EQ(changes.count(), 0);
}

TEST_P(DynaSliderTest, TheUserMovesItByClickDragWheelAndKeys)
{
    QSignalSpy changes(&slider, &DynaSlider::Change);
    // A click on the groove at three quarters of the way brings the thumb there.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, along(0.75));
    ASSERT_EQ(changes.count(), 1);
    // 1000 values share fewer than 220 pixels, so one pixel is worth more than 4 and an exact 750
    // cannot be asked for.
    EXPECT_NEAR(changes.last().at(0).toInt(), 750, 10);
    // The signal must carry the value the slider already holds, so a handler may use either.
    EXPECT_EQ(changes.last().at(0).toInt(), slider.value());

    // Dragging the thumb to a quarter of the way.
    const QPoint thumb = slider.thumbRect().center();
    // Pressed on the thumb itself, so this goes through the drag and not through the click on the
    // groove tested above.
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(&slider, along(0.25));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, along(0.25));
    EXPECT_NEAR(slider.value(), 250, 10);
    EXPECT_EQ(changes.last().at(0).toInt(), slider.value());

    // Keys step towards the start or the end of the axis.
    const int before = slider.value();
    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(slider.value(), before + 20);
    // Right went towards the end, Up goes back towards the start, and this holds for both
    // directions of the slider.
    QTest::keyClick(&slider, Qt::Key_Up);
    EXPECT_EQ(slider.value(), before);
    QTest::keyClick(&slider, Qt::Key_End);
    EXPECT_EQ(slider.value(), 1000);
    EXPECT_EQ(changes.last().at(0).toInt(), 1000);

    // The wheel, one notch up: a vertical thumb rises, a horizontal one moves right.
    slider.setValue(500);
    const int counted = changes.count();
    // 120 in the angle delta is one notch of an ordinary wheel. sendEvent delivers the event
    // before it returns, so the value can be checked at once.
    QWheelEvent wheel(QPointF(along(0.5)), slider.mapToGlobal(QPointF(along(0.5))), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider, &wheel);
    // Values grow downwards on a standing slider, so a rising thumb means a smaller value.
    EXPECT_EQ(slider.value(), GetParam().vertical ? 480 : 520);
    EXPECT_EQ(changes.count(), counted + 1);

    // At an end, pushing further changes nothing and raises nothing.
    QTest::keyClick(&slider, Qt::Key_Home);
    // Counted after Home, which may itself raise a Change on its way to 0.
    const int atStart = changes.count();
    QTest::keyClick(&slider, Qt::Key_Left);
    EXPECT_EQ(changes.count(), atStart);
}

TEST_P(DynaSliderTest, ThumbAndValueMapTheSameWayOnBothAxes)
{
    for (int v : {0, 250, 500, 1000}) {
        slider.setValue(v);
        // A round trip from value to thumb and back; the tolerance of 5 is about one pixel.
        EXPECT_NEAR(slider.valueAt(slider.thumbRect().center()), v, 5) << v;
    }
    // The ends must be exact, or the mouse could not reach the smallest and the largest value.
    EXPECT_EQ(slider.valueAt(along(0.0)), 0);
    EXPECT_EQ(slider.valueAt(along(1.0)), 1000);
}

INSTANTIATE_TEST_SUITE_P(Axes, DynaSliderTest,
                         ::testing::Values(SliderCase{false}, SliderCase{true}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each must be different within the suite.
                             return info.param.vertical ? "Vertical" : "Horizontal";
                         });

TEST(ShapedButton, ActsWhenTheLeftButtonGoesDownAndNotWhenDisabled)
{
    ShapedButton button;
    button.resize(120, 36);
    button.setCaption(QStringLiteral("Record"));
    button.show();
    QSignalSpy pressed(&button, &ShapedButton::Pressed);
    QSignalSpy moved(&button, &ShapedButton::MouseMoved);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 18));
    EXPECT_EQ(pressed.count(), 1);  // at once, before the release
    EXPECT_TRUE(button.isDown());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 18));
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_FALSE(button.isDown());

    // Only the left button acts: the count stays where the left press put it.
    QTest::mousePress(&button, Qt::RightButton, {}, QPoint(60, 18));
    EXPECT_EQ(pressed.count(), 1);

    button.setButtonEnabled(false);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 18));
    EXPECT_EQ(pressed.count(), 1);
    // Compared as images, which goes by the pixels.
    EXPECT_EQ(button.currentFace().toImage(), button.DisabledFace().toImage());

    QTest::mouseMove(&button, QPoint(10, 10));
    // The button is still disabled here and must go on reporting movement. More than one move may
    // arrive, so only the last position is checked.
    ASSERT_GE(moved.count(), 1);
    EXPECT_EQ(moved.last().at(0).toPoint(), QPoint(10, 10));
}

TEST(ShapedButton, ACopiedFaceIsWhatShows)
{
    ShapedButton record, stop;
    record.resize(120, 36);
    stop.resize(120, 36);
    const QPixmap red = ShapedButton::drawFace(QSize(120, 36), QColor(200, 40, 40), false, false);
    record.setUpFace(red);
    // As the transport does: a button's up face becomes another's down face.
    stop.setDownFace(record.UpFace());
    stop.show();
    QTest::mousePress(&stop, Qt::LeftButton, {}, QPoint(60, 18));
    EXPECT_EQ(stop.currentFace().toImage(), red.toImage());
    const QImage shown = render(stop);
    // The point lies in the lower part of the face, away from the middle. The plain colour has
    // five times as much red as blue, so asking for twice leaves room for shading.
    EXPECT_GT(qRed(shown.pixel(60, 28)), 2 * qBlue(shown.pixel(60, 28)));  // it looks red
    QTest::mouseRelease(&stop, Qt::LeftButton, {}, QPoint(60, 18));
    EXPECT_NE(stop.currentFace().toImage(), red.toImage());
}

TEST(NumberDisplay, ShowsWholeValuesAndOneDecimal)
{
    const struct {
        double value;
        // The value is rounded to one decimal first and a zero decimal is then dropped: 7.96
        // becomes 8.0 and shows as 8, -3.04 becomes -3.0 and shows as -3.
        const char* text;
    } cases[] = {{0, "0"},          {42, "42"},    {100, "100"}, {2.5, "2.5"},
                 {166.66, "166.7"}, {-3.04, "-3"}, {7.96, "8"}};
    for (const auto& c : cases) {
        NumberDisplay led;
        led.setValue(c.value);
        EXPECT_EQ(led.text(), QString::fromLatin1(c.text)) << c.value;
        // Only the text is rounded; the display hands back 166.66 as it was set.
        EXPECT_EQ(led.Value(), c.value);
    }
    // Different values light different segments.
    NumberDisplay led;
    led.resize(80, 30);
    // 18 and 11 have the same number of digits and the same first one, so a difference can come
    // only from the segments of the second.
    led.setValue(18);
    const QImage eighteen = render(led);
    led.setValue(11);
    EXPECT_NE(render(led), eighteen);
}

TEST(Controls, SnapshotsOfEveryStateForTheEye)
{
    // The panel owns the controls made below and deletes them when it goes out of scope.
    QWidget panel;
    panel.resize(520, 260);
    // The same colour as in render and in the pixel comparison below; change one and the others
    // must follow.
    panel.setStyleSheet(QStringLiteral("background: rgb(12,16,34);"));
    auto* horizontal = new DynaSlider(&panel);
    horizontal->setGeometry(20, 20, 220, 28);
    horizontal->setMaxvalue(100);
    horizontal->setValue(65);
    auto* vertical = new DynaSlider(&panel);
    vertical->setGeometry(260, 20, 28, 200);
    vertical->setSlidervertical(true);
    vertical->setMaxvalue(100);
    vertical->setValue(30);
    auto* disabledSlider = new DynaSlider(&panel);
    disabledSlider->setGeometry(20, 60, 220, 28);
    disabledSlider->setValue(40);
    disabledSlider->setEnabled(false);
    auto* led = new NumberDisplay(&panel);
    led->setGeometry(310, 20, 110, 40);
    led->setValue(87.5);
    auto* ledGreen = new NumberDisplay(&panel);
    ledGreen->setGeometry(310, 70, 110, 40);
    ledGreen->setDigitColor(QColor(60, 255, 120));
    ledGreen->setValue(-12);
    auto* up = new ShapedButton(&panel);
    up->setGeometry(20, 110, 140, 40);
    up->setCaption(QStringLiteral("Load song"));
    auto* down = new ShapedButton(&panel);
    down->setGeometry(20, 160, 140, 40);
    down->setCaption(QStringLiteral("Record"));
    // Set as the up face, so the picture shows it without a press. The geometry has to be set
    // before, because the face is drawn to the button's size.
    down->setUpFace(ShapedButton::drawFace(down->size(), QColor(200, 40, 40), true, false));
    auto* disabledButton = new ShapedButton(&panel);
    disabledButton->setGeometry(20, 210, 140, 40);
    disabledButton->setCaption(QStringLiteral("Play"));
    disabledButton->setButtonEnabled(false);
    panel.show();
    const QImage image = render(panel);
    EXPECT_TRUE(image.save(snapshotPath(QStringLiteral("controls"))));
    // Each control drew something of its own on the background.
    for (QWidget* w :
         std::initializer_list<QWidget*>{horizontal, vertical, led, up, disabledButton}) {
        // geometry is in the panel's coordinates and the image is the panel pixel for pixel, so
        // the cut needs no conversion.
        const QImage part = image.copy(w->geometry());
        bool drawn = false;
        // Looks at every second pixel of every second row and stops at the first that differs from
        // the background.
        for (int y = 0; y < part.height() && !drawn; y += 2)
            for (int x = 0; x < part.width() && !drawn; x += 2)
                drawn = part.pixelColor(x, y) != QColor(12, 16, 34);
        EXPECT_TRUE(drawn) << w->metaObject()->className();
    }
}
