// The main window frmsing: its controls, and the wiring between the areas' controllers.
#pragma once

#include "InitSequence.h"
#include "TransportState.h"
#include "engine/AudioBackend.h"
#include "engine/EngineClient.h"
#include "engine/EventHost.h"
#include "engine/midi/Sequencer.h"
#include "karaoke/Karaoke.h"
#include "platform/RecordingInput.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QCloseEvent;

namespace tunelarke
{

class AudioEngine;
class BusyPointer;
class CaptureDeviceList;
class Shell;
class Shutdown;
class SideCommands;
class SourceList;
class ChannelStrip;
class EffectSettings;
class Dialogs;
class LyricDisplay;
class LevelControls;
class LoadedSong;
class LyricPanel;
class KeyControl;
class Mp3Controls;
class NCTWavPlayer;
class SoundFontBank;
class SongPlayer;
class SongSaver;
class StatusLine;
class TakePlayer;
class TakeTransport;
class SyncWindow;
class VoiceRecorder;
class VoiceSync;
class VoiceTools;
class clsVolume;
class modDirectShow;

// How a main window starts: a failure to give one of its start-up steps, and the desktop it
// centres itself in (the desktop's own when none is given).
struct WindowOptions {
    InitFailure failure;
    Shell* shell = nullptr;
};

// The main window. It owns the engines and the controls, creates one controller per area of the
// program and wires them together; the behaviour of each area lives in its controller, not here.
// Controllers receive what they need (engines, dialogs, the status line, the transport state)
// through their constructors. UI thread only.
class frmsing final : public QWidget, public EventHost
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 990;
    static constexpr int kHeight = 708;

    // The engine and the SoundFont are the program's own, made before the window and kept after it.
    // Makes every control from the control table, then runs the numbered start-up steps; see
    // initialised().
    frmsing(AudioEngine& engine, SoundFontBank& soundFont, Dialogs& dialogs,
            WindowOptions options = {}, QWidget* parent = nullptr);
    ~frmsing() override;

    // False when a start-up step that the window cannot do without failed: its box was shown and
    // the program is to end without showing the window.
    bool initialised() const { return m_initialised; }
    // The steps of the start-up that ran and those skipped after a failure.
    const InitSequence& initSteps() const { return *m_init; }

    // The program's end from an exit button: asks, then releases everything and ends the event
    // loop. Answers whether the program is ending.
    bool Shutdown();
    tunelarke::Shutdown& shutdown() { return *m_shutdown; }
    // The input source list and its filling.
    SourceList& sources() { return *m_sources; }

    // Dispatcher of the sound system's events: runs the handler registered for eventId, on the UI
    // thread. Ids with no handler are ignored.
    void DirectXEvent8_DXCallback(int eventId);
    // Registers (or, with an empty function, removes) the handler of an event id.
    void setEventHandler(int eventId, std::function<void()> handler);
    // Creates a sound-system event that the audio thread can signal; each signal reaches
    // `handler` through DirectXEvent8_DXCallback on the UI thread. Returns its id, 0 on failure.
    int createEvent(std::function<void()> handler) override;
    void destroyEvent(int eventId) override;

    // The caption: the program and its version, and a word when no sound server answered or
    // the one in use does not answer now.
    static QString caption(bool soundServer, ServerHealth health = ServerHealth::Fine);

