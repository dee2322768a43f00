// The music switch of the songs that play on the performance and the karaoke player.
#pragma once

#include "SongParts.h"

namespace tunelarke
{

// The music switch of the songs on the performance and the karaoke player, which share it: the
// performance's master volume follows the playback level and the karaoke level slider applies, or
// both are turned down.
void performanceMusicSwitch(const SongParts& parts, bool on);

}  // namespace tunelarke
