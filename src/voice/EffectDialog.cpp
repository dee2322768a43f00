// What every effect settings dialog shares: binding to an effect of the take, its sliders, OK.
#include "EffectDialog.h"

#include "engine/SoundBuffer.h"
#include "engine/fx/SoundEffect.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

namespace tunelarke
{

// `main` is kept by reference and must outlive the dialog. OK is created here but gets its place
// only in finishLayout, once the number of rows is known.
EffectDialog::EffectDialog(const QString& objectName, const QString& caption, QSize size,
                           const char* classText, const char* interfaceText, LoadRule loadRule,
                           const MainEffectSliders& main, QWidget* owner)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_main(main), m_classText(QString::fromLatin1(classText)),
      m_interfaceText(QString::fromLatin1(interfaceText)), m_loadRule(loadRule),
      m_grid(new QGridLayout(this)), m_cmdOK(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setFixedSize(size);
    // Closing the window deletes the dialog, while OK only hides it and so keeps the bound effect
    // and the slider positions.
    setAttribute(Qt::WA_DeleteOnClose);
    m_grid->setContentsMargins(8, 6, 8, 6);
    m_grid->setVerticalSpacing(2);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Otherwise Qt could treat OK as the default button, and Enter would press it.
    m_cmdOK->setAutoDefault(false);
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { okPressed(); });
}

EffectDialog::~EffectDialog() = default;

void EffectDialog::place(QWidget* label, QWidget* control)
{
    // m_cell counts label and control pairs, and each pair takes two grid columns. With two pairs
    // to a row, cell 3 lands in row 1, with its label in column 2 and its control in column 3. A
    // control without a label spans both.
    const int row = m_cell / m_columns;
    const int column = (m_cell % m_columns) * 2;
    ++m_cell;
    if (label) {
        m_grid->addWidget(label, row, column);
        m_grid->addWidget(control, row, column + 1);
    } else {
        m_grid->addWidget(control, row, column, 1, 2);
    }
}

QSlider* EffectDialog::addSlider(const char* label, const char* name, int min, int max, int start)
{
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(min, max);
    slider->setValue(start);
    slider->setToolTip(QString::fromUtf8(label).trimmed());
    auto* text = new QLabel(QString::fromUtf8(label), this);
    place(text, slider);
    // The start value is noted for restart(). The signal is connected only after the range and
    // value are set, so building a slider never applies the record.
    m_starts.push_back({nullptr, slider, start});
    connect(slider, &QSlider::valueChanged, this, [this, slider] { controlChanged(slider); });
    return slider;
}

