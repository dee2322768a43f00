// The program's start-up: one running copy, the splash, the sound engine and the main window.
#pragma once

#include "InitSequence.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tunelarke
{

class AudioEngine;
class Dialogs;
class Shell;
class QuitOnSignal;
class SingleInstance;
class SoundFontBank;
class frmsing;
class splash;

// What went wrong when the program could not start.
struct StartError {
    int number = 0;
    QString description;
};

struct StartOptions {
    Dialogs* dialogs = nullptr;
    Shell* shell = nullptr;
    // The single-instance check: its folder and key; an empty folder skips the check.
    QString instanceFolder;
    QString instanceKey = QStringLiteral("tunelarke");
    // Makes the sound engine; null with the reason when none can be made at all.
    std::function<std::unique_ptr<AudioEngine>(StartError*)> makeEngine;
    // A failure given to one step of the main window's initialisation.
    InitFailure initFailure;
    bool showSplash = true;
    // Ends the program through its normal path on SIGTERM and SIGINT, without the exit question.
    bool quitOnSignals = false;
    // The SoundFont to play MIDI with; the program loads its own when none is given.
    SoundFontBank* soundFont = nullptr;
};

// Error 429: no sound engine can be made at all.
inline constexpr int kNoEngineError = 429;

// The program from its start to its end. start() runs the start-up; the caller then runs the event
// loop. The sound engine is made before the main window and goes after it. UI thread only.
class Program final : public QObject
{
    Q_OBJECT
  public:
    static constexpr const char* kDuplicateSuffix = "... duplicate instance.";

    explicit Program(StartOptions options, QObject* parent = nullptr);
    ~Program() override;

    // Runs the start-up. Empty when the program runs (the window is shown); otherwise the status to
    // end with at once: 0 for a later copy that handed over to the running one, non-zero when the
    // start-up failed (its box was shown).
    std::optional<int> start();

    frmsing* window() const { return m_window.get(); }
    AudioEngine* engine() const { return m_engine.get(); }
    SingleInstance* instance() const { return m_instance.get(); }
    // The SoundFont the program plays MIDI with (null before start-up made it).
    SoundFontBank* soundFont() const
    {
        return m_o.soundFont ? m_o.soundFont : m_ownSoundFont.get();
    }
    // The program's name, version, desktop entry and window icon, given to Qt. Call once, right
    // after the application object is made.
    static void applyIdentity();
    // Ends the program at once without asking, as a desktop logout does: a recording is completed
    // and everything released in order; the event loop ends with status 0.
    void endFromOutside();
    // Brings the window to the front, as a later copy asks.
    void bringToFront(const QByteArray& activationToken);
    int frontRequests() const { return m_frontRequests; }

    // The box texts of a start-up that could not make its engine.
    static QString noEngineText();
    static QString startErrorText(const StartError& error);
    // The greeting printed on the lyric panel.
    static QString greeting();

  private:
    std::optional<int> endAsLaterCopy();
    // The take file's header made to match what it holds, now and when the process ends.
    static void keepTakeSafe();
    int fail(const StartError& error);
    void closeSplash();

    StartOptions m_o;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<splash> m_splash;
    std::unique_ptr<AudioEngine> m_engine;
    std::unique_ptr<SoundFontBank> m_ownSoundFont;
    std::unique_ptr<frmsing> m_window;
    std::unique_ptr<QuitOnSignal> m_quitOnSignal;
    int m_frontRequests = 0;
};

}  // namespace tunelarke
