// tunelarke-tool calibrate: the voice delay of the output and recording input in use.
#pragma once

#include <QStringList>

namespace tunelarke
{

int runCalibrate(const QStringList& args);

}  // namespace tunelarke
