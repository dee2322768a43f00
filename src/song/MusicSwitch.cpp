// The music switch of the songs that play on the performance and the karaoke player.
#include "MusicSwitch.h"

#include "karaoke/Karaoke.h"
#include "karaoke/LyricDisplay.h"
#include "music/MusicLevels.h"
#include "music/SongPlayer.h"
#include "widgets/DynaSlider.h"

namespace tunelarke
{

void performanceMusicSwitch(const SongParts& parts, bool on)
{
    if (on) {
        parts.songPlayer.SetMasterVolume(parts.sldmid->maxvalue() - parts.sldmid->value()
                                         - music_levels::kMasterSliderOffset);
        parts.lyrics.DynaSlider1_Change();
    } else {
        parts.songPlayer.SetMasterVolume(music_levels::kMasterMusicOff);
        int level = music_levels::kKarMusicOff;
        parts.Cl.SetMusicVolume(level);
    }
}

}  // namespace tunelarke
