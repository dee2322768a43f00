// The main window's initialisation: numbered steps run in order under two failure rules.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace tunelarke
{

class Dialogs;

// A failure to give a start-up step, for trying the program's answers to failures.
struct InitFailure {
    int step = 0;             // the step that fails; 0 for none
    std::int32_t number = 0;  // the number it fails with
    QString description;
};

// The steps of the main window's initialisation, run once in the order of their numbers. A step
// answers 0 or the number its operation failed with (a sound result, a sound-server error number,
// an errno). A failure of steps 1 to 13 ends the start-up with the "Automation Error" box; a later
// step that fails is skipped and the others go on. UI thread only.
class InitSequence
{
  public:
    static constexpr int kLastFatalStep = 13;

    InitSequence(Dialogs& dialogs, InitFailure injected = {});

    void add(int step, const char* name, std::function<std::int32_t()> run);
    // Runs every step. False when one of the first thirteen failed: the box was shown and the
    // program is to end.
    bool run();

    // The box's text for a failure number.
    static QString automationErrorText(std::int32_t number);
    // The steps skipped after a failure, in order.
    const std::vector<int>& skipped() const { return m_skipped; }
    // The steps run, in order, and the microseconds each took.
    const std::vector<int>& ran() const { return m_ran; }
    const std::vector<qint64>& microseconds() const { return m_microseconds; }
    const char* name(int step) const;

  private:
    struct Step {
        int number;
        const char* name;
        std::function<std::int32_t()> run;
    };

    Dialogs& m_dialogs;
    InitFailure m_injected;
    std::vector<Step> m_steps;
    std::vector<int> m_skipped;
    std::vector<int> m_ran;
    std::vector<qint64> m_microseconds;
};

}  // namespace tunelarke
