// The take player: the take in its sound buffer, and the chain of voice effects it plays through.
#include "TakePlayer.h"

#include "engine/AudioEngine.h"
#include "engine/SoundBuffer.h"
#include "engine/fx/SoundEffect.h"
#include "platform/Dialogs.h"
#include "widgets/BusyPointer.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tunelarke
{

// The header only forward-declares SoundBuffer, so it spells these flags as a plain number. The
// build stops here if that number and the two flags ever differ.
static_assert(TakePlayer::kTakeFlags == (SoundBuffer::kCtrlFx | SoundBuffer::kCtrlVolume));

namespace
{

// The effects a singer can add, in the order lstAvail shows them.
constexpr const char* kAvailable[] = {"parameq", "WavesReverb", "echo", "compressor"};
// The standard chain, as rows of lstAvail: reverb, equaliser, echo, compressor.
constexpr int kStandardChain[] = {1, 0, 2, 3};

// The leading blank is needed: entryName cuts there, so "echo (Unallocated)" still yields "echo".
const QString kUnallocated = QStringLiteral(" (Unallocated)");

// Nudge offsets are kept within this many bytes: far beyond any take, and far from overflowing,
// however often the nudges are pressed.
constexpr double kOffsetLimit = 1e15;

// An entry's effect name: its text up to the first blank.
QString entryName(const QString& text)
{
    // Text without a blank is taken whole, as with the rows of lstAvail. No effect name may
    // therefore contain a blank itself.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

// What an entry says after its name once the chain is set, by the effect's result; null for a
// result with no text.
const char* resultSuffix(std::int32_t result)
{
    // Each suffix begins with a blank for entryName's sake. For a result outside 0 to 5 the caller
    // gets null and leaves the entry's text alone.
    switch (result) {
    case 0:
        return " - Present";
    case 1:
        return " - Hardware";
    case 2:
        return " - Software";
    case 3:
        return " - Unallocated";
    case 4:
        return " - Failed";
    case 5:
        return " - Unknown";
    default:
        return nullptr;
    }
}

void information(Dialogs& dialogs, const char* text, const char* title)
{
    dialogs.MsgBox(QString::fromUtf8(text), QString::fromUtf8(title), MsgButtons::OK,
                   MsgIcon::Information);
}

}  // namespace

// The offset is held by reference, so the caller's variable must outlive this object, and the
// nudges change it directly. There is no take buffer yet: CreateTakePlayer or LoadTake makes one.
TakePlayer::TakePlayer(AudioEngine& engine, Dialogs& dialogs, double& takeOffset,
                       std::function<QString()> takePath, Controls controls, QObject* parent)
    : QObject(parent), m_engine(engine), m_client(engine, "TakePlayer"), m_dialogs(dialogs),
      m_takeOffset(takeOffset), m_takePath(std::move(takePath)), m_controls(controls)
{
    // The rows must keep the order of kAvailable, because kStandardChain picks effects by row
    // number: row 1 is WavesReverb, row 0 parameq.
    for (const char* name : kAvailable)
        m_controls.lstAvail->addItem(QString::fromLatin1(name));
    // In hundredths of a decibel, -50 dB up to full volume. setTakeVolume accepts values down to
    // -10000, which this slider cannot show.
    m_controls.sldPlayVolumeControl->setRange(-5000, 0);
    m_controls.chkLoop->setChecked(false);

    connect(m_controls.lstAvail, &QListWidget::itemDoubleClicked, this, [this] { AddEffect(); });
    connect(m_controls.lstUse, &QListWidget::itemDoubleClicked, this, [this] { RemoveEffect(); });
    connect(m_controls.lstUse, &QListWidget::currentRowChanged, this,
            [this] { EnableEffectMenu(isSelected(*m_controls.lstUse)); });
    // A list view's mouse events arrive at its viewport, not at the list itself. The pointer is
    // kept so that eventFilter can compare it without asking the list.
    m_useViewport = m_controls.lstUse->viewport();
    m_useViewport->installEventFilter(this);
    connect(m_controls.mnuRemove, &QAction::triggered, this, [this] { RemoveEffect(); });
    connect(m_controls.Command1, &QPushButton::clicked, this, [this] { LoadTake(); });
    connect(m_controls.Command2, &QPushButton::clicked, this, [this] { AddStandardChain(); });
    connect(m_controls.Command21, &QPushButton::clicked, this, [this] { nudgeEarlier(); });
    connect(m_controls.Command23, &QPushButton::clicked, this, [this] { nudgeLater(); });
}

TakePlayer::~TakePlayer()
{
    releaseTakeBuffer();
}

bool TakePlayer::CreateTakePlayer(std::int32_t* failure)
{
    std::int32_t result = 0;
    auto buffer =
        SoundBuffer::CreateSoundBuffer(m_engine, kTakeFlags, kStartBufferBytes,
                                       WaveFormat::pcm(1, AudioEngine::kSampleRate, 16), &result);
    // Written on success as well as on failure, so the caller can read it either way.
    if (failure)
        *failure = result;
    // Nothing has been replaced at this point, so a buffer held earlier stays in use.
    if (!buffer)
        return false;
    // 0 is full volume. It is read back so that the slider shows what the buffer really holds.
    buffer->SetVolume(0);
    std::int32_t volume = 0;
    if (buffer->GetVolume(&volume) == kSoundOk)
        m_controls.sldPlayVolumeControl->setValue(volume);
    m_takeBuffer = std::move(buffer);
    // The starting silence is not a take, so takeLoaded() stays false although a buffer exists.
    m_takeLoaded = false;
    return true;
}

bool TakePlayer::LoadTake()
{
    // Kept in an optional so that it can be ended early, before the error message waits for the
    // user.
    std::optional<BusyPointer> busy(std::in_place);
    if (m_takeBuffer) {
        std::uint32_t status = 0;
        if (m_takeBuffer->GetStatus(&status) == kSoundOk && status == SoundBuffer::kStatusPlaying
            && !m_takeBuffer->onlyTailSounds())
            m_takeBuffer->Stop();
    }
    // This comes before the load, so the settings dialogs are closed even when the file then fails
    // to load.
    UnloadEffectDialogs();
    std::int32_t result = 0;
    auto buffer =
        SoundBuffer::CreateSoundBufferFromFile(m_engine, m_takePath(), kTakeFlags, &result);
    if (!buffer) {
        busy.reset();
        m_dialogs.MsgBox(result == kSoundBufferTooSmall
                             ? QStringLiteral("This file isn't long enough to control effects.  "
                                              "Please choose a longer audio file.")
                             : QStringLiteral("Couldn't load this file"),
                         QStringLiteral("Couldn't load"), MsgButtons::OK, MsgIcon::Critical);
        return false;
    }
    m_takeBuffer = std::move(buffer);  // the previous take leaves the engine as it goes
    m_takeLoaded = true;
    // The new buffer has no effects set, while lstUse still lists the chain. Forgetting the old
    // signature makes ApplyEffectChain set that chain again instead of taking it as already in
    // place.
    m_storedSignature = 0;
    return true;
}

void TakePlayer::AddStandardChain()
{
    // AddEffect works on the selected row, hence the selection before each call. The four are
    // appended to whatever the chain already holds.
    for (int row : kStandardChain) {
        m_controls.lstAvail->setCurrentRow(row);
        AddEffect();
    }
}

bool TakePlayer::isSelected(const QListWidget& list) const
{
    return list.count() > 0 && list.currentRow() >= 0;
}

bool TakePlayer::isTakePlaying() const
{
    if (!m_takeBuffer)
        return false;
    std::uint32_t status = 0;
    // The playing bit is tested on its own, so other status bits set beside it do not matter.
    return m_takeBuffer->GetStatus(&status) == kSoundOk && (status & SoundBuffer::kStatusPlaying)
           && !m_takeBuffer->onlyTailSounds();
}

// Only the list changes here; the buffer gets the effect when ApplyEffectChain runs. The same
// effect may be added more than once, up to kMaxEffects entries in all.
void TakePlayer::AddEffect()
{
    QListWidget& avail = *m_controls.lstAvail;
    QListWidget& use = *m_controls.lstUse;
    if (!isSelected(avail)) {
        information(m_dialogs, "Please select an available effect before attempting to add it.",
                    "Nothing selected.");
    } else if (isTakePlaying()) {
        information(m_dialogs, "Stop the currently playing sound before adding any effects.",
                    "Sound is playing");
    } else if (use.count() < kMaxEffects) {
        use.addItem(avail.currentItem()->text() + kUnallocated);
        UnloadEffectDialogs();
    } else {
        m_dialogs.MsgBox(QStringLiteral("You cannot add more than ") + QString::number(kMaxEffects)
                             + QStringLiteral(" effects ."),
                         QStringLiteral("No more effects."), MsgButtons::OK, MsgIcon::Information);
    }
}

void TakePlayer::RemoveEffect()
{
    QListWidget& use = *m_controls.lstUse;
    if (!isSelected(use)) {
        information(m_dialogs,
                    "Please select an effect that's being used before attempting to remove it.",
                    "Nothing selected.");
        return;
    }
    if (isTakePlaying()) {
        information(m_dialogs, "Stop the currently playing sound before removing any effects.",
                    "Sound is playing");
        return;
    }
    // Read before the entry is taken out, since removing it can move the current row.
    const int position = use.currentRow();
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete use.takeItem(position);
    // The entry that moves up into the gap becomes selected. Of three entries, removing row 1
    // selects row 1 again, while removing row 2, the last, selects row 0.
    if (use.count() > 0)
        use.setCurrentRow(position < use.count() ? position : 0);
    EnableEffectMenu(isSelected(use));
    m_storedSignature = 0;
    UnloadEffectDialogs();
}

std::int32_t TakePlayer::chainSignature() const
{
    // Only the names count, not the status after them, so the new suffixes ApplyEffectChain writes
    // leave the signature unchanged. Names that findEffectKind does not know add nothing.
    std::int32_t signature = 0;
    for (int i = 0; i < m_controls.lstUse->count(); ++i)
        if (const EffectKind* kind = findEffectKind(entryName(m_controls.lstUse->item(i)->text())))
            signature += i + kind->code;
    return signature;
}

bool TakePlayer::ApplyEffectChain(bool apply)
{
    if (!m_takeBuffer || !apply)
        return false;
    QListWidget& use = *m_controls.lstUse;
    const auto cannotSet = [this] {
        information(m_dialogs, "This set of effects could not be set on this audio file.",
                    "Cannot set");
        return false;
    };
    // Effects change only while the take is silent: a tail still ringing after the take is cut.
    const auto silence = [this] {
        if (m_takeBuffer->onlyTailSounds())
            m_takeBuffer->Stop();
    };
    // An empty chain answers false whatever the user chooses, since no effects end up applied. On
    // Yes, setting an empty list turns the buffer's effects off.
    if (use.count() == 0) {
        if (m_dialogs.MsgBox(QStringLiteral("Do you want to turn off effects for this buffer?"),
                             QStringLiteral("No effects"), MsgButtons::YesNo, MsgIcon::Question)
            == MsgAnswer::Yes) {
            silence();
            if (m_takeBuffer->SetFX({}, nullptr) != kSoundOk)
                return cannotSet();
        } else {
            information(m_dialogs, "You must first select some effects to use.", "No effects");
        }
        return false;
    }
    std::vector<EffectDescription> effects;
    for (int i = 0; i < use.count(); ++i)
        effects.push_back({0, effectClassForName(entryName(use.item(i)->text()))});
    const std::int32_t signature = chainSignature();
    // An unchanged chain skips SetFX, leaving the sound and the entries alone, and still answers
    // true.
    if (signature != m_storedSignature) {
        silence();
        std::vector<std::int32_t> results(effects.size(), 0);
        // Returning here leaves the stored signature as it was, so the next call tries the chain
        // again.
        if (m_takeBuffer->SetFX(effects, &results) != kSoundOk)
            return cannotSet();
        // entryName strips the old status first, so suffixes never pile up: with result 0, "echo
        // (Unallocated)" becomes "echo - Present".
        for (int i = 0; i < use.count() && std::size_t(i) < results.size(); ++i)
            if (const char* suffix = resultSuffix(results[std::size_t(i)]))
                use.item(i)->setText(entryName(use.item(i)->text()) + QString::fromLatin1(suffix));
    }
    m_storedSignature = signature;
    return true;
}

void TakePlayer::UnloadEffectDialogs()
{
    // The list is emptied before any dialog closes, so a close that leads back into this class
    // cannot disturb the loop. Dialogs already destroyed read as null and are skipped.
    std::vector<QPointer<QWidget>> dialogs;
    dialogs.swap(m_effectDialogs);
    for (const QPointer<QWidget>& dialog : dialogs)
        if (dialog)
            dialog->close();
}

void TakePlayer::registerEffectDialog(QWidget* dialog)
{
    m_effectDialogs.emplace_back(dialog);
}

void TakePlayer::EnableEffectMenu(bool enabled)
{
    m_controls.mnuChange->setEnabled(enabled);
    m_controls.mnuRemove->setEnabled(enabled);
}

bool TakePlayer::eventFilter(QObject* watched, QEvent* event)
{
    // Only the release is looked at: the list may be going away when other events come.
    if (event->type() == QEvent::MouseButtonRelease && watched == m_useViewport) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // Both items are brought up to date just before the menu shows, so they are disabled
            // when no entry is selected.
            EnableEffectMenu(isSelected(*m_controls.lstUse));
            m_controls.mnuPop->popup(mouse->globalPosition().toPoint());
        }
    }
    // The event is passed on, so the list still handles the release itself.
    return QObject::eventFilter(watched, event);
}

