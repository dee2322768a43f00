// The settings dialogs of the voice effects: reverb, equaliser, echo, compressor, chorus.
#include "EffectDialogs.h"

#include "engine/fx/Compressor.h"
#include "engine/fx/Echo.h"
#include "engine/fx/ModulatedDelay.h"
#include "engine/fx/ParamEq.h"
#include "engine/fx/WavesReverb.h"
#include "widgets/DynaSlider.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace tunelarke
{

namespace
{

float f(const QSlider* slider)
{
    return static_cast<float>(slider->value());
}

}  // namespace

// --- Reverb ---

frmWaves::frmWaves(const MainEffectSliders& main, ReverbSettings& stored, QWidget* owner)
    : EffectDialog(QStringLiteral("frmWaves"),
                   QStringLiteral("Tunelarke  karaoke recorder     Reverb setting"),
                   QSize(338, 213), WavesReverb::kClass, WavesReverb::kInterface,
                   LoadRule::IgnoreFailures, main, owner),
      m_stored(stored), m_update(new QPushButton(QStringLiteral("Update"), this))
{
    // The "#frmWaves" selector matches the dialog's object name, so the black background stays on
    // the dialog itself while the white text reaches its labels. Rename one and the other must
    // follow.
    setStyleSheet(
        QStringLiteral("QDialog#frmWaves { background: black; } QLabel { color: white; }"));
    // The slider counts thousandths of the high-frequency ratio, because QSlider holds whole
    // numbers only. Its range of 1 to 999 therefore stands for 0.001 to 0.999.
    sldHighFreq = addSlider("High Freq ", "sldHighFreq", 1, 999, 999);
    sldReverbTime = addSlider("Reverb Time", "sldReverbTime", 1, 3000, 2917);
    sldReverbMix = addSlider("Reverb Mix", "sldReverbMix", -96, 0, -15);
    sldInGain = addSlider("In Gain", "sldInGain", -96, 0, 0);
    m_update->setObjectName(QStringLiteral("Command1"));
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press
    // Update, storing the values and closing the dialog.
    m_update->setAutoDefault(false);
    finishLayout(m_update);
    // Hidden, not removed: click() still works on a hidden button, and both controlChanged and
    // EffectSettings press this OK from code.
    cmdOK().hide();
    // The values are read before the dialog closes. m_stored refers to the settings object handed
    // to the constructor, so the assignment reaches every reverb dialog that loads from the same
    // object later.
    connect(m_update, &QPushButton::clicked, this, [this] {
        m_stored = values();
        close();
        if (parentWidget())
            parentWidget()->window()->update();
    });
}

ReverbSettings frmWaves::values() const
{
    // The braces fill ReverbSettings by position, so this order has to match the order of its
    // fields.
    return {sldHighFreq->value(), sldReverbTime->value(), sldReverbMix->value(),
            sldInGain->value()};
}

// Builds the record from this dialog's own four sliders. With no reverb bound, as in the shared
// dialog that is loaded without a buffer, it returns kSoundObjectNotFound and changes no effect.
std::int32_t frmWaves::ApplyEffectParameters()
{
    auto* reverb = effect<WavesReverb>();
    if (!reverb)
        return kSoundObjectNotFound;
    ReverbParameters p;
    p.inGain = f(sldInGain);
    p.reverbMix = f(sldReverbMix);
    p.reverbTime = f(sldReverbTime);
    // Turns thousandths back into the ratio, so 999 becomes 0.999. loadControls does the reverse
    // with a factor of 1000, and the two must stay in step.
    p.highFreqRtRatio = f(sldHighFreq) / 1000.0f;
    return reverb->SetAllParameters(p);
}

// Later settings win. Whatever the effect reports, the sliders end at the stored high frequency,
// time and gain, and the mix ends at the negated revslide value.
void frmWaves::loadControls()
{
    ReverbParameters now;
    if (auto* reverb = effect<WavesReverb>();
        reverb && reverb->GetAllParameters(&now) == kSoundOk) {
        sldInGain->setValue(static_cast<int>(std::lround(now.inGain)));
        sldReverbTime->setValue(static_cast<int>(std::lround(now.reverbTime)));
        sldHighFreq->setValue(static_cast<int>(std::lround(now.highFreqRtRatio * 1000.0f)));
    }
    // revslide runs from 0 to 96 and the mix from -96 to 0, so the sign is flipped: revslide 55
    // gives a mix of -55.
    sldReverbMix->setValue(-m_main.revslide->value());
    sldHighFreq->setValue(m_stored.highFreq);
    sldReverbTime->setValue(m_stored.reverbTime);
    sldInGain->setValue(m_stored.inGain);
}

// The mix is passed back to revslide with its sign flipped before the effect is set, so -55 here
// puts revslide at 55. As loadControls uses the same mapping, the two sliders settle on one value
// and do not chase each other.
void frmWaves::controlChanged(QObject* control)
{
    if (control == sldReverbMix && m_main.setRevslide)
        m_main.setRevslide(-sldReverbMix->value());
    applyFromControl();
    if (control == sldReverbTime)
        cmdOK().click();
}

void frmWaves::okPressed()
{
    applyFromControl();  // the reverb dialog stays
}

// --- Equaliser ---

frmParamEQ::frmParamEQ(Which which, const MainEffectSliders& main, QWidget* owner)
    : EffectDialog(
        which == Which::First ? QStringLiteral("frmParamEQ") : QStringLiteral("frmParamEQ2"),
        QStringLiteral("ParamEQ Effects Update"), QSize(199, 194), ParamEq::kClass,
        ParamEq::kInterface, which == Which::First ? LoadRule::EndQuietly : LoadRule::EndAndReport,
        main, owner),
      m_which(which)
{
    const bool first = which == Which::First;
    sldCenter = addSlider("Center", "sldCenter", 80, 16000, first ? 14000 : 10000);
    sldBand = addSlider("Bandwith", "sldBand", 1, 36, first ? 36 : 10);
    sldGain = addSlider("Gain", "sldGain", -15, 20, 20);
    finishLayout();
}

// Moving a slider of this dialog cannot change the record, as the centre and gain are read from
// the main window at the moment of each call.
std::int32_t frmParamEQ::ApplyEffectParameters()
{
    auto* eq = effect<ParamEq>();
    if (!eq)
        return kSoundObjectNotFound;
    ParamEqParameters p;
    // With a sound at 44100 Hz, for example, a third of the rate is 14700: a centre of 14000 is
    // accepted, while sld3 at its top of 16000 is refused.
    p.center = static_cast<float>(m_main.sld3->value());
    p.bandwidth = kBandwidth;
    p.gain = f(m_main.sld2);
    return eq->SetAllParameters(p);  // a centre above a third of the rate is refused: stays flat
}

// Positions the dialog's sliders only; the record does not depend on them. The first equaliser's
// centre is left alone here because sld3_Change moves it before the dialog is loaded.
void frmParamEQ::loadControls()
{
    if (m_which == Which::Second)
        sldCenter->setValue(10000);
    sldBand->setValue(m_main.sld1->value());
}

void frmParamEQ::prepareToShow()
{
    EffectDialog::prepareToShow();
    // The int casts give the three pairs one common type, which a braced list in a range-for
    // needs. The values fit the sliders' ranges, so none is clamped and the display is exact.
    for (auto [slider, value] :
         {std::pair{sldCenter, int(m_main.sld3->value())}, std::pair{sldBand, int(kBandwidth)},
          std::pair{sldGain, m_main.sld2->value()}}) {
        // Blocks valueChanged while the slider is placed, so bringing the display up to date does
        // not run the change handler and set the effect again.
        const QSignalBlocker quiet(slider);
        slider->setValue(value);
        slider->setEnabled(false);
    }
}

// --- Echo ---

frmEcho::frmEcho(const MainEffectSliders& main, QWidget* owner)
    : EffectDialog(QStringLiteral("frmEcho"), QStringLiteral("Echo Effects Update"),
                   QSize(185, 206), Echo::kClass, Echo::kInterface, LoadRule::EndAndReport, main,
                   owner)
{
    sldFeedback = addSlider("Feedback", "sldFeedback", 0, 100, 40);
    sldLeft = addSlider("Left Delay", "sldLeft", 1, 2000, 350);
    sldRight = addSlider("Right Delay", "sldRight", 1, 2000, 600);
    sldWetDry = addSlider("Wet Dry Mix", "sldWetDry", 0, 100, 100);
    chkPan = addCheckBox("Pan Delay Max", "chkPan", true);
    finishLayout();
}

// All five values come from this dialog. The main window's sld4 takes part only through the
// wet/dry position that loadControls sets.
std::int32_t frmEcho::ApplyEffectParameters()
{
    auto* echo = effect<Echo>();
    if (!echo)
        return kSoundObjectNotFound;
    EchoParameters p;
    p.wetDryMix = f(sldWetDry);
    p.feedback = f(sldFeedback);
    p.leftDelay = f(sldLeft);
    p.rightDelay = f(sldRight);
    p.panDelay = chkPan->isChecked() ? 1 : 0;
    return echo->SetAllParameters(p);
}

void frmEcho::loadControls()
{
    // The mix is 20 below the level of sld4, so a level of 70 gives 50. Below 20 the result is
    // negative and the slider stops at its minimum of 0.
    sldWetDry->setValue(m_main.sld4->level() - 20);
}

// --- Compressor ---

frmCompressor::frmCompressor(const MainEffectSliders& main, QWidget* owner)
    : EffectDialog(QStringLiteral("frmCompressor"), QStringLiteral("Compressor Effects Update"),
                   QSize(378, 151), Compressor::kClass, Compressor::kInterface,
                   LoadRule::EndAndReport, main, owner)
{
    setColumns(2);
    sldAttack = addSlider("Attack", "sldAttack", 1, 500, 1);
    sldOutputGain = addSlider("Gain", "sldOutputGain", -60, 60, 20);
    sldDelay = addSlider("Pre-Delay", "sldDelay", 0, 4, 0);
    sldThreshold = addSlider("Threshold", "sldThreshold", -60, 0, -30);
    sldRatio = addSlider("Ratio", "sldRatio", 1, 100, 2);
    sldRelease = addSlider("Release", "sldRelease", 50, 3000, 50);
    finishLayout();
}

std::int32_t frmCompressor::ApplyEffectParameters()
{
    auto* compressor = effect<Compressor>();
    if (!compressor)
        return kSoundObjectNotFound;
    CompressorParameters p;
    p.gain = f(sldOutputGain);
    p.attack = f(sldAttack);
    p.release = f(sldRelease);
    p.threshold = f(sldThreshold);
    p.ratio = f(sldRatio);
    p.predelay = f(sldDelay);
    return compressor->SetAllParameters(p);
}

// Each load puts gain and ratio back to fixed values and takes the threshold from sld5. Attack,
// release and pre-delay are not touched.
void frmCompressor::loadControls()
{
    sldOutputGain->setValue(10);
    sldRatio->setValue(40);
    // A higher sld5 means a lower threshold: 60 gives -20 and 100 gives -60, the slider's minimum.
    // Values up to 40 all end at 0, since the slider clamps anything above its maximum.
    sldThreshold->setValue(40 - m_main.sld5->value());
}

// --- Chorus ---

frmChorus::frmChorus(const MainEffectSliders& main, QWidget* owner)
    : EffectDialog(QStringLiteral("frmChorus"), QStringLiteral("Chorus Effects Update"),
                   QSize(185, 296), Chorus::kClass, Chorus::kInterface, LoadRule::EndAndReport,
                   main, owner)
{
    sldFeedback = addSlider("Feedback", "sldFeedback", -99, 99, 1);
    sldDelay = addSlider("Delay", "sldDelay", 0, 20, 9);
    sldDepth = addSlider("Depth", "sldDepth", 0, 100, 0);
    sldFreq = addSlider("Frequency", "sldFreq", 0, 10, 2);
    sldPhase = addSlider("Phase", "sldPhase", 0, 4, 1);
    sldWetDry = addSlider("Wet Dry Mix", "sldWetDry", 1, 100, 1);
    addCaption("Wave Form");
    optSin = addOption("Sine", "optSin", true);
    optTriangle = addOption("Triangle", "optTriangle", false);
    finishLayout();
}

std::int32_t frmChorus::ApplyEffectParameters()
{
    auto* chorus = effect<Chorus>();
    if (!chorus)
        return kSoundObjectNotFound;
    ChorusParameters p;
    // The mix is read from the main window's sld5 at each call; the other values come from this
    // dialog.
    p.wetDryMix = static_cast<float>(m_main.sld5->level());
    p.depth = f(sldDepth);
    p.feedback = f(sldFeedback);
    p.frequency = f(sldFreq);
    p.waveform = optSin->isChecked() ? 1 : 0;
    p.delay = f(sldDelay);
    p.phase = sldPhase->value();
    return chorus->SetAllParameters(p);
}

void frmChorus::loadControls()
{
    // The handler is called by hand after the option is set from code, and only if the wave form
    // really changed. When sine is already chosen nothing runs.
    if (!optSin->isChecked()) {
        optSin->setChecked(true);
        controlChanged(optSin);
    }
    // The mix stands 20 below the level while the depth takes it whole: a level of 50 gives a mix
    // of 30 and a depth of 50. Levels of 21 and under all give the slider's minimum mix of 1.
    sldWetDry->setValue(m_main.sld5->level() - 20);
    sldDepth->setValue(m_main.sld5->level());
}

}  // namespace tunelarke
