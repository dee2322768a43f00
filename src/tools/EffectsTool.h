// tunelarke-tool fx: a sound file through a chain of effects and their tail.
#pragma once

#include <QStringList>

namespace tunelarke
{

// tunelarke-tool fx --chain NAME[,NAME…] [--set NAME.FIELD=VALUE …] IN.wav OUT.wav: plays a
// sound file offline through a chain of voice effects, the same objects the take plays through,
// and writes the result (16-bit WAV, the effects' tail included).
int runEffects(const QStringList& args);

}  // namespace tunelarke
