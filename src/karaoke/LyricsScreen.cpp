// The lyrics screen: the display and its window.
#include "LyricsScreen.h"

#include "LyricPanel.h"
#include "widgets/ClickLabel.h"
#include "widgets/ShapedButton.h"

#include <QLabel>

namespace tunelarke
{

namespace
{

// Places, in pixels, of the window's parts (its layout was drawn in twips, 15 to a pixel).
QRect px(int left, int top, int width, int height)
{
    // Whole-number division, so a measure that is not a multiple of 15 loses its fraction of a
    // pixel: 735 gives 49, and 740 would as well.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// Sized in points, so these captions follow the screen's resolution, unlike the lyrics, which
// LyricPanel sizes in pixels.
QFont dejaVu(double points, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace

// Builds the window without showing it; whoever wants it seen calls show(). Every part has the
// window or its panel as parent and is destroyed along with it.
LyricsScreen::LyricsScreen(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    // Closing must destroy the window: LyricDisplay holds it in a QPointer and makes a new one
    // when that turns null.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tunelarke Karaoke recorder"));
    setFixedSize(px(0, 0, 14100, 9390).size());
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(grey);

    // Made before the title, the caption and the size buttons, because later siblings are stacked
    // above earlier ones and these all lie on the band.
    auto* band = new QLabel(this);
    band->setObjectName(QStringLiteral("Label2"));
    band->setGeometry(px(120, 360, 13815, 735));
    band->setStyleSheet(QStringLiteral("background: black;"));

    auto* title = new QLabel(QStringLiteral("Tunelarke lyrics screen."), this);
    title->setObjectName(QStringLiteral("Label1"));
    title->setFont(dejaVu(21.75, true));
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Only the corner of the rectangle is used. The size comes from adjustSize(), which has to
    // follow setFont() to measure the right font.
    title->move(px(4200, 480, 0, 0).topLeft());
    title->adjustSize();

    auto* sizeCaption = new QLabel(QStringLiteral("Fonts size"), this);
    sizeCaption->setObjectName(QStringLiteral("Label24"));
    sizeCaption->setFont(dejaVu(9.75, false));
    sizeCaption->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    sizeCaption->move(px(1320, 480, 0, 0).topLeft());
    sizeCaption->adjustSize();

    const QString buttonStyle = QStringLiteral("background: rgb(128,128,255); color: black;");
    m_label23 = new ClickLabel(QStringLiteral(" -"), this);
    m_label23->setObjectName(QStringLiteral("Label23"));
    m_label23->setGeometry(px(1440, 720, 255, 255));
    m_label23->setStyleSheet(buttonStyle);
    m_label22 = new ClickLabel(QStringLiteral(" +"), this);
    m_label22->setObjectName(QStringLiteral("Label22"));
    m_label22->setGeometry(px(1800, 720, 255, 255));
    m_label22->setStyleSheet(buttonStyle);

    m_picture1 = new LyricPanel(kStartFontSize, this);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setGeometry(px(120, 1200, 13815, 8175));
    m_picture1->setToolTip(QStringLiteral("lyrics shown when a \"kar\" song is loaded"));

    // Both marker parts are children of the panel, so their places count from the panel's corner
    // and they are painted above the lyrics. Shape4 comes first and therefore lies below Label4.
    m_shape4 = new QWidget(m_picture1);
    m_shape4->setObjectName(QStringLiteral("Shape4"));
    m_shape4->setGeometry(px(1080, 480, 375, 375));
    // The shape is 375 / 15 = 25 pixels wide, and 375 / 30 gives a radius of 12, about half of
    // that, so the square is drawn as a disc.
    m_shape4->setStyleSheet(QStringLiteral("background: red; border-radius: %1px;").arg(375 / 30));
    // Has the style sheet's background painted on this plain QWidget.
    m_shape4->setAttribute(Qt::WA_StyledBackground);
    m_label4 = new QLabel(QStringLiteral("*"), m_picture1);
    m_label4->setObjectName(QStringLiteral("Label4"));
    m_label4->setGeometry(px(1200, 480, 195, 285));
    m_label4->setFont(dejaVu(13.5, true));
    m_label4->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    m_label4->hide();

    m_bss13 = new ShapedButton(this);
    m_bss13->setObjectName(QStringLiteral("BSS13"));
    m_bss13->setGeometry(px(13440, 120, 540, 270));
    m_bss13->setCaption(QStringLiteral("x"));

    connect(m_bss13, &ShapedButton::Pressed, this, &QWidget::close);
    connect(m_picture1, &LyricPanel::clicked, this, &QWidget::close);
    // The buttons change this panel only. The chosen size goes with the window: one made after a
    // close starts at kStartFontSize again.
    m_picture1->setSizeButtons(m_label22, m_label23);
}

}  // namespace tunelarke
