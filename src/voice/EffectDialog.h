// What every effect settings dialog shares: binding to an effect of the take, its sliders, OK.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QPushButton;
class QRadioButton;
class QSlider;

namespace tunelarke
{

class DynaSlider;
class SoundBuffer;
class SoundEffect;

// The main window's effect sliders, as the dialogs read them: `sld3` (equaliser centre), `sld4`
// (echo), `sld5` (compressor, chorus), `revslide` (hall), and the hidden `sld1` (equaliser
// bandwidth on load) and `sld2` (equaliser gain). `setRevslide` moves revslide from code, its
// readout following.
struct MainEffectSliders {
    DynaSlider* sld3 = nullptr;
    DynaSlider* sld4 = nullptr;
    DynaSlider* sld5 = nullptr;
    DynaSlider* revslide = nullptr;
    QSlider* sld1 = nullptr;
    QSlider* sld2 = nullptr;
    std::function<void(int)> setRevslide;
};

// The reverb values every reverb dialog starts from, in slider units: the "Update" of a shown
// reverb dialog stores them, and so does the transport after each recording.
struct ReverbSettings {
    int highFreq = 999;
    int reverbTime = 3000;
    int reverbMix = 0;
    int inGain = 0;
};

// A settings dialog of one effect of the take's chain: a fixed-size tool window with labelled
// sliders, bound to the effect of its class at its instance index in the take buffer, to which
// every slider move hands the whole parameter record. The dialog keeps the effect object it was
// given, never the buffer: a take reloaded meanwhile leaves it writing to an effect nobody plays.
// A dialog can be used again: restart() makes it as a new one. UI thread only.
class EffectDialog : public QDialog
{
    Q_OBJECT
  public:
    ~EffectDialog() override;

    // The take buffer and the rank of the dialog's effect among the chain's effects of its class.
    // Kept only until loading binds the effect.
    void SetBuffer(SoundBuffer* buffer, int instanceIndex);
    // Loading: binds the effect (none without a buffer or without such an effect) and sets the
    // sliders the dialog sets on loading, then hands the effect the resulting record once.
    // kSoundOk, or the failure that ended loading (the dialog's rule says which end it).
    std::int32_t load();
    // Hands the record built from the dialog's sources to the effect. kSoundOk, or the failure.
    virtual std::int32_t ApplyEffectParameters() = 0;
    // The OK button, pressed: applies, then hides the dialog (the reverb dialog stays).
    QPushButton& cmdOK() { return *m_cmdOK; }
    // As a new dialog: every control back to its start value without running its handler, no
    // effect bound.
    void restart();
    // Prepares the dialog to be seen by the singer (after it was loaded and its OK pressed).
    virtual void prepareToShow();
    // Shows it modally over its owner, without waiting.
    void showModal();

    bool isBound() const { return m_effect != nullptr; }
    // True once it has been closed (it goes away then).
    bool isUnloaded() const { return m_unloaded; }

  protected:
    // How a failure while loading ends it.
    enum class LoadRule {
        IgnoreFailures,  // go on with the next step
        EndQuietly,      // stop, report nothing
        EndAndReport     // stop, hand the failure to the caller
    };

    EffectDialog(const QString& objectName, const QString& caption, QSize size,
                 const char* classText, const char* interfaceText, LoadRule loadRule,
                 const MainEffectSliders& main, QWidget* owner);

    // A labelled slider in the next place of the grid (`columns` pairs of label and slider to a
    // row), moving the record when it moves.
    QSlider* addSlider(const char* label, const char* name, int min, int max, int start);
    QCheckBox* addCheckBox(const char* text, const char* name, bool start);
    QRadioButton* addOption(const char* text, const char* name, bool start);
    // A caption over a row of its own.
    void addCaption(const char* text);
    void setColumns(int columns) { m_columns = columns; }
    // The OK button's place: the last row. Call once every control is added.
    void finishLayout(QPushButton* extra = nullptr);

    // The dialog's own loading after binding: the sliders it sets, in its order. Runs unbound
    // only for a dialog that ignores failures while loading.
    virtual void loadControls() = 0;
    // A control moved: applies the record (while loading, once at the end). Failures ignored.
    virtual void controlChanged(QObject* control);
    void applyFromControl();
    // The OK press: applies; all but the reverb dialog hide.
    virtual void okPressed();

    // The bound effect as its concrete class, or null.
    template <typename Effect> Effect* effect() const
    {
        return dynamic_cast<Effect*>(m_effect.get());
    }

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    const MainEffectSliders& m_main;

  private:
    struct Start {
        QAbstractButton* button = nullptr;
        QSlider* slider = nullptr;
        int value = 0;
    };
    void place(QWidget* label, QWidget* control);
    template <typename Button> Button* addButton(const char* text, const char* name, bool start);

    const QString m_classText;
    const QString m_interfaceText;
    const LoadRule m_loadRule;
    QGridLayout* m_grid;
    QPushButton* m_cmdOK;
    int m_columns = 1;
    int m_cell = 0;
    std::vector<Start> m_starts;
    SoundBuffer* m_buffer = nullptr;
    int m_index = 0;
    std::shared_ptr<SoundEffect> m_effect;
    bool m_loading = false;
    bool m_changedWhileLoading = false;
    bool m_unloaded = false;
};

}  // namespace tunelarke
