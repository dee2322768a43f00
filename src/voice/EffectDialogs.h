// The settings dialogs of the voice effects: reverb, equaliser, echo, compressor, chorus.
// Their loading sets sliders as the program would: a value is clamped to the slider's range, and
// its handler runs only when the value moved.
#pragma once

#include "EffectDialog.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSlider;

namespace tunelarke
{

// The reverb: its sliders start from the stored reverb values, its mix follows the main window's
// hall slider and moves it back; "Update" stores the four values for the next reverb dialogs.
class frmWaves final : public EffectDialog
{
    Q_OBJECT
  public:
    frmWaves(const MainEffectSliders& main, ReverbSettings& stored, QWidget* owner);
    std::int32_t ApplyEffectParameters() override;
    // "Update": stores the four values, closes and repaints the main window.
    QPushButton& Command1() { return *m_update; }
    // The four values as the sliders show them.
    ReverbSettings values() const;
    // Shown, it keeps its OK hidden: "Update" stores and closes.
    void prepareToShow() override {}

    QSlider* sldHighFreq;
    QSlider* sldReverbTime;
    QSlider* sldReverbMix;
    QSlider* sldInGain;

  protected:
    void loadControls() override;
    void controlChanged(QObject* control) override;
    void okPressed() override;

  private:
    ReverbSettings& m_stored;
    QPushButton* m_update;
};

// The parametric equaliser. Its record comes from the main window (centre sld3, gain sld2,
// bandwidth 15), whatever its own sliders show; the second equaliser of a chain has a dialog of
// its own, with other start values.
class frmParamEQ final : public EffectDialog
{
    Q_OBJECT
  public:
    enum class Which { First, Second };
    frmParamEQ(Which which, const MainEffectSliders& main, QWidget* owner);
    std::int32_t ApplyEffectParameters() override;
    // Shown, its sliders show what plays and cannot be moved.
    void prepareToShow() override;

    static constexpr float kBandwidth = 15.0f;

    QSlider* sldCenter;
    QSlider* sldBand;
    QSlider* sldGain;

  protected:
    void loadControls() override;

  private:
    const Which m_which;
};

class frmEcho final : public EffectDialog
{
    Q_OBJECT
  public:
    frmEcho(const MainEffectSliders& main, QWidget* owner);
    std::int32_t ApplyEffectParameters() override;

    QSlider* sldFeedback;
    QSlider* sldLeft;
    QSlider* sldRight;
    QSlider* sldWetDry;
    QCheckBox* chkPan;

  protected:
    void loadControls() override;
};

class frmCompressor final : public EffectDialog
{
    Q_OBJECT
  public:
    frmCompressor(const MainEffectSliders& main, QWidget* owner);
    std::int32_t ApplyEffectParameters() override;

    QSlider* sldAttack;
    QSlider* sldOutputGain;
    QSlider* sldDelay;
    QSlider* sldThreshold;
    QSlider* sldRatio;
    QSlider* sldRelease;

  protected:
    void loadControls() override;
};

class frmChorus final : public EffectDialog
{
    Q_OBJECT
  public:
    frmChorus(const MainEffectSliders& main, QWidget* owner);
    std::int32_t ApplyEffectParameters() override;

    QSlider* sldFeedback;
    QSlider* sldDelay;
    QSlider* sldDepth;
    QSlider* sldFreq;
    QSlider* sldPhase;
    QSlider* sldWetDry;
    QRadioButton* optSin;
    QRadioButton* optTriangle;

  protected:
    void loadControls() override;
};

}  // namespace tunelarke
