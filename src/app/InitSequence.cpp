// The main window's initialisation: numbered steps run in order under two failure rules.
#include "InitSequence.h"

#include "platform/Dialogs.h"
#include "platform/Shell.h"

#include <QElapsedTimer>

#include <algorithm>

namespace tunelarke
{

// Keeps start-up steps as numbered functions, then sorts, times and runs them, with 0 as the
// answer for success. A failure up to kLastFatalStep shows the box and stops the run; a later one
// is logged and listed as skipped. The injected failure takes the place of one step's own answer.
InitSequence::InitSequence(Dialogs& dialogs, InitFailure injected)
    : m_dialogs(dialogs), m_injected(std::move(injected))
{
}

void InitSequence::add(int step, const char* name, std::function<std::int32_t()> run)
{
    m_steps.push_back({step, name, std::move(run)});
}

QString InitSequence::automationErrorText(std::int32_t number)
{
    QString text = systemErrorText(number);
    if (text.isEmpty())
        text = QStringLiteral("Error not found.");
    // The cast makes a negative number print as 32-bit hex: -1 gives "-1 (FFFFFFFF)". The hex and
    // the text go in through one arg call, so a percent sign in the system's text is not taken for
    // a place marker.
    return QStringLiteral("Automation Error \r%1 (%2)\r%3")
        .arg(number)
        .arg(QString::number(static_cast<std::uint32_t>(number), 16).toUpper(), text);
}

const char* InitSequence::name(int step) const
{
    for (const Step& s : m_steps)
        if (s.number == step)
            return s.name;
    return "";
}

bool InitSequence::run()
{
    // Steps may be added in any order; those sharing a number keep the order they were added in.
    std::stable_sort(m_steps.begin(), m_steps.end(),
                     [](const Step& a, const Step& b) { return a.number < b.number; });
    for (const Step& step : m_steps) {
        m_ran.push_back(step.number);
        std::int32_t failure = 0;
        QString why;
        QElapsedTimer clock;
        clock.start();
        // The chosen step's own function is not called, so its work is left undone as well.
        if (step.number == m_injected.step && m_injected.number != 0) {
            failure = m_injected.number;
            why = m_injected.description;
        } else {
            failure = step.run();
        }
        // Stored before the failure check, so ran() and microseconds() stay the same length, even
        // when a fatal step ends the loop.
        m_microseconds.push_back(clock.nsecsElapsed() / 1000);
        if (failure == 0)
            continue;
        if (step.number <= kLastFatalStep) {
            m_dialogs.MsgBox(automationErrorText(failure), QString::fromLatin1(kProgramTitle),
                             MsgButtons::OK, MsgIcon::Critical);
            return false;
        }
        qWarning("Tunelarke: start-up step %d (%s) failed with %d%s%s; going on without it",
                 step.number, step.name, failure, why.isEmpty() ? "" : ": ", qPrintable(why));
        m_skipped.push_back(step.number);
    }
    return true;
}

}  // namespace tunelarke
