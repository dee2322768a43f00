// Ending the program: the exit question and the release of everything in one order.
#pragma once

#include <QObject>

class QWidget;

namespace tunelarke
{

class Dialogs;
class Karaoke;
class LyricDisplay;
class NCTWavPlayer;
class SongPlayer;
class TakePlayer;
class VoiceRecorder;
class modDirectShow;

// The program's end, reached from the exit buttons and from closing the main window (by its close
// box, the window manager or a later copy of the program). It asks first; on OK it completes a
// recording, stops every player and releases them in order (the players before the take buffer,
// the engine after the window), and ends the event loop with status 0. UI thread only.
class Shutdown final : public QObject
{
    Q_OBJECT
  public:
    struct Parts {
        QWidget& window;
        Dialogs& dialogs;
        VoiceRecorder& recorder;
        NCTWavPlayer& NCT1;
        NCTWavPlayer& NCT2;
        TakePlayer& takePlayer;
        LyricDisplay& lyrics;
        SongPlayer& songPlayer;
        modDirectShow& mp3;
        Karaoke& Cl;
    };

    static constexpr const char* kQuestion = "     Do you want to exit ?";
    static constexpr const char* kUnsavedQuestion =
        "Your sung song has not been saved. Exit anyway?";

    explicit Shutdown(Parts parts, QObject* parent = nullptr);

    // Asks the exit question (and, when the sung song is not saved, the second one). True when the
    // singer chose to end.
    bool confirm();
    // From an exit button: asks, then ends. Answers whether the program is ending.
    bool fromExitButton();
    // From a close of the window: asks, then releases; the window may close when it answers true.
    bool fromClose();
    // From outside the program (a desktop logout, Ctrl+C): releases without asking; a recording
    // is completed and kept, as on any other end.
    void fromOutside();
    // The display has gone and the process ends next: nothing can be shown or asked any more.
    // The take being recorded and the song being saved are completed; nothing else is touched.
    void keepFilesOnLostDisplay();
    // Whether the release has run: no handler of the window acts any more.
    bool ending() const { return m_ending; }

  signals:
    // Everything is released and the event loop has been told to end with `status`.
    void ended(int status);

  private:
    void release();

    Parts m_p;
    bool m_ending = false;
};

}  // namespace tunelarke
