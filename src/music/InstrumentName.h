// The names of the General MIDI instruments, as the channel strip shows them.
#pragma once

#include <QString>

namespace tunelarke
{

// The instrument of a program number as the channel strip names it: the General MIDI programs
// with the program's own spellings, "Drums" for 0 and 96, "Acoustic Grand" for 75 and
// "Percussion" for 128; empty for any number outside 0..128.
QString InstrumentName(int program);

}  // namespace tunelarke
