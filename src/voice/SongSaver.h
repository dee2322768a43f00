// Saving the sung song: the music and the voice recorded as they play, then written to a WAV file
// the singer names; and the saved song played, stopped, made louder or softer.
#pragma once

#include "TransportCommands.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QLineEdit;
class QWidget;

namespace tunelarke
{

enum class CommandMoment;

class Dialogs;
class Lamp;
class NCTWavPlayer;

// The save panel. `Cmdstr` starts NCT2 recording from the input chosen in the source list (the
// program's own output, or the speakers' monitor) and plays the take with its music; `Cmdfinish`
// stops it and writes what NCT2 recorded to the file the singer names. NCT2 keeps the recording:
// the saved song's buttons play and stop it, and make it louder or softer, writing it back to the
// file of the last save. UI thread only.
class SongSaver final : public QObject
{
    Q_OBJECT
  public:
    // NCT2's format while it records the song.
    static constexpr int kChannels = 2;
    static constexpr int kRate = 44100;
    // The saved song's level changes in percent, and how long the saved song's lamps stay lit.
    static constexpr int kLouderPercent = 175;
    static constexpr int kSofterPercent = 45;
    static constexpr int kLampMs = 1000;
    // The save dialog's filter.
    static const QString& wavFilter();

    struct Parts {
        NCTWavPlayer& NCT1;
        NCTWavPlayer& NCT2;
        Dialogs& dialogs;
        TransportCommands transport;
        // The take file's path, and setting it back to the program's fixed take file.
        std::function<QString()> takePath;
        std::function<void()> resetTakePath;
        // Clears and repaints the lyric panel.
        std::function<void()> clearLyrics;
    };
    struct Controls {
        QWidget* Cmdstr;
        QWidget* Cmdfinish;
        QWidget* Command13;  // play the saved song
        QWidget* Command15;  // stop it
        QWidget* BSS16;      // play, with the lamp Shape2
        QWidget* BSS17;      // stop, with the lamp Shape3
        QWidget* BSS18;      // louder
        QWidget* BSS19;      // softer
        Lamp* Shape2;
        Lamp* Shape3;
        QWidget* command9;
        QLineEdit* status;
    };

    SongSaver(Parts parts, Controls controls, QObject* parent = nullptr);

    void Cmdstr_Click();
    void Cmdfinish_Click();
    // Kind 0 answers an empty path at once; kind 1 shows the save dialog with the given title and
    // answers the chosen path, or an empty one when the singer cancels.
    QString AskSavePath(const QString& title, int kind);

    void BSS16_Click();
    void BSS17_Click();
    void BSS18_Click();
    void BSS19_Click();
    void Command13_Click();
    void Command15_Click();
    QTimer& Timer5() { return m_timer5; }
    QTimer& Timer6() { return m_timer6; }

    // The file of the last save of this run; empty before the first.
    QString savedPath() const { return m_savedPath; }
    // The folder the save dialog opens in: the music folder when there is one, else home.
    static QString saveFolder();
    // The path the singer named, made a WAV file's: ".wav" added unless it ends so, in any case.
    static QString withWavSuffix(const QString& path);

  private:
    // While NCT2 records the song, the saved song's commands would cut the recording or write
    // part of it over the saved song: they say so on the status line instead. True then.
    bool refuseWhileRecording();
    // The window's commands as the command table has them at `moment`.
    void commands(CommandMoment moment);
    // The saved song's louder and softer, by their steps.
    void changeSavedLevel(bool louder);
    void recordingLimitReached();

    Parts m_p;
    Controls m_c;
    QTimer m_timer5;
    QTimer m_timer6;
    QString m_savedPath;
};

}  // namespace tunelarke