    StatusLine& status() { return *m_status; }
    LyricPanel& Picture1() { return *m_picture1; }
    // The karaoke player of the song that is loaded.
    Karaoke& Cl() { return m_cl; }
    Sequencer& sequencer() { return m_sequencer; }
    LyricDisplay& lyrics() { return *m_lyrics; }
    TransportState& transport() { return m_transport; }
    Dialogs& dialogs() { return m_dialogs; }
    AudioEngine& engine() { return m_engine; }
    // The input the program records from, shared by the wave components and the recorder.
    RecordingInput& recordingInput() { return m_recordingInput; }
    // The take's waveform and voice tools, and the recorder of the sung song (never shown).
    NCTWavPlayer& NCT1() { return *m_nct1; }
    NCTWavPlayer& NCT2() { return *m_nct2; }
    // The capture device and format lists, and the voice recorder that writes the take to the
    // path in txtPathToFile.
    CaptureDeviceList& captureDevices() { return *m_captureDevices; }
    VoiceRecorder& recorder() { return *m_recorder; }
    // The voice delay measured for the speaker and microphone in use, and the window that
    // measures it (null until the Sync button first opens it).
    VoiceSync& voiceSync() { return *m_voiceSync; }
    SyncWindow* syncWindow() { return m_syncWindow; }
    void openSync();
    QLineEdit& txtPathToFile() { return *m_txtPathToFile; }
    // The take the singer hears back and its chain of voice effects.
    TakePlayer& takePlayer() { return *m_takePlayer; }
    // The effect sliders and settings dialogs of the take's effects.
    EffectSettings& effectSettings() { return *m_effectSettings; }
    // The song player of WAV, RMI and MIDI songs.
    SongPlayer& songPlayer() { return *m_songPlayer; }
    // The MP3 player and its speed and volume controls.
    modDirectShow& mp3() { return *m_mp3; }
    Mp3Controls& mp3Controls() { return *m_mp3Controls; }
    KeyControl& keyControl() { return *m_keyControl; }
    // The sound server's mixer lines, and the master and recorded voice level sliders.
    clsVolume& mixer() { return *m_mixer; }
    LevelControls& levels() { return *m_levels; }
    // The MIDI channel strip with the transposition, tempo and playback level.
    ChannelStrip& strip() { return *m_strip; }
    // The loaded song, made anew when the transport's song path changes.
    LoadedSong& loadedSong() { return *m_song; }
    // The five transport buttons and the take's timers.
    TakeTransport& takeTransport() { return *m_takeTransport; }
    // The voice file tools on the take, and the saving of the sung song.
    VoiceTools& voiceTools() { return *m_voiceTools; }
    SongSaver& songSaver() { return *m_songSaver; }
    // The side buttons: volume controls, help, search pages, switches, reverb dialogs, exit.
    SideCommands& sideCommands() { return *m_sideCommands; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    template <typename T> T* control(const char* name);
    void makeControllers(SoundFontBank& soundFont);
    void addInitSteps();
    void centreOnDesktop();

    AudioEngine& m_engine;
    EngineClient m_client;
    Dialogs& m_dialogs;
    TransportState m_transport;
    RecordingInput m_recordingInput;
    Sequencer m_sequencer;
    Karaoke m_cl;
    // Controls of the window (its children, which go with it).
    LyricDisplay* m_lyrics = nullptr;
    NCTWavPlayer* m_nct1 = nullptr;
    NCTWavPlayer* m_nct2 = nullptr;
    StatusLine* m_status = nullptr;
    QLineEdit* m_txtPathToFile = nullptr;
    CaptureDeviceList* m_captureDevices = nullptr;
    SyncWindow* m_syncWindow = nullptr;
    QCheckBox* m_chkLoop = nullptr;
    LyricPanel* m_picture1 = nullptr;
    Shell* m_shell = nullptr;
    std::unique_ptr<VoiceSync> m_voiceSync;
    std::unique_ptr<clsVolume> m_mixer;
    std::unique_ptr<Shell> m_ownShell;
    std::unique_ptr<InitSequence> m_init;
    std::unique_ptr<BusyPointer> m_busy;
    bool m_initialised = false;
    // The window's events outlive every controller below, which may give theirs back as they go.
    std::unordered_map<int, std::function<void()>> m_eventHandlers;
    // The controllers, each going before those it uses: members go in the reverse order of their
    // declarations, so the recorder goes first (a take still being recorded is completed while
    // everything else is there) and the take player last.
    std::unique_ptr<TakePlayer> m_takePlayer;
    std::unique_ptr<EffectSettings> m_effectSettings;
    std::unique_ptr<LevelControls> m_levels;
    std::unique_ptr<modDirectShow> m_mp3;
    std::unique_ptr<Mp3Controls> m_mp3Controls;
    std::unique_ptr<KeyControl> m_keyControl;
    std::unique_ptr<SongPlayer> m_songPlayer;
    std::unique_ptr<ChannelStrip> m_strip;
    std::unique_ptr<LoadedSong> m_song;
    std::unique_ptr<SourceList> m_sources;
    std::unique_ptr<tunelarke::Shutdown> m_shutdown;
    std::unique_ptr<TakeTransport> m_takeTransport;
    std::unique_ptr<VoiceTools> m_voiceTools;
    std::unique_ptr<SongSaver> m_songSaver;
    std::unique_ptr<SideCommands> m_sideCommands;
    std::unique_ptr<VoiceRecorder> m_recorder;
};

}  // namespace tunelarke
