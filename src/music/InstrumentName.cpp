// The names of the General MIDI instruments, as the channel strip shows them.
#include "InstrumentName.h"

#include <array>

namespace tunelarke
{

namespace
{

// The program number is itself the index, so an entry's position is its meaning: kNames[40] is
// "Violin", and inserting or removing a line would shift the names of all the programs after it.
// The 129 entries cover 0 to 128, one more than the 128 programs a MIDI program change can carry,
// which leaves the last place for "Percussion". The declared size catches a surplus entry at
// compile time, but not a shortage: a dropped line would leave a null pointer at the end. "Drums"
// stands at both 0 and 96, so a name can't be turned back into one number.
const std::array<const char*, 129> kNames{
    "Drums",                  // 0
    "Bright Acoustic",        // 1
    "Electric Grand",         // 2
    "Honky-Tonk",             // 3
    "Electric Piano 1",       // 4
    "Electric Piano 2",       // 5
    "Harpsichord",            // 6
    "Clavinet",               // 7
    "Celesta",                // 8
    "Glockenspiel",           // 9
    "Music Box",              // 10
    "Vibraphone",             // 11
    "Marimba",                // 12
    "Xylophone",              // 13
    "Tubular Bells",          // 14
    "Dulcimer",               // 15
    "Drawbar Organ",          // 16
    "Percussive Organ",       // 17
    "Rock Organ",             // 18
    "Church Organ",           // 19
    "Reed Organ",             // 20
    "Accoridan",              // 21
    "Harmonica",              // 22
    "Tango Accordian",        // 23
    "Nylon String Guitar",    // 24
    "Steel String Guitar",    // 25
    "Electric Jazz Guitar",   // 26
    "Electric Clean Guitar",  // 27
    "Electric Muted Guitar",  // 28
    "Overdriven Guitar",      // 29
    "Distortion Guitar",      // 30
    "Guitar Harmonics",       // 31
    "Acoustic Bass",          // 32
    "Electric Bass(finger)",  // 33
    "Electric Bass(pick)",    // 34
    "Fretless Bass",          // 35
    "Slap Bass 1",            // 36
    "Slap Bass 2",            // 37
    "Synth Bass 1",           // 38
    "Synth Bass 2",           // 39
    "Violin",                 // 40
    "Viola",                  // 41
    "Cello",                  // 42
    "Contrabass",             // 43
    "Tremolo Strings",        // 44
    "Pizzicato Strings",      // 45
    "Orchestral Strings",     // 46
    "Timpani",                // 47
    "String Ensemble 1",      // 48
    "String Ensemble 2",      // 49
    "SynthStrings 1",         // 50
    "SynthStrings 2",         // 51
    "Choir Aahs",             // 52
    "Voice Oohs",             // 53
    "Synth Voice",            // 54
    "Orchestra Hit",          // 55
    "Trumpet",                // 56
    "Trombone",               // 57
    "Tuba",                   // 58
    "Muted Trumpet",          // 59
    "French Horn",            // 60
    "Brass Section",          // 61
    "SynthBrass 1",           // 62
    "SynthBrass 2",           // 63
    "Soprano Sax",            // 64
    "Alto Sax",               // 65
    "Tenor Sax",              // 66
    "Baritone Sax",           // 67
    "Oboe",                   // 68
    "English Horn",           // 69
    "Bassoon",                // 70
    "Clarinet",               // 71
    "Piccolo",                // 72
    "Flute",                  // 73
    "Recorder",               // 74
    "Acoustic Grand",         // 75
    "Blown Bottle",           // 76
    "Skakuhachi",             // 77
    "Whistle",                // 78
    "Ocarina",                // 79
    "Lead 1 (square)",        // 80
    "Lead 2 (sawtooth)",      // 81
    "Lead 3 (calliope)",      // 82
    "Lead 4 (chiff)",         // 83
    "Lead 5 (charang)",       // 84
    "Lead 6 (voice)",         // 85
    "Lead 7 (fifths)",        // 86
    "Lead 8 (bass+lead)",     // 87
    "Pad 1 (new age)",        // 88
    "Pad 2 (warm)",           // 89
    "Pad 3 (polysynth)",      // 90
    "Pad 4 (choir)",          // 91
    "Pad 5 (bowed)",          // 92
    "Pad 6 (metallic)",       // 93
    "Pad 7 (halo)",           // 94
    "Pad 8 (sweep)",          // 95
    "Drums",                  // 96
    "FX 2 (soundtrack)",      // 97
    "FX 3 (crystal)",         // 98
    "FX 4 (atmosphere)",      // 99
    "FX 5 (brightness)",      // 100
    "FX 6 (goblins)",         // 101
    "FX 7 (echoes)",          // 102
    "FX 8 (sci-fi)",          // 103
    "Sitar",                  // 104
    "Banjo",                  // 105
    "Shamisen",               // 106
    "Koto",                   // 107
    "Kalimba",                // 108
    "Bagpipe",                // 109
    "Fiddle",                 // 110
    "Shanai",                 // 111
    "Tinkle Bell",            // 112
    "Agogo",                  // 113
    "Steel Drums",            // 114
    "Woodblock",              // 115
    "Taiko Drum",             // 116
    "Melodic Tom",            // 117
    "Synth Drum",             // 118
    "Reverse Cymbal",         // 119
    "Guitar Fret Noise",      // 120
    "Breath Noise",           // 121
    "Seashore",               // 122
    "Bird Tweet",             // 123
    "Telephone Ring",         // 124
    "Helicopter",             // 125
    "Applause",               // 126
    "Gunshot",                // 127
    "Percussion",             // 128
};

}  // namespace

// Checks the range first, then reads the table and converts the entry, keeping no state between
// calls. For example, 56 gives "Trumpet", while -1 (what a channel scan holds when it found no
// usable program change) and 129 both give an empty string. No entry in the table is empty, so an
// empty result tells a caller that the number was out of range.
QString InstrumentName(int program)
{
    // The size is cast to int to keep the comparison signed: against the unsigned size(), a
    // negative program would first be converted to a huge number. The upper bound comes from the
    // table, so 128 passes and 129 doesn't.
    if (program < 0 || program >= int(kNames.size()))
        return {};
    // The range check above must come first, since operator[] on the array checks nothing. The
    // names are plain ASCII, which Latin-1 reads unchanged, and the QString returned holds its own
    // copy of the characters.
    return QString::fromLatin1(kNames[std::size_t(program)]);
}

}  // namespace tunelarke