void TakePlayer::releaseTakeBuffer()
{
    if (!m_takeBuffer)
        return;
    std::uint32_t status = 0;
    if (m_takeBuffer->GetStatus(&status) == kSoundOk && status == SoundBuffer::kStatusPlaying)
        m_takeBuffer->Stop();
    m_takeBuffer.reset();
    m_takeLoaded = false;
}

std::uint32_t TakePlayer::loopFlags() const
{
    return m_controls.chkLoop->isChecked() ? SoundBuffer::kPlayLooping : 0u;
}

void TakePlayer::playTake(std::uint32_t flags, std::int64_t engineFrame)
{
    if (!m_takeBuffer)
        return;
    // Bytes in one frame: 2 for 16-bit mono, the format of the starting buffer.
    const std::int64_t align = m_takeBuffer->format().blockAlign;
    // Only this copy is limited, which keeps the conversions to whole numbers below in range; the
    // transport's own offset is untouched.
    const double offset = std::clamp(m_takeOffset, -kOffsetLimit, kOffsetLimit);
    // A take placed on the engine clock starts early by what its effects hold the voice back.
    if (engineFrame > 0)
        engineFrame = std::max<std::int64_t>(1, engineFrame - m_takeBuffer->signalDelayFrames());
    std::int64_t start = engineFrame;
    std::int64_t position = 0;
    if (offset > 0) {
        // Rounded down to a whole frame so that playback never begins inside a sample: 10001 bytes
        // with 2-byte frames gives 10000.
        position =
            std::min(static_cast<std::int64_t>(offset) / align * align, m_takeBuffer->sizeBytes());
    } else if (offset < 0) {
        const std::int64_t delay = static_cast<std::int64_t>(-offset) / align;
        // A delay needs a frame to count from, so "now" becomes the engine's current frame. An
        // offset of -10000 with 2-byte frames starts the take 5000 frames after it.
        start = (engineFrame > 0 ? engineFrame : m_engine.engineFrame()) + delay;
    }
    // The take is stopped and repositioned before it is started, so a take already sounding begins
    // again from the new place.
    m_takeBuffer->Stop();
    m_takeBuffer->SetCurrentPosition(position);
    m_takeBuffer->playAt(flags, start);
}

