// The result codes of sound buffers and effects.
#pragma once

#include <cstdint>

namespace tunelarke
{

// Results of the sound buffer and effect calls: 0 for success, otherwise the sound system's
// error numbers, which the program's messages test for.
enum SoundResultCode : std::int32_t {
    kSoundOk = 0,
    kSoundInvalidParam = static_cast<std::int32_t>(0x80070057),  // a value out of range
    kSoundInvalidCall = static_cast<std::int32_t>(0x88780032),   // not now (e.g. while playing)
    kSoundControlUnavailable =
        static_cast<std::int32_t>(0x8878001E),                     // the buffer lacks that control
    kSoundBufferTooSmall = static_cast<std::int32_t>(0x887800B4),  // too short to carry effects
    kSoundObjectNotFound = static_cast<std::int32_t>(0x88781161),  // no such effect in the chain
    kSoundNoInterface = static_cast<std::int32_t>(0x80004002),  // the effect has no such interface
    kSoundClassNotRegistered = static_cast<std::int32_t>(0x80040154),  // an effect class we lack
    kSoundFail = static_cast<std::int32_t>(0x80004005),                // the file cannot be read
    kSoundOutOfMemory = static_cast<std::int32_t>(0x8007000E),
};

}  // namespace tunelarke
