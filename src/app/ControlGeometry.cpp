#include "ControlGeometry.h"

#include <QStringList>

#include <array>

namespace tunelarke {

namespace {

struct Placement {
    const char* name;
    QRect rect;
};

// The main window is 990 x 708 pixels.
const std::array kPlacements{
    Placement{"Picture1", QRect(150, 96, 690, 230)},  // lyric panel
    Placement{"status", QRect(150, 668, 690, 24)},    // status line
    Placement{"NCT1", QRect(150, 340, 690, 110)},     // the take's waveform
};

}  // namespace

QRect controlRect(const QString& name)
{
    for (const Placement& p : kPlacements)
        if (name == QLatin1String(p.name))
            return p.rect;
    return {};
}

QStringList controlNames()
{
    QStringList names;
    for (const Placement& p : kPlacements)
        names << QString::fromLatin1(p.name);
    return names;
}

}  // namespace tunelarke
