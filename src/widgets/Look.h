// The program's look: its palette, and the glyphs drawn on button faces.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace tunelarke
{

// A drawn picture on a button's face.
enum class Glyph {
    None,
    Load,
    Record,
    EndRecord,
    Play,
    Stop,
    ZoomIn,
    ZoomOut,
    Louder,
    Softer,
    Reverse,
    Maximise,
    Close,
    Save
};

// Every colour of the main window in one place: a dark studio look, cool blues with warm lamps.
namespace look
{

// A colour given as the 0x00BBGGRR value window colours are often written in.
constexpr QColor fromBgr(unsigned value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

inline const QColor backgroundTop{18, 24, 48};
inline const QColor backgroundBottom{6, 8, 18};
inline const QColor panel{26, 34, 64, 200};
inline const QColor panelEdgeLight{110, 130, 200, 140};
inline const QColor panelEdgeDark{0, 0, 0, 200};
inline const QColor engraveText{150, 170, 230};
inline const QColor engraveShadow{0, 0, 10};
inline const QColor text{235, 238, 255};
inline const QColor dimText{150, 150, 155};
inline const QColor accent{128, 128, 255};       // the font size buttons and their caption
inline const QColor accentLight{192, 192, 255};  // the lyrics screen button
inline const QColor buttonBase{40, 110, 200};
inline const QColor recordBase{190, 40, 40};
inline const QColor exitBase{150, 60, 70};
inline const QColor glyphColour{255, 255, 255};
inline const QColor recordGlyph{255, 70, 60};
inline const QColor lampOff{60, 20, 20};
inline const QColor lampRed{255, 40, 30};
inline const QColor trackGroove{4, 6, 14};
inline const QColor progress{255, 150, 40};
inline const QColor listBackground{12, 18, 38};
inline const QColor fieldBackground{230, 232, 245};
inline const QColor marker{255, 0, 0};
// The switch lamps: before the first press, on, off.
inline const QColor switchUnpressed = fromBgr(0x00FFFF80);
inline const QColor switchOn = fromBgr(0x0000FF00);
inline const QColor switchOff = fromBgr(0x00008000);

// The window's fonts: DejaVu Sans for text, bold at the window's size.
QFont windowFont();
QFont smallFont(double points = 8.0, bool bold = false);

}  // namespace look

// Draws `glyph` filling `box` in `colour`.
void drawGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& colour);

}  // namespace tunelarke
