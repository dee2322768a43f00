// The window that measures the voice delay of the speaker and microphone in use.
#pragma once

#include "engine/RoundTrip.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tunelarke
{

class AudioEngine;
class VoiceSync;

// Says what to do, measures at once (a progress bar while it listens, about 3.5 s) and shows the
// delay found, with "Use it" to keep it for this speaker and microphone or "Cancel"; a refusal
// says why, and "Try again" measures again. UI thread.
class SyncWindow final : public QDialog
{
    Q_OBJECT
  public:
    SyncWindow(AudioEngine& engine, VoiceSync& sync, QWidget* parent = nullptr);
    ~SyncWindow() override;

    // Starts a measurement (the window does so when it is shown).
    void measure();
    const RoundTripResult& result() const { return m_probe.result(); }
    bool measuring() const { return m_probe.running(); }

    static QString instructions();

  signals:
    // The delay was kept for the pair in use.
    void kept(qint64 frames);

  protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

  private:
    void tick();
    void useIt();

    VoiceSync& m_sync;
    RoundTripProbe m_probe;
    QTimer m_timer;
    QLabel* m_result = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_useIt = nullptr;
    QPushButton* m_again = nullptr;
};

}  // namespace tunelarke
