// The voice file tools and the zoom of the take's waveform.
#include "VoiceTools.h"

#include "CommandTable.h"

#include "TakePlayer.h"
#include "platform/Dialogs.h"
#include "widgets/BusyPointer.h"
#include "widgets/NCTWavPlayer.h"
#include "widgets/ShapedButton.h"

#include <QCoreApplication>

#include <cmath>
#include <optional>

namespace tunelarke
{

const QString& VoiceTools::title()
{
    static const QString text = QStringLiteral(" Tunelarke ");
    return text;
}

QString VoiceTools::raisedOnlyText(double appliedPercent)
{
    if (appliedPercent <= 100.0)
        return QStringLiteral("It was already as loud as it can be without distortion.");
    return QStringLiteral("Louder would have distorted it: it was raised by %1 %, as far as it "
                          "can go without distortion.")
        .arg(std::lround(appliedPercent));
}

// One tool at work: the busy pointer while it works, its box when it ends, and what a failed step
// leaves behind put right.
class VoiceTools::Run
{
  public:
    explicit Run(VoiceTools& tools) : m_t(tools) { m_busy.emplace(); }

    // The tool ended well: the normal pointer, then its box.
    void done(const QString& message)
    {
        m_busy.reset();
        m_t.m_p.dialogs.MsgBox(message, title(), MsgButtons::OK, MsgIcon::Information);
    }

    // A step failed: the singer is told why; NCT1 and the take player then hold what the take
    // file holds (nothing when it cannot be read), and the tools and the play button are back.
    void fail(const QString& reason)
    {
        m_busy.reset();
        m_t.m_p.dialogs.MsgBox(QStringLiteral("Your recorded voice could not be changed.")
                                   + QChar('\r') + reason,
                               title(), MsgButtons::OK, MsgIcon::Critical);
        BusyPointer busy;
        NCTWavPlayer& nct1 = m_t.m_p.NCT1;
        if (nct1.OpenFile(m_t.m_p.takePath())) {
            m_t.reloadTake();
        } else {
            nct1.Close();
            m_t.m_p.takePlayer.releaseTakeBuffer();
        }
        controlsBack();
    }

    // The take player could not load the changed take and has said so: it holds none now.
    void reloadFailed()
    {
        m_busy.reset();
        controlsBack();
    }

  private:
    void controlsBack() { m_t.commands(CommandMoment::ToolEnded); }

