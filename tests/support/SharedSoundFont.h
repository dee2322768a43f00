#pragma once

#include "engine/midi/SoundFontBank.h"

namespace tunelarke::test
{

// The one SoundFont bank of a test process, loaded the first time a test asks for it.
inline SoundFontBank& sharedSoundFont()
{
    static SoundFontBank bank;
    return bank;
}

}  // namespace tunelarke::test
