// The main window's control table: every named control, where it stands and how it looks.
#include "ControlGeometry.h"

#include <array>

namespace tunelarke {

namespace {

using K = ControlKind;
using G = Glyph;

// Pixels from twips: the lyric area was laid out in twips, 15 to a pixel.
constexpr QRect twips(int left, int top, int width, int height)
{
    // Each value is divided on its own with integer division, which drops any remainder, so inputs
    // should be multiples of 15 to land exactly. The lyric panel's 4245, 315, 5775, 2415 becomes
    // left 283, top 21, width 385, height 161. Rows that sit inside the panel are converted the
    // same way but stay relative to it: the digits at 240, 2040 land at 16, 136 inside the panel,
    // which is 299, 157 in the window. Pass only twips here; rows written as plain braces are
    // already pixels and would shrink fifteenfold.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// The window is 990 x 708 pixels. Its areas: the transport top left, the lyrics top centre, the
// save panel top right; the side buttons down the left; the MIDI strip across the middle; the take's
// waveform under it with its tools, the voice effects and the MP3 and level sliders; the recording
// input and the status line at the foot. Hidden controls carry values and commands for others.
const std::array kTable{
    // --- Transport ---
    ControlSpec{.name = "command6", .rect = {12, 12, 112, 40}, .kind = K::PictureButton, .caption = "Load song",
                .tooltip = "Start here  first load  a song", .hint = "Start here: load a song.", .glyph = G::Load},
    ControlSpec{.name = "command7", .rect = {12, 62, 62, 36}, .kind = K::ShapedButton, .caption = "Rec",
                .tooltip = "Start recording your voice", .hint = "Start Recording", .glyph = G::Record},
    ControlSpec{.name = "command8", .rect = {78, 62, 62, 36}, .kind = K::ShapedButton, .caption = "End",
                .tooltip = "Stop recording", .hint = "Stop recording", .glyph = G::EndRecord},
    ControlSpec{.name = "command9", .rect = {144, 62, 62, 36}, .kind = K::ShapedButton, .caption = "Play",
                .tooltip = "Play the recorder take", .hint = " Play ", .glyph = G::Play},
    ControlSpec{.name = "command10", .rect = {210, 62, 62, 36}, .kind = K::ShapedButton, .caption = "Stop",
                .tooltip = "Stop playing", .hint = " Stop play", .glyph = G::Stop},
    ControlSpec{.name = "Picture6", .rect = {31, 102, 26, 7}, .kind = K::Lamp},
    ControlSpec{.name = "Picture7", .rect = {97, 102, 26, 7}, .kind = K::Lamp},
    ControlSpec{.name = "Picture8", .rect = {163, 102, 26, 7}, .kind = K::Lamp},
    ControlSpec{.name = "Picture9", .rect = {229, 102, 26, 7}, .kind = K::Lamp},
    ControlSpec{.name = "Label5", .rect = {12, 116, 150, 18}, .kind = K::Label},
    ControlSpec{.name = "lbltime", .rect = {168, 116, 102, 18}, .kind = K::Label},
    ControlSpec{.name = "VoiceDelayCaption", .rect = {12, 136, 200, 16}, .kind = K::Label, .caption = "Voice delay"},
    ControlSpec{.name = "HScroll2", .rect = {12, 154, 200, 16}, .kind = K::HScrollBar,
                .tooltip = "Voice delay: the take starts this much after the music", .min = 0, .max = 1000},
    ControlSpec{.name = "Command22", .rect = {218, 152, 52, 20}, .kind = K::PushButton, .caption = "0",
                .tooltip = "No voice delay"},
    ControlSpec{.name = "Picpoz", .rect = {283, 4, 394, 12}, .kind = K::Strip, .tooltip = "Song position"},
    ControlSpec{.name = "led", .rect = {283, 4, 394, 12}, .kind = K::Strip, .overlays = "Picpoz"},
    ControlSpec{.name = "txtPathToFile", .rect = {}, .kind = K::TextBox, .shown = false},
    ControlSpec{.name = "Chk2", .rect = {}, .kind = K::CheckBox, .caption = "Auto help", .shown = false},

    // --- Lyrics ---
    ControlSpec{.name = "Picture1", .rect = twips(4245, 315, 5775, 2415), .kind = K::Made,
                .tooltip = "lyrics shown when a \"kar\" song is loaded", .hint = "Lyrics  for kar files."},
    ControlSpec{.name = "Shape4", .rect = twips(1080, 120, 255, 255), .kind = K::Lamp, .shown = false,
                .parent = "Picture1"},  // the marker over the sung word, shown while one is
    ControlSpec{.name = "Label4", .rect = twips(1200, 120, 195, 285), .kind = K::Label, .caption = "*",
                .shown = false, .parent = "Picture1", .overlays = "Shape4"},
    ControlSpec{.name = "LED11", .rect = twips(240, 2040, 735, 255), .kind = K::Digits, .tooltip = "Kar level",
                .parent = "Picture1"},
    ControlSpec{.name = "Command26", .rect = {688, 24, 137, 25}, .kind = K::PushButton, .caption = "Lyric screen"},
    ControlSpec{.name = "Label24", .rect = {688, 58, 100, 17}, .kind = K::Label, .caption = "Fonts size"},
    ControlSpec{.name = "Label23", .rect = {696, 80, 17, 17}, .kind = K::ClickLabel, .caption = " -"},
    ControlSpec{.name = "Label22", .rect = {720, 80, 17, 17}, .kind = K::ClickLabel, .caption = " +"},
    ControlSpec{.name = "KarLevelCaption", .rect = {684, 116, 150, 19}, .kind = K::Label, .caption = "    Kar songs level"},
    ControlSpec{.name = "DynaSlider1", .rect = {688, 138, 137, 25}, .kind = K::DynaSlider,
                .tooltip = "Kar music level", .min = 1, .max = 30000, .value = 30000},
    ControlSpec{.name = "Check1", .rect = {}, .kind = K::CheckBox, .caption = "Music", .shown = false},

    // --- Save panel ---
    ControlSpec{.name = "BSS13", .rect = {964, 4, 20, 20}, .kind = K::ShapedButton, .tooltip = "Exit",
                .glyph = G::Close},
    ControlSpec{.name = "SaveCaption", .rect = {850, 28, 132, 16}, .kind = K::Label, .caption = "Save the song"},
    ControlSpec{.name = "Combo1", .rect = {850, 48, 132, 22}, .kind = K::ComboBox,
                .tooltip = "The input your voice is recorded from"},
    ControlSpec{.name = "Cmdstr", .rect = {850, 76, 64, 26}, .kind = K::PictureButton, .caption = "Start",
                .tooltip = "Start saveing the song to a file.", .glyph = G::Record},
    ControlSpec{.name = "Cmdfinish", .rect = {918, 76, 64, 26}, .kind = K::PictureButton, .caption = "Save",
                .tooltip = "Save up to here.", .glyph = G::Save},
    ControlSpec{.name = "NCT2", .rect = {850, 108, 132, 42}, .kind = K::Made, .tooltip = "The song being saved"},
    ControlSpec{.name = "BSS16", .rect = {850, 156, 44, 26}, .kind = K::ShapedButton, .tooltip = "Play the saved song",
                .glyph = G::Play},
    ControlSpec{.name = "Shape2", .rect = {898, 163, 12, 12}, .kind = K::Lamp},
    ControlSpec{.name = "BSS17", .rect = {918, 156, 44, 26}, .kind = K::ShapedButton, .tooltip = "Stop the saved song",
                .glyph = G::Stop},
    ControlSpec{.name = "Shape3", .rect = {966, 163, 12, 12}, .kind = K::Lamp},
    ControlSpec{.name = "Command13", .rect = {850, 188, 64, 26}, .kind = K::PictureButton, .caption = "Play",
                .tooltip = "Play the saved file", .glyph = G::Play},
    ControlSpec{.name = "Command15", .rect = {918, 188, 64, 26}, .kind = K::PictureButton, .caption = "Stop",
                .tooltip = "Stop", .glyph = G::Stop},
    ControlSpec{.name = "Label13", .rect = {848, 222, 138, 18}, .kind = K::ClickLabel,
                .caption = "Saved song       +       -", .tooltip = "The saved song's mix level"},
    ControlSpec{.name = "BSS18", .rect = {934, 222, 16, 18}, .kind = K::ShapedButton, .caption = "+",
                .tooltip = "Saved song louder",
                .overlays = "Label13"},
    ControlSpec{.name = "BSS19", .rect = {966, 222, 16, 18}, .kind = K::ShapedButton, .caption = "-",
                .tooltip = "Saved song softer",
                .overlays = "Label13"},

    // --- Side buttons ---
    ControlSpec{.name = "BSS2", .rect = {10, 192, 112, 28}, .kind = K::ShapedButton, .caption = "Input",
                .tooltip = "Input controls", .hint = "Control your inputs level"},
    ControlSpec{.name = "BSS3", .rect = {10, 226, 112, 28}, .kind = K::ShapedButton, .caption = "Output",
                .tooltip = "Output controls", .hint = "Control your outputs level."},
    ControlSpec{.name = "BSS4", .rect = {10, 260, 112, 28}, .kind = K::ShapedButton, .caption = "Help",
                .tooltip = "Run Tunelarke help file"},
    ControlSpec{.name = "BSS5", .rect = {10, 294, 112, 28}, .kind = K::ShapedButton, .caption = "Auto help",
                .tooltip = "Auto help wizard Off / On"},
    ControlSpec{.name = "Shape12", .rect = {126, 302, 12, 12}, .kind = K::Lamp},
    ControlSpec{.name = "BSS6", .rect = {10, 328, 112, 28}, .kind = K::ShapedButton, .caption = "Music",
                .tooltip = "Music playback On /Off"},
    ControlSpec{.name = "Shape11", .rect = {126, 336, 12, 12}, .kind = K::Lamp},
    ControlSpec{.name = "BSS8", .rect = {10, 362, 112, 28}, .kind = K::ShapedButton, .caption = "Search",
                .tooltip = "Find karaoke songs", .hint = "Great karaoke songs . "},
    ControlSpec{.name = "BSS10", .rect = {10, 396, 112, 28}, .kind = K::ShapedButton, .caption = "Mid search",
                .tooltip = "Find MIDI songs", .hint = "Mid songs search engine"},
    ControlSpec{.name = "BSS11", .rect = {10, 430, 112, 28}, .kind = K::ShapedButton, .caption = "Exit",
                .tooltip = "Exit", .hint = "Exit ."},

    // --- MIDI channel strip: a level slider and an on/off label a channel ---
#define TUNELARKE_CHANNEL(c)                                                                          \
    ControlSpec{.name = "sldVolume(" #c ")", .rect = {152 + 30 * (c), 190, 22, 96}, .kind = K::DynaSlider}, \
    ControlSpec{.name = "Label3(" #c ")", .rect = {149 + 30 * (c), 290, 28, 34}, .kind = K::ClickLabel,     \
                .hint = "Midi instruments for mid songs"},                                           \
    ControlSpec{.name = "chkOnOff(" #c ")", .rect = {}, .kind = K::CheckBox, .shown = false}
    TUNELARKE_CHANNEL(0), TUNELARKE_CHANNEL(1), TUNELARKE_CHANNEL(2), TUNELARKE_CHANNEL(3),
    TUNELARKE_CHANNEL(4), TUNELARKE_CHANNEL(5), TUNELARKE_CHANNEL(6), TUNELARKE_CHANNEL(7),
    TUNELARKE_CHANNEL(8), TUNELARKE_CHANNEL(9), TUNELARKE_CHANNEL(10), TUNELARKE_CHANNEL(11),
    TUNELARKE_CHANNEL(12), TUNELARKE_CHANNEL(13), TUNELARKE_CHANNEL(14), TUNELARKE_CHANNEL(15),
#undef TUNELARKE_CHANNEL
    ControlSpec{.name = "Label7", .rect = {636, 190, 90, 16}, .kind = K::Label, .caption = "Midi Pitch",
                .hint = "Set the midi songs pitch"},
    ControlSpec{.name = "DynaSlider4", .rect = {646, 208, 22, 78}, .kind = K::DynaSlider,
                .tooltip = "Transpose midi music"},
    ControlSpec{.name = "VScroll1", .rect = {}, .kind = K::VScrollBar, .shown = false},
    ControlSpec{.name = "Text1", .rect = {674, 236, 40, 22}, .kind = K::TextBox},
    ControlSpec{.name = "Command16", .rect = {674, 262, 24, 22}, .kind = K::PushButton, .caption = "0",
                .tooltip = "Original pitch"},
    ControlSpec{.name = "TempoCaption", .rect = {636, 290, 90, 16}, .kind = K::Label, .caption = "Midi tempo"},
    ControlSpec{.name = "HScroll1", .rect = {636, 308, 134, 18}, .kind = K::HScrollBar, .tooltip = "Midi song tempo"},
    ControlSpec{.name = "Command12", .rect = {774, 306, 24, 22}, .kind = K::PushButton, .caption = "0",
                .tooltip = "Original tempo"},
    ControlSpec{.name = "MidiLevelCaption", .rect = {740, 190, 96, 16}, .kind = K::Label, .caption = "Midi level"},
    ControlSpec{.name = "sldmid", .rect = {760, 208, 22, 78}, .kind = K::DynaSlider, .tooltip = "Playback level"},
    ControlSpec{.name = "LED14", .rect = {786, 236, 52, 22}, .kind = K::Digits, .tooltip = "Playback level"},

    // --- The take's waveform and the voice tools ---
    ControlSpec{.name = "NCT1", .rect = {150, 340, 690, 110}, .kind = K::Made, .tooltip = "Wave analize"},
    ControlSpec{.name = "Command11", .rect = {150, 458, 70, 26}, .kind = K::PictureButton, .caption = "Louder",
                .tooltip = "Increase recoded level", .glyph = G::Louder},
    ControlSpec{.name = "Cmdamp", .rect = {224, 458, 70, 26}, .kind = K::PictureButton, .caption = "Softer",
                .tooltip = "Decrease recoded level", .glyph = G::Softer},
    ControlSpec{.name = "norm", .rect = {298, 458, 70, 26}, .kind = K::ShapedButton, .caption = "Max",
                .tooltip = "Maximize recorded voice level", .hint = "Amplify recorded voice on file to its maximum.",
                .glyph = G::Maximise},
    ControlSpec{.name = "Command3", .rect = {372, 458, 72, 26}, .kind = K::PushButton, .caption = "Reverse",
                .tooltip = "Reverse your voice"},
    ControlSpec{.name = "Command4", .rect = {150, 488, 70, 26}, .kind = K::PictureButton, .caption = "Zoom",
                .tooltip = "Zoom in wave form", .hint = "Zoom in wav", .glyph = G::ZoomIn},
    ControlSpec{.name = "Command5", .rect = {224, 488, 70, 26}, .kind = K::PictureButton, .caption = "Zoom",
                .tooltip = "Zoom out Wave form", .hint = "Zoom out wave", .glyph = G::ZoomOut},
    ControlSpec{.name = "BSS15", .rect = {298, 488, 70, 26}, .kind = K::ShapedButton, .caption = "Back",
                .tooltip = "Reverse your voice", .glyph = G::Reverse},

    // --- Voice effects panel ---
    ControlSpec{.name = "Picture111", .rect = {450, 456, 390, 170}, .kind = K::Panel, .hint = "Voice Effects"},
    ControlSpec{.name = "EffectsCaption", .rect = {6, 4, 240, 18}, .kind = K::Label,
                .caption = "Double-click to add or remove", .parent = "Picture111"},
    ControlSpec{.name = "lstAvail", .rect = {6, 24, 96, 116}, .kind = K::ListBox, .parent = "Picture111"},
    ControlSpec{.name = "lstUse", .rect = {106, 24, 140, 116}, .kind = K::ListBox, .parent = "Picture111"},
    ControlSpec{.name = "BSS14", .rect = {6, 144, 96, 22}, .kind = K::ShapedButton, .caption = "Reverb",
                .tooltip = "Hall reverb settings", .parent = "Picture111"},
    ControlSpec{.name = "BSS12", .rect = {106, 144, 96, 22}, .kind = K::ShapedButton, .caption = "E d i t",
                .tooltip = "Edit the take's reverb", .parent = "Picture111"},
    ControlSpec{.name = "EffectSlidersCaption", .rect = {252, 4, 134, 18}, .kind = K::Label,
                .caption = " Eq Comp Echo Hall   ", .parent = "Picture111"},
    ControlSpec{.name = "sld3", .rect = {256, 24, 22, 116}, .kind = K::DynaSlider,
                .tooltip = "Equalizer  high -Low bands", .parent = "Picture111", .min = 80, .max = 16000, .value = 16000},
    ControlSpec{.name = "sld5", .rect = {286, 24, 22, 116}, .kind = K::DynaSlider, .tooltip = "Chorus effect",
                .parent = "Picture111", .min = 1, .max = 100, .value = 100},
    ControlSpec{.name = "sld4", .rect = {316, 24, 22, 116}, .kind = K::DynaSlider, .tooltip = "Echo delay",
                .parent = "Picture111", .min = 1, .max = 100, .value = 100},
    ControlSpec{.name = "revslide", .rect = {346, 24, 22, 116}, .kind = K::DynaSlider, .tooltip = "Hall reverb ",
                .parent = "Picture111", .min = 0, .max = 96, .value = 55},
    ControlSpec{.name = "LED12", .rect = {318, 144, 62, 22}, .kind = K::Digits, .tooltip = "Hall amount",
                .parent = "Picture111"},
    ControlSpec{.name = "sld1", .rect = {}, .kind = K::Slider, .shown = false, .min = 1, .max = 35, .value = 5},
    ControlSpec{.name = "sld2", .rect = {}, .kind = K::Slider, .shown = false, .min = -15, .max = 15, .value = 15},
    ControlSpec{.name = "chkLoop", .rect = {}, .kind = K::CheckBox, .caption = "Loop Sound", .shown = false},
    ControlSpec{.name = "sldPlayVolumeControl", .rect = {}, .kind = K::Slider, .shown = false},
    ControlSpec{.name = "Command1", .rect = {}, .kind = K::PushButton, .caption = "load (called)", .shown = false},
    ControlSpec{.name = "Command2", .rect = {}, .kind = K::PushButton, .caption = "Process(called)", .shown = false},
    ControlSpec{.name = "Command21", .rect = {}, .kind = K::PushButton, .caption = "21", .shown = false},
    ControlSpec{.name = "Command23", .rect = {}, .kind = K::PushButton, .caption = "23", .shown = false},
    ControlSpec{.name = "Command17", .rect = {}, .kind = K::PushButton, .caption = "playmid", .shown = false},
    ControlSpec{.name = "Command18", .rect = {}, .kind = K::PushButton, .caption = "stopmid", .shown = false},

    // --- MP3 speed and volume ---
    ControlSpec{.name = "Mp3SpeedCaption", .rect = {846, 340, 68, 18}, .kind = K::Label, .caption = "Mp3 speed"},
    ControlSpec{.name = "Dynmp3", .rect = {868, 360, 22, 120}, .kind = K::DynaSlider, .tooltip = "Mp3 speed"},
    ControlSpec{.name = "Text6", .rect = {852, 484, 54, 22}, .kind = K::TextBox},
    ControlSpec{.name = "Command24", .rect = {864, 510, 30, 22}, .kind = K::PushButton, .caption = "0",
                .tooltip = "Mp3 normal speed"},
    ControlSpec{.name = "Mp3VolumeCaption", .rect = {916, 340, 70, 18}, .kind = K::Label, .caption = "Mp3 volume"},
    ControlSpec{.name = "DynaSlider2", .rect = {940, 360, 22, 120}, .kind = K::DynaSlider, .tooltip = "Mp3 volume"},
    ControlSpec{.name = "Text8", .rect = {922, 484, 58, 22}, .kind = K::TextBox, .caption = "000"},
    ControlSpec{.name = "LED16", .rect = {922, 510, 58, 22}, .kind = K::Digits, .tooltip = "Mp3 volume"},
    ControlSpec{.name = "ScrlSpeed", .rect = {}, .kind = K::HScrollBar, .shown = false},
    ControlSpec{.name = "ScrlVolume", .rect = {}, .kind = K::HScrollBar, .shown = false},
    ControlSpec{.name = "Command19", .rect = {}, .kind = K::PushButton, .caption = "play mp3", .shown = false},
    ControlSpec{.name = "Command20", .rect = {}, .kind = K::PushButton, .caption = "stop mp3", .shown = false},

    // --- Master and recorded voice levels ---
    ControlSpec{.name = "MasterCaption", .rect = {846, 540, 68, 16}, .kind = K::Label, .caption = "Master"},
    ControlSpec{.name = "sldwav", .rect = {868, 558, 22, 90}, .kind = K::DynaSlider, .tooltip = "Master level"},
    ControlSpec{.name = "LED15", .rect = {852, 652, 58, 22}, .kind = K::Digits, .tooltip = "Master level"},
    ControlSpec{.name = "VoiceLevelCaption", .rect = {916, 540, 70, 16}, .kind = K::Label, .caption = "Voice"},
    ControlSpec{.name = "sldvol", .rect = {940, 558, 22, 90}, .kind = K::DynaSlider, .tooltip = "Recorded voice level"},
    ControlSpec{.name = "LED13", .rect = {922, 652, 58, 22}, .kind = K::Digits, .tooltip = "Recorded voice level"},
    ControlSpec{.name = "Slider1", .rect = {}, .kind = K::Slider, .shown = false},

    // --- The recording input and the status line ---
    ControlSpec{.name = "CaptureCaption", .rect = {150, 630, 90, 22}, .kind = K::Label, .caption = "Microphone"},
    ControlSpec{.name = "cbxDeviceList", .rect = {240, 630, 330, 22}, .kind = K::ComboBox,
                .tooltip = "The input your voice is recorded from"},
    ControlSpec{.name = "cbxSamplesPerSecond", .rect = {576, 630, 90, 22}, .kind = K::ComboBox,
                .tooltip = "What the input can record (takes are 44 100 Hz, 16 bits, mono)"},
    ControlSpec{.name = "cbxBitsPerSample", .rect = {672, 630, 60, 22}, .kind = K::ComboBox,
                .tooltip = "What the input can record (takes are 44 100 Hz, 16 bits, mono)"},
    ControlSpec{.name = "cbxWaveType", .rect = {738, 630, 102, 22}, .kind = K::ComboBox,
                .tooltip = "What the input can record (takes are 44 100 Hz, 16 bits, mono)"},
    ControlSpec{.name = "status", .rect = {150, 668, 690, 24}, .kind = K::Made},
};

}  // namespace

// Hands out a read-only view of the one static table, so nothing is copied and the view, along
// with pointers into it, stays valid while the program runs. The order of the rows is part of the
// contract: ControlFactory::build() makes controls in this order, so a row must come after the row
// of its parent, and a row meant to lie over a sibling must come after that sibling. For example,
// BSS18 and BSS19 follow Label13 so that they are stacked above it and receive the clicks on their
// area.
std::span<const ControlSpec> controlTable()
{
    // The span takes its length from the array's type, which is itself deduced from the rows, so
    // adding or removing a row needs no count to be updated.
    return kTable;
}

// Finds a row by its full name and returns a pointer into the static table, which the caller must
// not delete. The match is exact and case-sensitive, and the table mixes both spellings:
// "command6" and "Command11" are found, while "Command6" and "command11" are not. For control
// arrays the index is part of the name, so "sldVolume(3)" finds the slider at 242, 190 (152 + 30 *
// 3 from the left), but "sldVolume" alone finds nothing.
const ControlSpec* controlSpec(const QString& name)
{
    // A linear scan, where the first match wins: if two rows shared a name, the later one could
    // never be reached through this lookup or the helpers built on it. Names therefore have to
    // stay unique over the whole table, not just within one parent. QLatin1String compares the
    // characters in place, so no temporary string is built for each row.
    for (const ControlSpec& c : kTable)
        if (name == QLatin1String(c.name))
            return &c;
    // An empty name also ends here, because every row has a name. Callers have to test for null
    // before using the result, as the two helpers below do.
    return nullptr;
}

// Gives the place written in the table, not the live position of the widget, so a control moved or
// resized at run time is not reflected here. The rectangle is relative to the control's parent.
// For sld3 it is 256, 24, 22 by 116 inside Picture111, which itself stands at 450, 456; in window
// pixels the slider therefore starts at 706, 480. Add the parent's top left, found through
// controlParent(), before comparing controls from different parents.
QRect controlRect(const QString& name)
{
    const ControlSpec* c = controlSpec(name);
    // An empty rectangle has two meanings: the name is unknown, or the row was given none, as with
    // hidden controls such as chkLoop or txtPathToFile. A caller that must tell these apart should
    // ask controlSpec(), which returns null only for the unknown name.
    return c ? c->rect : QRect();
}

// Goes up one level only. "LED12" gives "Picture111", and asking again with that name gives an
// empty string, which ends a walk up to the window. No parent in the table has a parent of its own
// at present, so one step is enough; deeper nesting would need a loop that adds up the offsets.
// The sibling a control overlays is not its parent: "BSS18" gives an empty name although it lies
// over Label13.
QString controlParent(const QString& name)
{
    const ControlSpec* c = controlSpec(name);
    // Unknown names and controls placed directly in the window both give an empty string. Test it
    // with isEmpty() rather than isNull(): the string made from a row's empty literal is empty but
    // not null, whereas the one for an unknown name is null.
    return c ? QString::fromLatin1(c->parent) : QString();
}

// Builds a new list on each call, so a caller may sort or change it freely, but one that needs the
// names repeatedly should keep the result. Hidden controls and those of kind Made are included, so
// a name in this list does not mean that ControlFactory::make() creates the control or that the
// user can see it.
QStringList controlNames()
{
    QStringList names;
    // Names keep the table's order, from "command6" to "status", with parents ahead of their
    // children. The channel rows come out grouped by channel, not by kind: "sldVolume(0)",
    // "Label3(0)", "chkOnOff(0)", then "sldVolume(1)" and so on up to 15. Each name is in the
    // exact form that controlSpec() and the object name lookups expect, index included.
    for (const ControlSpec& c : kTable)
        names << QString::fromLatin1(c.name);
    return names;
}

}  // namespace tunelarke