    VoiceTools& m_t;
    std::optional<BusyPointer> m_busy;
};

namespace
{

// Lets the window handle what waits: a button pressed now runs to its end before the tool goes on.
void letPendingEventsRun()
{
    QCoreApplication::processEvents();
}

}  // namespace

VoiceTools::VoiceTools(Parts parts, Controls controls, QObject* parent)
    : QObject(parent), m_p(std::move(parts)), m_c(controls)
{
    onCommand(m_c.Command11, this, [this] { Command11_Click(); });
    onCommand(m_c.Cmdamp, this, [this] { Cmdamp_Click(); });
    onCommand(m_c.Command3, this, [this] { Command3_Click(); });
    onCommand(m_c.norm, this, [this] { norm_Click(); });
    onCommand(m_c.Command4, this, [this] { Command4_Click(); });
    onCommand(m_c.Command5, this, [this] { Command5_Click(); });
    connect(&m_p.NCT1, &NCTWavPlayer::Progress, this, &VoiceTools::NCT1_Progress);
}

void VoiceTools::commands(CommandMoment moment)
{
    applyCommands(m_c.command9->window(), moment);
}

bool VoiceTools::refuseWhileRecording()
{
    if (!m_p.transport.takeRecording || !m_p.transport.takeRecording())
        return false;
    commands(CommandMoment::ToolRefused);
    return true;
}

bool VoiceTools::reloadTake()
{
    m_p.takePlayer.releaseTakeBuffer();
    return m_p.takePlayer.LoadTake();
}

void VoiceTools::NCT1_Progress(int percent)
{
    if (m_p.transport.setLed)
        m_p.transport.setLed(4.0 * percent);
}

// Louder: works on what NCT1 holds (the take as the recording or the last tool left it), writes
// it over the take file and reads it back.
// Where the raise would clip, the take is raised only as far as its peak allows, as Max does.
void VoiceTools::Command11_Click()
{
    if (refuseWhileRecording())
        return;
    Run run(*this);
    NCTWavPlayer& nct1 = m_p.NCT1;
    const QString path = m_p.takePath();
    m_p.transport.StopPlayback();
    commands(CommandMoment::ToolBegins);
    double applied = kRaisePercent;
    if (!nct1.RaiseLevel(kRaisePercent, kNormalizePercent, &applied))
        return run.fail(nct1.errorText());
    commands(CommandMoment::ToolsBack);
    if (!nct1.SaveFile(path) || !nct1.OpenFile(path))
        return run.fail(nct1.errorText());
    letPendingEventsRun();
    m_p.transport.StopPlayback();
    if (!reloadTake())
        return run.reloadFailed();
    m_p.transport.setLed(kLedFull);
    commands(CommandMoment::PlayBack);
    m_p.transport.StopPlayback();
    const QString done = QStringLiteral(" Amplify effect - Ok ! ");
    run.done(applied < kRaisePercent ? done + QChar('\r') + raisedOnlyText(applied) : done);
}

// Softer: reads the take file, lowers it and writes it back.
void VoiceTools::Cmdamp_Click()
{
    if (refuseWhileRecording())
        return;
    Run run(*this);
    NCTWavPlayer& nct1 = m_p.NCT1;
    const QString path = m_p.takePath();
    m_p.transport.StopPlayback();
    commands(CommandMoment::SofterBegins);
    if (!nct1.OpenFile(path) || !nct1.ChangeLevel(kLowerPercent) || !nct1.SaveFile(path))
        return run.fail(nct1.errorText());
    letPendingEventsRun();
    commands(CommandMoment::SofterWritten);
    if (!reloadTake())
        return run.reloadFailed();
    commands(CommandMoment::ToolsAndPlayBack);
    m_p.transport.setLed(kLedFull);
    m_p.transport.StopPlayback();
    run.done(QStringLiteral(" Amp minus effect - Ok ! "));
}

// Reversed: reads the take file, turns it round in time and writes it back.
void VoiceTools::Command3_Click()
{
    if (refuseWhileRecording())
        return;
    Run run(*this);
    NCTWavPlayer& nct1 = m_p.NCT1;
    const QString path = m_p.takePath();
    commands(CommandMoment::ReverseBegins);
    m_p.transport.StopPlayback();
    commands(CommandMoment::ToolBegins);
    m_p.transport.setLed(0);
    if (QWidget* window = m_c.Command3->window())
        window->repaint();
    commands(CommandMoment::ReverseWorking);
    if (!nct1.OpenFile(path) || !nct1.Reverse() || !nct1.SaveFile(path))
        return run.fail(nct1.errorText());
    m_p.transport.StopPlayback();
    if (!reloadTake())
        return run.reloadFailed();
    commands(CommandMoment::ToolsBack);
    m_p.transport.StopPlayback();
    commands(CommandMoment::PlayBack);
    run.done(QStringLiteral(" Reverse   effect - Ok ! "));
}

// As loud as it can be: reads the take file, raises its loudest sample to 99 % of full scale and
// writes it back.
void VoiceTools::norm_Click()
{
    if (refuseWhileRecording())
        return;
    Run run(*this);
    NCTWavPlayer& nct1 = m_p.NCT1;
    const QString path = m_p.takePath();
    m_p.transport.StopPlayback();
    letPendingEventsRun();
    commands(CommandMoment::ToolBegins);
    m_p.transport.setLed(0);
    if (!nct1.OpenFile(path) || !nct1.Normalize(kNormalizePercent) || !nct1.SaveFile(path))
        return run.fail(nct1.errorText());
    letPendingEventsRun();
    m_p.transport.StopPlayback();
    if (!reloadTake())
        return run.reloadFailed();
    commands(CommandMoment::ToolsAndPlayBack);
    m_p.transport.setLed(kLedFull);
    m_p.transport.StopPlayback();
    run.done(QStringLiteral(" Normalize  effect - Ok ! "));
}

void VoiceTools::Command4_Click()
{
    m_p.NCT1.ZoomIn();
}

void VoiceTools::Command5_Click()
{
    m_p.NCT1.ZoomOut();
}

}  // namespace tunelarke