template <typename Button>
Button* EffectDialog::addButton(const char* text, const char* name, bool start)
{
    auto* button = new Button(QString::fromUtf8(text), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setChecked(start);
    place(nullptr, button);
    m_starts.push_back({button, nullptr, start ? 1 : 0});
    // `clicked` comes from a press and not from setChecked, so setting a button in code does not
    // apply the record. Choosing an option also applies once, as the option it switches off sends
    // no click.
    connect(button, &QAbstractButton::clicked, this, [this, button] { controlChanged(button); });
    return button;
}

QCheckBox* EffectDialog::addCheckBox(const char* text, const char* name, bool start)
{
    return addButton<QCheckBox>(text, name, start);
}

QRadioButton* EffectDialog::addOption(const char* text, const char* name, bool start)
{
    return addButton<QRadioButton>(text, name, start);
}

void EffectDialog::addCaption(const char* text)
{
    // Moves to the start of a row if the current one is partly filled. With two columns and cell
    // 3, the caption takes row 2 and the next control starts at cell 6.
    if (m_cell % m_columns)
        m_cell += m_columns - m_cell % m_columns;
    m_grid->addWidget(new QLabel(QString::fromUtf8(text), this), m_cell / m_columns, 0, 1,
                      2 * m_columns);
    m_cell += m_columns;
}

void EffectDialog::finishLayout(QPushButton* extra)
{
    // Rounds up to the first free row: five cells in two columns fill rows 0 to 2, and (5 + 1) / 2
    // gives 3.
    const int row = (m_cell + m_columns - 1) / m_columns;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (extra)
        buttons->addWidget(extra);
    buttons->addWidget(m_cmdOK);
    m_grid->addLayout(buttons, row, 0, 1, 2 * m_columns);
}

// The buffer is not owned and must stay alive until load(), which forgets it. An effect already
// bound stays bound until then.
void EffectDialog::SetBuffer(SoundBuffer* buffer, int instanceIndex)
{
    m_buffer = buffer;
    m_index = instanceIndex;
}

std::int32_t EffectDialog::load()
{
    m_effect.reset();
    std::int32_t result = kSoundFail;
    if (m_buffer)
        result = m_buffer->GetObjectInPath(m_classText, m_index, m_interfaceText, &m_effect);
    // Cleared whether or not the effect was found, so another load() needs a new SetBuffer()
    // first.
    m_buffer = nullptr;
    if (result != kSoundOk) {
        m_effect.reset();
        // Ends before loadControls, so the sliders keep their values. With EndQuietly the caller
        // gets kSoundOk even though nothing is bound; isBound() tells the difference.
        if (m_loadRule != LoadRule::IgnoreFailures)
            return m_loadRule == LoadRule::EndAndReport ? result : kSoundOk;
    }
    // Each slider set while loading would apply the record once more; the effect takes the
    // record they end at, once.
    m_loading = true;
    m_changedWhileLoading = false;
    loadControls();
    m_loading = false;
    // If loadControls moved no control, nothing is applied here.
    if (m_changedWhileLoading)
        applyFromControl();
    return result == kSoundOk || m_loadRule == LoadRule::IgnoreFailures ? kSoundOk : result;
}

void EffectDialog::restart()
{
    m_effect.reset();
    m_buffer = nullptr;
    m_index = 0;
    for (const Start& s : m_starts) {
        if (s.slider) {
            // Without the blocker each restored slider would call ApplyEffectParameters. Sliders
            // are also enabled again, in case the dialog had disabled one.
            const QSignalBlocker quiet(s.slider);
            s.slider->setValue(s.value);
            s.slider->setEnabled(true);
        } else {
            const QSignalBlocker quiet(s.button);
            s.button->setChecked(s.value != 0);
        }
    }
}

void EffectDialog::controlChanged(QObject*)
{
    applyFromControl();
}

void EffectDialog::applyFromControl()
{
    // Three sliders moved by loadControls only set the flag three times, and load() then applies
    // the record once.
    if (m_loading) {
        m_changedWhileLoading = true;
        return;
    }
    ApplyEffectParameters();  // a slider's failure is nobody's to hear
}

void EffectDialog::okPressed()
{
    ApplyEffectParameters();
    // Hiding sends no close event, so the dialog is neither marked as unloaded nor deleted.
    hide();
}

void EffectDialog::prepareToShow()
{
    m_cmdOK->show();
}

void EffectDialog::showModal()
{
    // Qt applies a change of modality only when the window is next shown, so it is set before
    // show(). Unlike exec(), show() returns at once.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void EffectDialog::closeEvent(QCloseEvent* event)
{
    // Set before the base class handles the close, after which WA_DeleteOnClose has the dialog
    // deleted.
    m_unloaded = true;
    QDialog::closeEvent(event);
}

void EffectDialog::showEvent(QShowEvent* event)
{
    // Centred on the window that owns it.
    if (QWidget* owner = parentWidget()) {
        // The owner may be a child widget, so its top-level window is measured. With that centre
        // at (500, 400), a 300 by 200 dialog moves to (350, 300). This runs at each show, so a
        // dialog the user dragged away comes back to the centre.
        const QRect area = owner->window()->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

}  // namespace tunelarke
