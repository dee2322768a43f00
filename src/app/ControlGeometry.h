// The main window's control geometry table: where every named control stands.
#pragma once

#include <QRect>
#include <QString>

namespace tunelarke {

// Place and size of each control of the main window, in the window's pixels, looked up by the
// control's name ("Picture1", "sldVolume(3)"). One table for the whole window, so that the layout
// can be redone in one place. An unknown name gives an empty rectangle.
QRect controlRect(const QString& name);

// Every name in the table.
QStringList controlNames();
// The control whose inside a control sits in (its rectangle is then within that control), or an
// empty name for the window itself.
QString controlParent(const QString& name);

}  // namespace tunelarke
