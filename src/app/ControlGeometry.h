// The main window's control table: every named control, where it stands and how it looks.
#pragma once

#include "widgets/Look.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <span>

namespace tunelarke
{

// What a control is made as.
enum class ControlKind {
    Made,  // made by the window itself (the lyric panel, the wave components, the status line)
    ShapedButton,   // a button with drawn faces that acts when the left button goes down
    PictureButton,  // a push button showing a drawn glyph beside its caption
    PushButton,     // a plain push button
    Label,
    ClickLabel,  // a label that acts when clicked
    TextBox,     // a one-line text box
    ComboBox,
    ListBox,
    DynaSlider,  // the program's slider, vertical when taller than wide
    Slider,      // a plain slider (hidden ones that carry a value)
    HScrollBar,
    VScrollBar,
    CheckBox,
    Panel,   // a framed area holding other controls
    Lamp,    // a small round or square light
    Strip,   // a plain coloured bar (the progress strip and its track)
    Digits,  // the digit display
};

struct ControlEntry {
    const char* name;  // the control's object name; arrays as "sldVolume(3)"
    QRect rect;        // in its parent's pixels
    ControlKind kind;
    const char* caption = "";  // the text it shows
    const char* tooltip = "";
    const char* hint = nullptr;  // written on the status line when the mouse moves over it
    bool shown = true;
    const char* parent = "";    // the control it sits inside; empty for the window
    const char* overlays = "";  // the sibling it is declared to sit on
    Glyph glyph = Glyph::None;
    int min = 0, max = 0, value = 0;  // a range and starting value, when min < max
};

// Every control of the main window, parents before the controls they hold.
std::span<const ControlEntry> controlTable();
// The control's entry, or null for a name the table does not hold.
const ControlEntry* controlEntry(const QString& name);

// Place and size of a control in its parent's pixels; an empty rectangle for an unknown name.
QRect controlRect(const QString& name);
// Every name in the table.
QStringList controlNames();
// The control whose inside a control sits in, or an empty name for the window itself.
QString controlParent(const QString& name);

}  // namespace tunelarke