void TakePlayer::stopTake()
{
    if (m_takeBuffer)
        m_takeBuffer->Stop();
}

void TakePlayer::setTakePosition(std::int64_t bytes)
{
    if (m_takeBuffer)
        m_takeBuffer->SetCurrentPosition(
            std::clamp<std::int64_t>(bytes, 0, m_takeBuffer->sizeBytes()));
}

std::int64_t TakePlayer::takePosition() const
{
    std::int64_t bytes = 0;
    // A failed query also answers 0, the same as the start of the take.
    if (!m_takeBuffer || m_takeBuffer->GetCurrentPosition(&bytes) != kSoundOk)
        return 0;
    return bytes;
}

void TakePlayer::setTakeVolume(std::int32_t hundredthsDb)
{
    if (m_takeBuffer)
        m_takeBuffer->SetVolume(std::clamp(hundredthsDb, -10000, 0));
}

void TakePlayer::setTransportCommands(std::function<void()> stopPlayback,
                                      std::function<void()> playTake)
{
    m_stopPlayback = std::move(stopPlayback);
    m_playTake = std::move(playTake);
}

void TakePlayer::restartTake()
{
    // Stopping comes first, so that the play command starts afresh with the changed offset. Either
    // command may be unset and is then skipped.
    if (m_stopPlayback)
        m_stopPlayback();
    if (m_playTake)
        m_playTake();
}

void TakePlayer::nudgeEarlier()
{
    m_takeOffset += kNudgeBytes;
    // An offset still below zero puts the take at its beginning. Going from -20000 to -10000, the
    // position is 0 and the take comes earlier because playTake's delay shrinks from 10000 to 5000
    // frames, at 2 bytes each.
    setTakePosition(static_cast<std::int64_t>(std::clamp(m_takeOffset, 0.0, kOffsetLimit)));
    restartTake();
}

void TakePlayer::nudgeLater()
{
    // Below zero the offset becomes a delay, which playTake works out, so no position is set here.
    m_takeOffset -= kNudgeBytes;
    restartTake();
}

}  // namespace tunelarke
