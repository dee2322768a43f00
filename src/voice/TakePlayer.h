// The take player: the take in its sound buffer, and the chain of voice effects it plays through.
#pragma once

#include "engine/EngineClient.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QWidget;

namespace tunelarke
{

class AudioEngine;
class Dialogs;
class SoundBuffer;

// Holds the take the singer hears back (takeBuffer, its only home) and the chain of effects it
// plays through: the lists of available effects and of those in use, their pop-up menu, and the
// hidden controls the transport works through. The transport, the mixer and the voice tools reach
// the take through this class; every take operation does nothing while there is no take buffer.
// UI thread only.
class TakePlayer final : public QObject
{
    Q_OBJECT
  public:
    // Most effects a chain holds.
    static constexpr int kMaxEffects = 20;
    // The take buffer allows effects and a volume.
    static constexpr std::uint32_t kTakeFlags = 640;
    // The buffer the program starts with: 3 silent seconds in the take's format.
    static constexpr std::int64_t kStartBufferBytes = 3 * 88200;
    // Bytes a nudge moves the take by: 5000 frames, 113 ms.
    static constexpr double kNudgeBytes = 10000.0;

    struct Controls {
        QListWidget* lstAvail;
        QListWidget* lstUse;
        QMenu* mnuPop;
        QAction* mnuRemove;
        QAction* mnuChange;
        QCheckBox* chkLoop;
        QSlider* sldPlayVolumeControl;
        QPushButton* Command1;   // "load (called)"
        QPushButton* Command2;   // "Process(called)"
        QPushButton* Command21;  // nudge: the take starts further in
        QPushButton* Command23;  // nudge: the take starts later
    };

    // `takeOffset` is the transport's nudge offset in bytes; `takePath` gives the take file's path
    // when a take is loaded.
    TakePlayer(AudioEngine& engine, Dialogs& dialogs, double& takeOffset,
               std::function<QString()> takePath, Controls controls, QObject* parent = nullptr);
    ~TakePlayer() override;

    // Start-up: the take buffer becomes 3 silent seconds at full volume, shown on
    // sldPlayVolumeControl. False when the buffer cannot be made.
    bool CreateTakePlayer(std::int32_t* result = nullptr);
    // Loads the take file into the take buffer, replacing it, with no effects set; after telling
    // the user why not, false, and the take buffer stays as it was.
    bool LoadTake();
    // The standard chain: reverb, equaliser, echo, compressor, added in that order.
    void AddStandardChain();
    // Adds the effect selected in lstAvail to the end of the chain.
    void AddEffect();
    // Removes the chain entry selected in lstUse.
    void RemoveEffect();
    // Sets the chain on the take buffer when it changed since it was last set, and shows each
    // effect's status in its entry. False when there is nothing to apply or it could not be set.
    bool ApplyEffectChain(bool apply);
    // Closes the effect settings dialogs that are open; other windows stay.
    void UnloadEffectDialogs();
    // Enables or disables both items of the pop-up menu.
    void EnableEffectMenu(bool enabled);

    // An effect settings dialog to close when the chain changes or a take loads.
    void registerEffectDialog(QWidget* dialog);
    // The chain's list, and the "Change Settings..." item of its menu.
    QListWidget& chainList() const { return *m_controls.lstUse; }
    QAction& changeSettingsAction() const { return *m_controls.mnuChange; }

    // The signature of the chain as lstUse holds it now, and of the chain last set on the take.
    std::int32_t chainSignature() const;
    std::int32_t storedSignature() const { return m_storedSignature; }

    // --- The take, for the transport, the mixer and the voice tools ---
    // The take buffer, or null.
    SoundBuffer* takeBuffer() const { return m_takeBuffer.get(); }
    // True while the take buffer holds a take loaded from the take file.
    bool takeLoaded() const { return m_takeBuffer && m_takeLoaded; }
    // Takes the buffer away (stopping it if it plays once), leaving none.
    void releaseTakeBuffer();
    // True while the take's own samples sound; an effects' tail ringing after them does not count.
    bool isTakePlaying() const;
    // The flags the take plays with: the value of chkLoop.
    std::uint32_t loopFlags() const;
    // Starts the take at an engine frame (0: now), placed by the nudge offset: a positive offset
    // starts that many bytes into the take (whole samples, at most its length), a negative one
    // starts it |offset| bytes' worth of frames later. Placed on the clock, it starts early by the
    // look-ahead of its effects, so that its sound comes out at the frame given.
    void playTake(std::uint32_t flags, std::int64_t engineFrame);
    void stopTake();
    // Moves the take to a byte position, clamped to the take.
    void setTakePosition(std::int64_t bytes);
    // The byte the listener hears now; 0 with no take.
    std::int64_t takePosition() const;
    // Hundredths of a decibel, 0 down to -10000.
    void setTakeVolume(std::int32_t hundredthsDb);

    // The transport's commands the nudge buttons run after moving the offset.
    void setTransportCommands(std::function<void()> stopPlayback, std::function<void()> playTake);
    // Command21: the take starts 10000 bytes further in against the music.
    void nudgeEarlier();
    // Command23: the take starts 10000 bytes' worth later against the music.
    void nudgeLater();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool isSelected(const QListWidget& list) const;
    void restartTake();

    AudioEngine& m_engine;
    EngineClient m_client;
    Dialogs& m_dialogs;
    double& m_takeOffset;
    std::function<QString()> m_takePath;
    Controls m_controls;
    QObject* m_useViewport = nullptr;  // where the chain list's mouse releases arrive
    std::function<void()> m_stopPlayback;
    std::function<void()> m_playTake;

    std::unique_ptr<SoundBuffer> m_takeBuffer;
    std::int32_t m_storedSignature = 0;
    bool m_takeLoaded = false;
    std::vector<QPointer<QWidget>> m_effectDialogs;
};

}  // namespace tunelarke
