// The main window's control geometry table: where every named control stands.
#include "ControlGeometry.h"

#include <QStringList>

#include <array>

namespace tunelarke {

namespace {

struct Placement {
    const char* name;
    QRect rect;
    const char* parent = "";
};

// Pixels from twips: the lyric area was laid out in twips, 15 to a pixel.
constexpr QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// The main window is 990 x 708 pixels.
const std::array kPlacements{
    Placement{"Picture1", twips(4245, 315, 5775, 2415)},          // lyric panel
    Placement{"Shape4", twips(1080, 120, 255, 255), "Picture1"},  // marker over the sung word
    Placement{"Label4", twips(1200, 120, 195, 285), "Picture1"},
    Placement{"LED11", twips(240, 2040, 735, 255), "Picture1"},   // karaoke music level
    Placement{"Label24", twips(3000, 840, 1230, 255)},            // "Fonts size"
    Placement{"Label23", twips(3240, 1200, 255, 255)},            // " -"
    Placement{"Label22", twips(3600, 1200, 255, 255)},            // " +"
    Placement{"Command26", twips(10320, 360, 2055, 375)},         // "Lyric screen"
    Placement{"KarLevelCaption", twips(4530, 7020, 2085, 285)},  // "    Kar songs level"
    Placement{"DynaSlider1", twips(4530, 7320, 2085, 375)},       // karaoke music level
    Placement{"Check1", QRect(150, 520, 120, 24)},                // music on/off
    Placement{"status", QRect(150, 668, 690, 24)},                // status line
    Placement{"NCT1", QRect(150, 340, 690, 110)},                 // the take's waveform
    Placement{"CaptureCaption", QRect(150, 630, 90, 22)},         // "Microphone"
    Placement{"cbxDeviceList", QRect(240, 630, 330, 22)},         // the capture device
    Placement{"cbxSamplesPerSecond", QRect(576, 630, 90, 22)},    // what it can record
    Placement{"cbxBitsPerSample", QRect(672, 630, 60, 22)},
    Placement{"cbxWaveType", QRect(738, 630, 102, 22)},
    // The MIDI channel strip: a level slider and an on/off label a channel.
    Placement{"sldVolume(0)", QRect(152, 190, 22, 96)},
    Placement{"sldVolume(1)", QRect(182, 190, 22, 96)},
    Placement{"sldVolume(2)", QRect(212, 190, 22, 96)},
    Placement{"sldVolume(3)", QRect(242, 190, 22, 96)},
    Placement{"sldVolume(4)", QRect(272, 190, 22, 96)},
    Placement{"sldVolume(5)", QRect(302, 190, 22, 96)},
    Placement{"sldVolume(6)", QRect(332, 190, 22, 96)},
    Placement{"sldVolume(7)", QRect(362, 190, 22, 96)},
    Placement{"sldVolume(8)", QRect(392, 190, 22, 96)},
    Placement{"sldVolume(9)", QRect(422, 190, 22, 96)},
    Placement{"sldVolume(10)", QRect(452, 190, 22, 96)},
    Placement{"sldVolume(11)", QRect(482, 190, 22, 96)},
    Placement{"sldVolume(12)", QRect(512, 190, 22, 96)},
    Placement{"sldVolume(13)", QRect(542, 190, 22, 96)},
    Placement{"sldVolume(14)", QRect(572, 190, 22, 96)},
    Placement{"sldVolume(15)", QRect(602, 190, 22, 96)},
    Placement{"Label3(0)", QRect(149, 290, 28, 34)},
    Placement{"Label3(1)", QRect(179, 290, 28, 34)},
    Placement{"Label3(2)", QRect(209, 290, 28, 34)},
    Placement{"Label3(3)", QRect(239, 290, 28, 34)},
    Placement{"Label3(4)", QRect(269, 290, 28, 34)},
    Placement{"Label3(5)", QRect(299, 290, 28, 34)},
    Placement{"Label3(6)", QRect(329, 290, 28, 34)},
    Placement{"Label3(7)", QRect(359, 290, 28, 34)},
    Placement{"Label3(8)", QRect(389, 290, 28, 34)},
    Placement{"Label3(9)", QRect(419, 290, 28, 34)},
    Placement{"Label3(10)", QRect(449, 290, 28, 34)},
    Placement{"Label3(11)", QRect(479, 290, 28, 34)},
    Placement{"Label3(12)", QRect(509, 290, 28, 34)},
    Placement{"Label3(13)", QRect(539, 290, 28, 34)},
    Placement{"Label3(14)", QRect(569, 290, 28, 34)},
    Placement{"Label3(15)", QRect(599, 290, 28, 34)},
    Placement{"TransposeCaption", QRect(636, 190, 90, 16)},     // "Transpose"
    Placement{"DynaSlider4", QRect(646, 208, 22, 78)},           // transposition, up for higher
    Placement{"Text1", QRect(674, 236, 40, 22)},
    Placement{"Command16", QRect(674, 262, 24, 22)},             // "0"
    Placement{"TempoCaption", QRect(636, 290, 90, 16)},         // "Midi tempo"
    Placement{"HScroll1", QRect(636, 308, 134, 18)},             // tempo
    Placement{"Command12", QRect(774, 306, 24, 22)},             // "0"
    Placement{"MidiLevelCaption", QRect(740, 190, 96, 16)},     // "Midi level"
    Placement{"sldmid", QRect(760, 208, 22, 78)},                // playback level
    Placement{"LED14", QRect(786, 236, 52, 22)},
    Placement{"Mp3SpeedCaption", QRect(846, 340, 68, 18)},       // "Mp3 speed"
    Placement{"Dynmp3", QRect(868, 360, 22, 120)},               // MP3 speed, up for faster
    Placement{"Text6", QRect(852, 484, 54, 22)},                 // speed steps
    Placement{"Command24", QRect(864, 510, 30, 22)},             // "0"
    Placement{"Mp3VolumeCaption", QRect(916, 340, 70, 18)},      // "Mp3 volume"
    Placement{"DynaSlider2", QRect(940, 360, 22, 120)},          // MP3 volume, up for louder
    Placement{"Text8", QRect(922, 484, 58, 22)},                 // volume level
    Placement{"LED16", QRect(922, 510, 58, 22)},
    Placement{"MasterCaption", QRect(846, 540, 68, 16)},         // "Master"
    Placement{"sldwav", QRect(868, 558, 22, 90)},                // master level
    Placement{"LED15", QRect(852, 652, 58, 22)},
    Placement{"VoiceLevelCaption", QRect(916, 540, 70, 16)},     // "Voice"
    Placement{"sldvol", QRect(940, 558, 22, 90)},                // recorded voice level
    Placement{"LED13", QRect(922, 652, 58, 22)},
    Placement{"Picture111", QRect(450, 456, 390, 170)},                   // voice effects panel
    Placement{"EffectsCaption", QRect(6, 4, 240, 18), "Picture111"},      // what the lists do
    Placement{"lstAvail", QRect(6, 24, 96, 140), "Picture111"},           // effects to add
    Placement{"lstUse", QRect(106, 24, 140, 140), "Picture111"},          // the take's chain
    Placement{"EffectSlidersCaption", QRect(252, 4, 134, 18), "Picture111"},  // " Eq Comp Echo Hall   "
    Placement{"sld3", QRect(256, 24, 22, 116), "Picture111"},             // equaliser centre
    Placement{"sld5", QRect(286, 24, 22, 116), "Picture111"},             // compressor
    Placement{"sld4", QRect(316, 24, 22, 116), "Picture111"},             // echo
    Placement{"revslide", QRect(346, 24, 22, 116), "Picture111"},         // hall
    Placement{"LED12", QRect(318, 144, 62, 22), "Picture111"},            // hall amount
};

}  // namespace

QRect controlRect(const QString& name)
{
    for (const Placement& p : kPlacements)
        if (name == QLatin1String(p.name))
            return p.rect;
    return {};
}

QString controlParent(const QString& name)
{
    for (const Placement& p : kPlacements)
        if (name == QLatin1String(p.name))
            return QString::fromLatin1(p.parent);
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
