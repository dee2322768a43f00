// Makes the main window's controls from its control table.
#include "ControlFactory.h"

#include "ControlGeometry.h"
#include "widgets/ClickLabel.h"
#include "widgets/DynaSlider.h"
#include "widgets/Lamp.h"
#include "widgets/Look.h"
#include "widgets/NumberDisplay.h"
#include "widgets/ShapedButton.h"
#include "widgets/StatusLine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

namespace tunelarke
{

namespace
{

// The fill comes before the painter opens, because a new pixmap's contents are undefined and would
// show around the glyph.
QPixmap glyphPixmap(Glyph glyph, QSize size, const QColor& colour)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawGlyph(p, QRectF(pixmap.rect()), glyph, colour);
    return pixmap;
}

// Without a pixmap of its own for the disabled state, Qt would derive a greyed one from the normal
// glyph instead of using the dim text colour.
QIcon glyphIcon(Glyph glyph, QSize size)
{
    QIcon icon(glyphPixmap(glyph, size, look::glyphColour));
    icon.addPixmap(glyphPixmap(glyph, size, look::dimText), QIcon::Disabled);
    return icon;
}

// The gradient runs from a lighter to a darker shade of base, and a pressed button takes the
// darker shade flat. The disabled rule stands last because, of rules equally specific, the later
// one wins.
QString buttonStyle(const QColor& base)
{
    return QStringLiteral(
               "QPushButton { color: white; border: 1px solid black; border-radius: 5px;"
               " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); "
               "padding: 0 2px; }"
               "QPushButton:pressed { background: %2; }"
               "QPushButton:disabled { color: rgb(150,150,155); background: rgb(60,62,72); }")
        .arg(base.lighter(135).name(), base.darker(150).name());
}

// Compares exact, case-sensitive names, so renaming one of these controls in the table silently
// gives it the ordinary button colour.
QColor shapedBase(const ControlEntry& entry)
{
    const QString name = QString::fromLatin1(entry.name);
    if (name == QLatin1String("command7"))
        return look::recordBase;
    if (name == QLatin1String("BSS11") || name == QLatin1String("BSS13"))
        return look::exitBase;
    return look::buttonBase;
}

}  // namespace

