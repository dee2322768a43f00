// Measuring the voice delay for the singer.
#include "SyncWindow.h"

#include "VoiceSync.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tunelarke
{

// Both answer buttons start disabled; tick enables them once a measurement has ended, and Use it
// only after a good one. The timer is only prepared here: measuring starts when the window is
// shown.
SyncWindow::SyncWindow(AudioEngine& engine, VoiceSync& sync, QWidget* parent)
    : QDialog(parent), m_sync(sync), m_probe(engine)
{
    setObjectName(QStringLiteral("frmsync"));
    setWindowTitle(QStringLiteral("Voice sync"));
    auto* text = new QLabel(instructions(), this);
    text->setObjectName(QStringLiteral("instructions"));
    text->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 100);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("result"));
    m_result->setWordWrap(true);
    m_useIt = new QPushButton(QStringLiteral("Use it"), this);
    m_useIt->setObjectName(QStringLiteral("useIt"));
    m_again = new QPushButton(QStringLiteral("Try again"), this);
    m_again->setObjectName(QStringLiteral("again"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_again);
    buttons->addWidget(m_useIt);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_progress);
    layout->addWidget(m_result);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(m_useIt, &QPushButton::clicked, this, &SyncWindow::useIt);
    connect(m_again, &QPushButton::clicked, this, &SyncWindow::measure);
    connect(cancel, &QPushButton::clicked, this, &SyncWindow::reject);
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &SyncWindow::tick);
    m_useIt->setEnabled(false);
    m_again->setEnabled(false);
}

SyncWindow::~SyncWindow() = default;

QString SyncWindow::instructions()
{
    return QStringLiteral(
        "Tunelarke plays a short hiss and listens for it, to learn how late your voice reaches "
        "it on this microphone and speaker.\n"
        "Headphones: hold one cup against the microphone.\n"
        "Speakers: keep the microphone near them, and the room quiet.");
}

void SyncWindow::showEvent(QShowEvent* event)
{
    // A show event can come more than once, for instance when the window is restored, so a running
    // measurement is left alone.
    QDialog::showEvent(event);
    if (!m_probe.running())
        measure();
}

void SyncWindow::measure()
{
    // Try again is off while the probe works, so a second start cannot be asked for midway.
    m_useIt->setEnabled(false);
    m_again->setEnabled(false);
    m_progress->setValue(0);
    m_result->setText(QStringLiteral("Listening..."));
    // When the start fails no timer runs, so tick is called once by hand to show the probe's
    // outcome.
    if (!m_probe.start(m_sync.inputName())) {
        tick();
        return;
    }
    m_timer.start();
}

void SyncWindow::tick()
{
    const bool done = m_probe.poll();
    // The probe gives a fraction and the bar counts to 100, so 0.374 shows as 37.
    m_progress->setValue(int(std::lround(100.0 * m_probe.progress())));
    if (!done)
        return;
    m_timer.stop();
    const RoundTripResult& r = m_probe.result();
    m_again->setEnabled(true);
    if (r.ok()) {
        // Set outright, so that a good result shows a full bar whatever fraction the probe last
        // gave.
        m_progress->setValue(100);
        m_result->setText(QStringLiteral("Your voice reaches Tunelarke %1 ms late on this "
                                         "microphone and speaker.")
                              .arg(VoiceSync::toMs(r.frames)));
        m_useIt->setEnabled(true);
    } else {
        m_result->setText(r.why);
    }
}

void SyncWindow::useIt()
{
    const RoundTripResult& r = m_probe.result();
    if (!r.ok())
        return;
    // Rounds to whole frames, halves away from zero: 2205.5 is kept as 2206. The kept signal goes
    // out only after the value has been stored, and before the window closes. If storing fails the
    // window stays open with Use it still enabled, so the singer can press it again.
    const auto frames = static_cast<std::int64_t>(std::llround(r.frames));
    if (!m_sync.keep(frames)) {
        m_result->setText(QStringLiteral("The delay could not be kept: the settings file cannot "
                                         "be written."));
        return;
    }
    emit kept(frames);
    accept();
}

// Cancel, Escape and closing the window all end here. The timer stops before the probe is
// cancelled, so no tick polls a cancelled probe or reports its result.
void SyncWindow::reject()
{
    m_timer.stop();
    m_probe.cancel();
    QDialog::reject();
}

}  // namespace tunelarke
