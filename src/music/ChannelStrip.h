// The MIDI channel strip, transposition, tempo and playback level of MIDI songs.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace tunelarke
{

class ClickLabel;
class DynaSlider;
class NumberDisplay;

// What the strip asks of the song's performance: control changes (volume and pan), the
// transposition, the master tempo and volume, and playing and stopping the loaded song. Without a
// performance (while the program shuts down) available() is false and nothing is sent.
class StripPerformance
{
  public:
    virtual bool available() const = 0;
    virtual void SendMIDIPMSG(int channel, int status, int data1, int data2) = 0;
    virtual void SendTransposePMSG(int semitones) = 0;
    virtual void SetMasterTempo(double factor) = 0;
    virtual void SetMasterVolume(int hundredthsDb) = 0;
    // Plays the loaded song once from its start; stops it.
    virtual void PlaySegmentEx() = 0;
    virtual void StopEx() = 0;

  protected:
    ~StripPerformance() = default;
};

// What a scan of a song's bytes found for one MIDI channel, kept while the program runs. A scan
// rewrites only what it finds.
struct ChannelInfo {
    std::int16_t Channel = -1;    // c + 1 when the last scan found the channel in use, else -1
    std::int16_t Pan = 0;         // the pan found (64 for a used channel with none)
    std::int16_t Volume = 0;      // the channel's volume now, 0..127
    std::int16_t Program = 0;     // the program found last; 0 until one is
    std::int16_t SavedLevel = 0;  // the slider's level when the channel was last switched off
};

// The volumes the singer gave the channels of the MIDI song loaded, and whether its first pass
// has run.
struct SongChannelSettings {
    std::array<std::int32_t, 16> StoredVolume{};
    bool Initialized = false;
};

// The sixteen channels of a MIDI song, each with a level slider, a label that switches it on and
// off (with a hidden check box holding the state) and the instrument its slider names; the
// transposition slider with its display and reset; the tempo scroll bar with its reset; the
// playback level. The strip learns a song's channels, instruments, volumes and pans from a plain
// search of the song file's bytes and applies them to the performance: the first pass after a
// song is loaded sets the channels from the file, each later pass (every 25 ms while a take plays
// back) restores what the singer set. Transposition, tempo and the passes act on MIDI songs only.
// A pass lets pending events run after each channel; a tick that comes meanwhile is skipped. UI
// thread only.
class ChannelStrip final : public QObject
{
    Q_OBJECT
  public:
    static constexpr int kChannels = 16;
    // The transposition's reach in semitones either way.
    static constexpr int kTransposeRange = 12;
    struct Controls {
        std::array<DynaSlider*, kChannels> sldVolume;  // level 0..127
        std::array<ClickLabel*, kChannels> Label3;     // "Off", "On" or "on", and the channel
        std::array<QCheckBox*, kChannels> chkOnOff;    // hidden: the channel is on
        DynaSlider* DynaSlider4;                       // transposition, level 0..24
        QScrollBar* VScroll1;                          // hidden: minus the transposition, -12..12
        QLineEdit* Text1;                              // the transposition
        QPushButton* Command16;                        // "0": no transposition
        QScrollBar* HScroll1;                          // tempo, 0..30 (10 is the song's own)
        QPushButton* Command12;                        // "0": the song's own tempo
        DynaSlider* sldmid;                            // playback level, level 0..6000
        NumberDisplay* LED14;                          // the playback level in percent
        QCheckBox* Check1;                             // the music switch
        QLineEdit* status;                             // the status line
    };
    // What the window gives the strip: the lyric panel to clear and print on, the loaded song's
    // path, and whether the last song load through the performance succeeded.
    struct Window {
        std::function<void()> clearPicture1;
        std::function<void(const QString&)> printPicture1;
        std::function<QString()> songPath;
        std::function<bool()> musicLoaded;
    };

    ChannelStrip(StripPerformance& performance, Controls controls, Window window,
                 QObject* parent = nullptr);

    // Scans the song file at `path` and applies the strip: the first pass for a song not yet
    // initialised, the restore pass after. A file that cannot be read is taken as the bytes read
    // the last time.
    void RefreshChannelStrip(const QString& path);
    // Plays the loaded MIDI song from its start and makes the settings current.
    void StartMidiSong();
    // Stops the MIDI song and makes the settings not current; nothing without a loaded song.
    void StopMidiSong();
    // A MIDI song was loaded: fresh settings, current.
    void newSong();
    // The settings are no longer current (the take ended).
    void settingsNotCurrent() { m_current = false; }
    // The take's tick: for a MIDI song, a pass over the loaded song; skipped while one runs.
    void refreshTick();

    // The handlers.
    void sldVolume_Change(int channel);
    void chkOnOff_Click(int channel, bool on);
    void Label3_Click(int channel);
    void DynaSlider4_Change();
    void VScroll1_Change();
    void Command16_Click();
    void HScroll1_Change();
    void HScroll1_Scroll();
    void Command12_Click();
    void sldmid_Change();

    // The transposition in semitones, and moving it as its slider would (clamped to its reach).
    int transposition() const;
    void setTransposition(int semitones);

    const ChannelInfo& channel(int c) const { return m_channels[std::size_t(c)]; }
    const SongChannelSettings& settings() const { return m_settings; }
    bool settingsCurrent() const { return m_current; }

    // What a search of a song's bytes finds for each channel.
    struct Finding {
        bool used = false;
        int program = -1;  // -1: no usable program change
        int volume = 100;
        int pan = 64;
    };
    using Findings = std::array<Finding, kChannels>;
    static Findings scan(const QByteArray& bytes);

  signals:
    // The transposition has been given to a MIDI song.
    void transposed(int semitones);

  private:
    bool isMidiSong() const;
    // Reads the song file when it changed since the last read; keeps the last bytes when it
    // cannot be read.
    void readSong(const QString& path);
    void applyScan();
    void firstPass();
    void restorePass();
    // Lets pending events run; false when the strip went away or a new song was loaded meanwhile.
    bool letEventsRun();
    void setChannelOn(int c, bool on);
    void setLabel(int c, const char* state);
    void sendControl(int c, int controller, int value);

    StripPerformance& m_performance;
    Controls m_c;
    Window m_window;
    std::array<ChannelInfo, kChannels> m_channels{};
    SongChannelSettings m_settings;
    bool m_current = false;
    bool m_refreshing = false;
    std::uint64_t m_songGeneration = 0;  // songs loaded
    // The song file last read, and what its bytes hold.
    struct SongStamp {
        QString path;
        std::int64_t size = -1, seconds = 0, nanoseconds = 0;
        std::uint64_t inode = 0;
        bool operator==(const SongStamp&) const = default;
    };
    SongStamp m_read;
    bool m_haveBytes = false;
    Findings m_findings{};
};

}  // namespace tunelarke