// Sets only what depends on the kind; the name, place, tooltip and visibility come from describe
// afterwards. The new widget belongs to parent, which deletes it. Returns null for Made, since
// build looks those up instead.
QWidget* ControlFactory::make(const ControlEntry& entry, QWidget* parent)
{
    const QString caption = QString::fromLatin1(entry.caption);
    // An entry that leaves min and max at 0 is not ranged: the widget then keeps its own default
    // range, and the entry's value is not applied.
    const bool ranged = entry.min < entry.max;
    switch (entry.kind) {
    case ControlKind::Made:
        return nullptr;
    case ControlKind::ShapedButton: {
        auto* button = new ShapedButton(parent);
        button->setCaption(caption);
        button->setLook(shapedBase(entry), entry.glyph);
        button->setFont(look::smallFont(8.25, true));
        return button;
    }
    case ControlKind::PictureButton:
    case ControlKind::PushButton: {
        auto* button = new QPushButton(caption, parent);
        if (entry.glyph != Glyph::None) {
            // The glyph is a square five pixels clear of the top and bottom edges, but at least 8
            // wide: a button 24 high gets 14, one 15 high gets 8 rather than 5.
            const int side = std::max(8, entry.rect.height() - 10);
            button->setIcon(glyphIcon(entry.glyph, QSize(side, side)));
            button->setIconSize(QSize(side, side));
        }
        button->setFont(look::smallFont(8.25, true));
        button->setStyleSheet(buttonStyle(look::buttonBase));
        // A click leaves the keyboard focus where it was, for instance in a text box.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    }
    case ControlKind::Label:
    case ControlKind::ClickLabel: {
        QLabel* label = entry.kind == ControlKind::Label ? new QLabel(caption, parent)
                                                         : new ClickLabel(caption, parent);
        label->setFont(look::smallFont(8.0));
        label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(look::text.name()));
        return label;
    }
    case ControlKind::TextBox: {
        auto* box = new QLineEdit(caption, parent);
        box->setAlignment(Qt::AlignCenter);
        box->setFont(look::smallFont(8.5, true));
        return box;
    }
    case ControlKind::ComboBox: {
        auto* box = new QComboBox(parent);
        box->setFont(look::smallFont(8.0));
        return box;
    }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(parent);
        list->setFont(look::smallFont(8.5));
        list->setStyleSheet(
            QStringLiteral("QListWidget { background: %1; color: %2; border: 1px solid black; }")
                .arg(look::listBackground.name(), look::text.name()));
        return list;
    }
    case ControlKind::DynaSlider: {
        auto* slider = new DynaSlider(parent);
        slider->setSlidervertical(entry.rect.height() > entry.rect.width());
        if (ranged) {
            slider->setMinvalue(entry.min);
            slider->setMaxvalue(entry.max);
            slider->setValue(entry.value);
        }
        return slider;
    }
    case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        if (ranged) {
            // The range goes first because Qt clamps a value to the range in force. With the
            // default of 0 to 99, a value of 120 meant for 0 to 200 would end up as 99.
            slider->setRange(entry.min, entry.max);
            slider->setValue(entry.value);
        }
        return slider;
    }
    case ControlKind::HScrollBar:
    case ControlKind::VScrollBar: {
        auto* bar = new QScrollBar(
            entry.kind == ControlKind::HScrollBar ? Qt::Horizontal : Qt::Vertical, parent);
        if (ranged) {
            bar->setRange(entry.min, entry.max);
            bar->setValue(entry.value);
        }
        return bar;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(caption, parent);
        box->setChecked(true);
        return box;
    }
    case ControlKind::Panel: {
        auto* frame = new QFrame(parent);
        // The selector names this one frame. A bare QFrame rule would also reach the labels inside
        // it, since QLabel is a QFrame, and draw a border around each. It matches only once
        // describe has given the frame the same object name.
        frame->setStyleSheet(
            QStringLiteral(
                "QFrame#%1 { background: rgba(20,28,58,230); border: 1px solid rgb(96,96,160);"
                " border-radius: 6px; }")
                .arg(QString::fromLatin1(entry.name)));
        return frame;
    }
    case ControlKind::Lamp:
        return new Lamp(parent);
    case ControlKind::Strip: {
        auto* strip = new QWidget(parent);
        // Has the widget paint the background its style sheet asks for. Only the strip named led
        // gets the progress colour; the others let their parent show through.
        strip->setAttribute(Qt::WA_StyledBackground);
        strip->setStyleSheet(QStringLiteral("background: %1;")
                                 .arg(QString::fromLatin1(entry.name) == QLatin1String("led")
                                          ? look::progress.name()
                                          : QStringLiteral("transparent")));
        return strip;
    }
    case ControlKind::Digits:
        return new NumberDisplay(parent);
    }
    return nullptr;
}

// Shared by the controls make returns and those the window made itself, so nothing here may depend
// on the kind. The object name set here is what later entries use to find their parent.
void ControlFactory::describe(QWidget& control, const ControlEntry& entry, StatusLine& status)
{
    control.setObjectName(QString::fromLatin1(entry.name));
    control.setGeometry(entry.rect);
    // The tooltip is dereferenced and so must never be null, with an empty string meaning none;
    // the hint is tested for null instead.
    if (*entry.tooltip)
        control.setToolTip(QString::fromLatin1(entry.tooltip));
    if (entry.hint)
        status.setHint(&control, QString::fromLatin1(entry.hint));
    // Called for hidden controls too: a child hidden explicitly stays hidden when its window is
    // shown, while one left alone would appear with it.
    control.setVisible(entry.shown);
}

// Walks the table once in order, so an entry's parent must already exist, either from an earlier
// entry or made by the window.
void ControlFactory::build(QWidget& window, StatusLine& status)
{
    for (const ControlEntry& entry : controlTable()) {
        QWidget* parent = &window;
        // The search goes through all levels below the window, so a parent may itself sit inside
        // another panel.
        if (*entry.parent)
            parent = window.findChild<QWidget*>(QString::fromLatin1(entry.parent));
        Q_ASSERT(parent);
        // A control the window made is not moved to the entry's parent. Its rectangle is applied
        // within the parent it already has, so the window must have created it inside the right
        // one.
        QWidget* control = entry.kind == ControlKind::Made
                               ? window.findChild<QWidget*>(QString::fromLatin1(entry.name))
                               : make(entry, parent);
        Q_ASSERT(control);
        if (control)
            describe(*control, entry, status);
    }
}

}  // namespace tunelarke
