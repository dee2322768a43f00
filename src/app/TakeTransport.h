// The take transport: load a song, record a take over it, stop, hear it back, stop.
#pragma once

#include "TransportState.h"
#include "voice/CommandTable.h"
#include "voice/TransportCommands.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QWidget;

namespace tunelarke
{

class AudioEngine;
class ClockedMusic;
enum class CommandMoment;
class Dialogs;
class DynaSlider;
class EffectSettings;
class Karaoke;
class Lamp;
class LyricDisplay;
class LoadedSong;
class LyricPanel;
class NCTWavPlayer;
class ShapedButton;
class Song;
class TakePlayer;
class VoiceRecorder;
class VoiceSync;

// The five transport buttons and what they drive: the loaded song on its player, the voice
// recorder, the take player with its effects and the take's waveform. The transport keeps no state
// of its own beyond the transport variables: which command can be given is what the enabled
// buttons say. It also places the take against its music on the engine clock: each music player
// starts at a frame it is given and reports where its first frame sounded, the recorder reports
// the frame the take's first sample was sung at, and playback starts both so that every sample of
// the voice sounds at the music position it was sung against. UI thread only.
class TakeTransport final : public QObject
{
    Q_OBJECT
  public:
    enum class Command { LoadSong, RecordTake, EndTake, PlayTake, StopPlayback };

    // The timers' intervals and the progress strip's track.
    static constexpr int kSecondMs = 1000;
    static constexpr int kPlayTickMs = 25;
    static constexpr double kLedPerSecond = 9.38;
    static constexpr double kLedTrack = TransportCommands::kLedFull;
    // Frames ahead of what the engine has rendered at which the music and the take start: a few
    // of the sound server's requests, so that the start is still ahead when the audio thread
    // renders it.
    static constexpr std::int64_t kStartAheadFrames = 2048;
    // Engine frames of one step of the voice delay (20 ms).
    static constexpr std::int64_t kDelayStepFrames = 882;

    // The other areas the transport drives.
    struct Parts {
        AudioEngine& engine;
        TransportState& transport;
        Dialogs& dialogs;
        Karaoke& Cl;
        LyricDisplay& lyrics;
        LyricPanel& Picture1;
        LoadedSong& song;
        VoiceRecorder& recorder;
        TakePlayer& takePlayer;
        EffectSettings& effects;
        NCTWavPlayer& NCT1;
        VoiceSync& sync;
    };
    // The main window's controls it uses.
    struct Controls {
        QPushButton* command6;
        ShapedButton* command7;
        ShapedButton* command8;
        ShapedButton* command9;
        ShapedButton* command10;
        Lamp* Picture6;
        Lamp* Picture7;
        Lamp* Picture8;
        Lamp* Picture9;
        QWidget* led;
        QWidget* Picpoz;
        QLabel* Label5;
        QLabel* lbltime;
        QLineEdit* status;
        QLineEdit* txtPathToFile;
        QScrollBar* HScroll2;
        QPushButton* Command22;
        QCheckBox* Check1;
        QCheckBox* Chk2;
        QCheckBox* chkLoop;
        QScrollBar* VScroll1;
        QSlider* sld1;
        QSlider* sld2;
        DynaSlider* sld5;
        DynaSlider* sldvol;
    };

    TakeTransport(Parts parts, Controls controls, QObject* parent = nullptr);
    ~TakeTransport() override;

    // The commands.
    void LoadSong();
    void RecordTake();
    void EndTake();
    void PlayTake();
    void StopPlayback();

    // The voice delay's change (the value set: thumb released, a click, a key) and its reset.
    void HScroll2_Change();
    void Command22_Click();
    // The timers' ticks.
    void Timer1_Timer();
    void Tmrtimer_Timer();
    QTimer& Timer1() { return m_timer1; }
    QTimer& Tmrtimer() { return m_tmrtimer; }

    // The progress strip's width as set (the strip shows it rounded), and setting it.
    double ledWidth() const { return m_ledWidth; }
    void setLed(double width);
    // Where the music and the take of the latest playback were asked to start (engine frames;
    // -1 before any).
    std::int64_t musicStartFrame() const { return m_musicStart; }
    std::int64_t takeStartFrame() const { return m_takeStart; }
    // The player that plays the loaded song on the engine clock, or null when none does.
    ClockedMusic* music();

  signals:
    // A command begins (for the tests, which look at the window at that moment).
    void commandBegins(TakeTransport::Command command);
    // The commands of `moment` have been given and taken away.
    void commandsAt(CommandMoment moment, bool takeRecording);
    // The song's key or speed were put back to those the take was sung in.
    void takeSettingsRestored();

  private:
    // Shows the busy pointer from now until it is put back or the command ends.
    class Pointer;
    std::shared_ptr<Song> song();
    // Why a chosen file cannot be loaded as a song (the take file, a pipe, a folder, a file that
    // is gone), in a box's words; empty when it can be tried.
    QString whyNotASong(const QString& path) const;
    // The window's commands as the command table has them at `moment`.
    void commands(CommandMoment moment, bool takeRecording = false);
    // The frame at which a start asked now comes: a little ahead of what the engine rendered.
    std::int64_t startBase() const;
    // Stops the music, the take and the timers, whatever plays.
    void stopEverything();
    // The offset of the take against its music, from where the music started and where the
    // recorder caught the take's first sample.
    void keepTakeOffset(std::int64_t musicStart);
    void showRecording();
    // PlayTake's last steps: the take's level, the texts and the effect sliders.
    void finishPlayTake(Pointer& pointer);
    // Places the take and the music for playback from base frame `base`.
    void planPlayback(std::int64_t base);
    void startTake();
    // A music start that came later than asked moves the take with it.
    void followLateMusic();

    Parts m_p;
    Controls m_c;
    QTimer m_timer1;
    QTimer m_tmrtimer;
    double m_ledWidth = 0.0;
    // The music's reported start at the latest recording, and where the latest playback asked
    // the music and the take to start.
    std::int64_t m_recordedMusicStart = -1;
    std::int64_t m_musicStart = -1;
    std::int64_t m_takeStart = -1;
    bool m_followStart = false;
};

}  // namespace tunelarke
