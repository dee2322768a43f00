// The effect settings: the main window's effect sliders and the dialogs that set the chain's
// effects.
#include "EffectSettings.h"

#include "EffectDialogs.h"
#include "TakePlayer.h"
#include "engine/SoundBuffer.h"
#include "engine/fx/SoundResult.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

namespace tunelarke
{

namespace
{

// The chain entries the main window's effect sliders set: the standard chain's order.
constexpr int kReverbEntry = 0;
// The main window's sliders pick a chain entry by these rows, but the dialog is then chosen by the
// text found there. A change to the standard chain's order has to be made here as well.
constexpr int kEqualiserEntry = 1;
constexpr int kEchoEntry = 2;
constexpr int kCompressorEntry = 3;
// revslide's maximum: the hall amount shown is this less its value.
constexpr int kHallTop = 96;

}  // namespace

EffectSettings::EffectSettings(TakePlayer& player, std::function<bool()> ready, Controls controls,
                               QObject* parent)
    : QObject(parent), m_player(player), m_ready(std::move(ready)), m_controls(controls)
{
    // m_main is what the dialogs see of the main window. It has to be filled before any dialog is
    // made, since their loading and applying read these sliders.
    m_main.sld3 = controls.sld3;
    m_main.sld4 = controls.sld4;
    m_main.sld5 = controls.sld5;
    m_main.revslide = controls.revslide;
    m_main.sld1 = controls.sld1;
    m_main.sld2 = controls.sld2;
    // Dialogs move revslide through this callback and not directly, so the hall readout is updated
    // with it. The lambda holds this object, which is one reason the dialogs must not outlive it.
    m_main.setRevslide = [this](int value) { setRevslide(value); };

    connect(controls.revslide, &DynaSlider::Change, this, &EffectSettings::revslide_Change);
    connect(controls.sld3, &DynaSlider::Change, this, &EffectSettings::sld3_Change);
    connect(controls.sld4, &DynaSlider::Change, this, &EffectSettings::sld4_Change);
    connect(controls.sld5, &DynaSlider::Change, this, &EffectSettings::sld5_Change);
    connect(&player.changeSettingsAction(), &QAction::triggered, this,
            [this] { showSettingsOfSelected(); });
}

// A dialog that its owner has already deleted leaves a null QPointer in m_made, and deleting null
// does nothing. The reverb dialogs also refer to m_storedReverb, a member of this object.
EffectSettings::~EffectSettings()
{
    // The dialogs belong to the main window; none may call back into this object once it is gone.
    for (const QPointer<EffectDialog>& dialog : m_made)
        delete dialog.data();
}

// Compares whole entry texts. In a chain of Echo, Chorus, echo, row 2 gives 1 and row 0 gives 0; a
// row outside the list gives -1.
int EffectSettings::instanceIndex(int row) const
{
    const QListWidget& use = m_player.chainList();
    if (row < 0 || row >= use.count())
        return -1;
    const QString wanted = use.item(row)->text().toLower();
    int same = 0;
    for (int i = 0; i <= row; ++i)
        if (use.item(i)->text().toLower() == wanted)
            ++same;
    return same - 1;
}

void EffectSettings::ChangeEffectSettings()
{
    changeEffectSettings();
}

// Returns the dialog after its OK was pressed, so that showSettingsOfSelected can go on to show
// it, or null as soon as a step has nothing to work on. The chain is applied first, so the index
// counted from the list refers to effects already in place on the buffer.
EffectDialog* EffectSettings::changeEffectSettings()
{
    if (!m_player.ApplyEffectChain(true) || !m_player.takeBuffer())
        return nullptr;
    const QListWidget& use = m_player.chainList();
    const int row = use.currentRow();
    if (row < 0 || row >= use.count())
        return nullptr;
    const int index = instanceIndex(row);
    // Only the first word names the kind, in lower case to match the keys of dialogFor. An entry
    // reading "Echo two" would give "echo", whereas instanceIndex still compares the full text.
    const QString name = use.item(row)->text().section(QLatin1Char(' '), 0, 0).toLower();
    EffectDialog* dialog = dialogFor(name, index);
    if (!dialog)
        return nullptr;
    dialog->restart();
    // The buffer and index must be set before load(), which binds the dialog to its effect; a
    // dialog loaded without a buffer binds nothing.
    dialog->SetBuffer(m_player.takeBuffer(), index);
    if (dialog->load() != kSoundOk)
        return nullptr;  // its loading failed: nothing more is done
    // Loading runs a handler only for a slider that moved. Pressing OK from code means the effect
    // does not depend on that, even when every slider already stood at its value.
    dialog->cmdOK().click();
    return dialog;
}

// Passes the owner as the last constructor argument, so each dialog class made here must take it
// there. The dialog is registered with the player and remembered in m_made for the destructor.
template <typename Dialog, typename... Args> Dialog* EffectSettings::make(Args&&... args)
{
    auto* dialog = new Dialog(std::forward<Args>(args)..., m_controls.owner);
    m_player.registerEffectDialog(dialog);
    // Drops the dialogs that are gone before adding one. Without it the list would grow with each
    // reverb dialog that editReverb makes.
    std::erase_if(m_made, [](const QPointer<EffectDialog>& d) { return d.isNull(); });
    m_made.emplace_back(dialog);
    return dialog;
}

// Returns the kept dialog while it exists and is not unloaded, and otherwise makes a new one under
// the same key.
EffectDialog* EffectSettings::dialogFor(const QString& name, int index)
{
    // Each equaliser has one dialog whatever the index; the others one per index.
    const bool equaliser = name == QLatin1String("parameq") || name == QLatin1String("parameq2");
    const auto key = std::make_pair(name, equaliser ? 0 : index);
    // operator[] adds an empty entry for a new key. That is why an unknown kind erases it again
    // below, after which this reference must not be used.
    QPointer<EffectDialog>& kept = m_dialogs[key];
    if (kept && !kept->isUnloaded())
        return kept;
    if (name == QLatin1String("parameq"))
        kept = make<frmParamEQ>(frmParamEQ::Which::First, m_main);
    else if (name == QLatin1String("parameq2"))
        kept = make<frmParamEQ>(frmParamEQ::Which::Second, m_main);
    else if (name == QLatin1String("compressor"))
        kept = make<frmCompressor>(m_main);
    else if (name == QLatin1String("wavesreverb"))
        kept = make<frmWaves>(m_main, m_storedReverb);
    else if (name == QLatin1String("echo"))
        kept = make<frmEcho>(m_main);
    else if (name == QLatin1String("chorus"))
        kept = make<frmChorus>(m_main);
    else
        m_dialogs.erase(key);  // a kind with no dialog
    // Looks the key up afresh because the entry may just have been erased, in which case the
    // answer is null.
    const auto it = m_dialogs.find(key);
    return it == m_dialogs.end() ? nullptr : it->second.data();
}

// Finds without making anything. The name must be in lower case, and for either equaliser the
// index must be 0, since that is the key dialogFor files it under.
EffectDialog* EffectSettings::keptDialog(const QString& name, int index) const
{
    const auto it = m_dialogs.find(std::make_pair(name, index));
    return it == m_dialogs.end() || !it->second || it->second->isUnloaded() ? nullptr
                                                                            : it->second.data();
}

void EffectSettings::selectEntry(int row)
{
    QListWidget& use = m_player.chainList();
    // Row -1 clears the selection, so ChangeEffectSettings then stops at its row check and does
    // not set whichever entry was selected before.
    use.setCurrentRow(row < use.count() ? row : -1);
}

void EffectSettings::revslide_Change(int value)
{
    // The readout is updated before the ready test, so it follows the slider even when there is no
    // take. At 55 it shows 41.
    m_controls.LED12->setValue(kHallTop - value);
    if (!m_ready())
        return;
    selectEntry(kReverbEntry);
    ChangeEffectSettings();
}

void EffectSettings::sld3_Change(int value)
{
    if (!m_ready())
        return;
    selectEntry(kEqualiserEntry);
    // dialogFor makes nothing but frmParamEQ for "parameq", which is what the cast relies on. The
    // dialog's centre is moved before the settings are applied because its loadControls leaves the
    // first equaliser's centre alone.
    if (auto* shared = static_cast<frmParamEQ*>(dialogFor(QStringLiteral("parameq"), 0)))
        shared->sldCenter->setValue(value);
    ChangeEffectSettings();
}

void EffectSettings::sld4_Change(int)
{
    if (!m_ready())
        return;
    selectEntry(kEchoEntry);
    ChangeEffectSettings();
}

void EffectSettings::sld5_Change(int)
{
    if (!m_ready())
        return;
    selectEntry(kCompressorEntry);
    ChangeEffectSettings();
}

// This handler and sld2_Click have no ready test; changeEffectSettings itself ends when there is
// no take buffer. They need no value either, as the equaliser dialog reads sld1 and sld2 directly.
void EffectSettings::sld1_Click()
{
    selectEntry(kEqualiserEntry);
    ChangeEffectSettings();
}

void EffectSettings::sld2_Click()
{
    selectEntry(kEqualiserEntry);
    ChangeEffectSettings();
}

void EffectSettings::setRevslide(int value)
{
    m_controls.revslide->setValue(value);
    // Reads the position back from the slider and not from the argument, so the readout agrees
    // with where the slider really stands.
    m_controls.LED12->setValue(kHallTop - m_controls.revslide->value());
}

// The handlers are called directly, so each runs even if its slider was already in place. Without
// a ready take they set no effect, but the hall readout still becomes 41.
void EffectSettings::startUp()
{
    m_controls.sld5->setValue(m_controls.sld5->maxvalue());
    sld5_Change(m_controls.sld5->value());
    m_controls.sld3->setValue(m_controls.sld3->maxvalue());
    sld3_Change(m_controls.sld3->value());
    m_controls.revslide->setValue(55);
    revslide_Change(m_controls.revslide->value());
}

void EffectSettings::showSettingsOfSelected()
{
    if (EffectDialog* dialog = changeEffectSettings()) {
        dialog->prepareToShow();
        dialog->showModal();
    }
}

// This dialog is not entered in m_dialogs, so chain changes never pick it up. Index 0 binds it to
// the first reverb in the take's buffer.
frmWaves* EffectSettings::editReverb()
{
    auto* dialog = make<frmWaves>(m_main, m_storedReverb);
    dialog->SetBuffer(m_player.takeBuffer(), 0);
    dialog->load();
    dialog->showModal();
    return dialog;
}

// Makes a new dialog only when there is none or the last one was unloaded. Until then it keeps its
// slider positions, including any that Update has not stored.
frmWaves* EffectSettings::sharedReverb()
{
    if (!m_sharedReverb || m_sharedReverb->isUnloaded()) {
        m_sharedReverb = make<frmWaves>(m_main, m_storedReverb);
        m_sharedReverb->load();  // given no buffer: binds nothing
    }
    return m_sharedReverb;
}

frmWaves* EffectSettings::showSharedReverb()
{
    frmWaves* dialog = sharedReverb();
    dialog->showModal();
    return dialog;
}

ReverbSettings EffectSettings::sharedReverbValues()
{
    // Reads the sliders and not m_storedReverb, so moves that were not stored count too.
    return sharedReverb()->values();
}

}  // namespace tunelarke
