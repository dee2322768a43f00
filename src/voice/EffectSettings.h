// The effect settings: the main window's effect sliders and the dialogs that set the chain's
// effects.
#pragma once

#include "EffectDialog.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QSlider;
class QWidget;

namespace tunelarke
{

class DynaSlider;
class NumberDisplay;
class TakePlayer;
class frmParamEQ;
class frmWaves;

// Sets the parameters of the take's effects: ChangeEffectSettings applies the chain and sets the
// selected entry's effect through its settings dialog, the four effect sliders of the main window
// drive it while a take is ready, and the reverb dialogs store the reverb values that later ones
// start from. A dialog is made once per kind and instance index and used again, hidden, until the
// take player closes the effect dialogs. UI thread only.
class EffectSettings final : public QObject
{
    Q_OBJECT
  public:
    struct Controls {
        DynaSlider* sld3;      // equaliser centre, 80 … 16000
        DynaSlider* sld4;      // echo, 1 … 100
        DynaSlider* sld5;      // compressor, 1 … 100
        DynaSlider* revslide;  // hall, 0 … 96
        QSlider* sld1;         // hidden: equaliser bandwidth on load, 1 … 35
        QSlider* sld2;         // hidden: equaliser gain, -15 … 15
        NumberDisplay* LED12;  // hall amount, 96 - revslide
        QWidget* owner;        // the main window: the dialogs' owner
    };

    // `ready` says whether a take is ready to play (the sliders act only then).
    EffectSettings(TakePlayer& player, std::function<bool()> ready, Controls controls,
                   QObject* parent = nullptr);
    ~EffectSettings() override;

    // Applies the chain, then sets the effect of the selected chain entry through its dialog,
    // loaded unseen and its OK pressed. Ends quietly at anything missing.
    void ChangeEffectSettings();
    // The instance index of chain entry `row`: how many entries up to it read the same, case
    // aside, less one.
    int instanceIndex(int row) const;

    // The handlers of the main window's effect sliders.
    void revslide_Change(int value);
    void sld3_Change(int value);
    void sld4_Change(int value);
    void sld5_Change(int value);
    void sld1_Click();
    void sld2_Click();
    // Moves revslide from code, its readout following (no settings change).
    void setRevslide(int value);
    // Start-up: sld5 and sld3 at their maximum, revslide at 55, each handler run once.
    void startUp();

    // "Change Settings..." of the chain's menu: ChangeEffectSettings, then the entry's dialog
    // shown modally, its sliders applying as they move.
    void showSettingsOfSelected();
    // The reverb edit button: a new reverb dialog on the take's first reverb, modal, gone when
    // closed. Returns it.
    frmWaves* editReverb();
    // The other reverb button: the shared reverb dialog, modal.
    frmWaves* showSharedReverb();
    // The shared reverb dialog's four values, loading it first when it is not loaded (it binds
    // nothing then: the stored values, and the mix from revslide).
    ReverbSettings sharedReverbValues();

    ReverbSettings& storedReverb() { return m_storedReverb; }
    // The dialog kept for a kind ("echo", "parameq2", …) and instance index, or null.
    EffectDialog* keptDialog(const QString& name, int index) const;

  private:
    // Selects chain entry `row`, or nothing when there is no such entry.
    void selectEntry(int row);
    EffectDialog* changeEffectSettings();
    EffectDialog* dialogFor(const QString& name, int index);
    frmWaves* sharedReverb();
    template <typename Dialog, typename... Args> Dialog* make(Args&&... args);

    TakePlayer& m_player;
    std::function<bool()> m_ready;
    Controls m_controls;
    MainEffectSliders m_main;
    ReverbSettings m_storedReverb;
    std::map<std::pair<QString, int>, QPointer<EffectDialog>> m_dialogs;
    QPointer<frmWaves> m_sharedReverb;
    std::vector<QPointer<EffectDialog>> m_made;  // every dialog made here that still exists
};

}  // namespace tunelarke
