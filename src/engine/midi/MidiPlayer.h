// Playing a MIDI song on a FluidSynth synthesiser as an engine source.
#pragma once

#include "MidiFile.h"
#include "TempoMap.h"
#include "engine/AudioEngine.h"
#include "engine/AudioSource.h"
#include "engine/SpscRing.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_hashtable_t fluid_settings_t;

namespace tunelarke
{

class SoundFontBank;

// A song ready to play: its events in time order with their song milliseconds.
struct MidiSong {
    struct Event {
        double ms = 0.0;
        std::uint8_t status = 0, type = 0, data1 = 0, data2 = 0;
        std::uint32_t offset = 0, length = 0;  // sysex payload in `bytes`
        // What an event depends on besides itself, as it stood when the event came: the bank
        // (controllers 0 and 32) of a program change, the parameter (controllers 101 and 100, or
        // 99 and 98) of a data entry. Replayed with it after a seek.
        std::uint8_t contextKind = 0;  // 0 none, 1 bank, 2 registered, 3 non-registered parameter
        std::uint8_t contextMsb = 0, contextLsb = 0;
    };
    // The channel state in force at a moment of the song, as the events that set it (the last of
    // each kind, in song order), so that a seek replays a bounded amount of the song.
    struct Snapshot {
        double ms = 0.0;                   // the moment
        std::uint32_t firstEvent = 0;      // the first event at or after the moment
        std::vector<std::uint32_t> state;  // indices of the events that set the state
    };
    // At most four snapshots a second of song, and only where events came since the last one:
    // their number and size grow with the song's events, never with its length alone.
    static constexpr double kSnapshotMs = 250.0;
    // A snapshot is taken only once the events since the last one are at least this share of
    // the state it would hold, so all snapshots together hold a bounded multiple of the events.
    static constexpr std::size_t kStatePerEvent = 8;
    // How long a song may go on after its last note or word: the release of its sounds and a
    // closing silence. Past that, a file's events are junk that would only play silence.
    static constexpr double kSoundTailMs = 30000.0;

    std::vector<Event> events;
    std::vector<std::uint8_t> bytes;
    TempoMap tempoMap;
    double lengthMs = 0.0;  // time of the last event, or kSoundTailMs after the last note or word
    std::vector<Snapshot> snapshots;  // in time order, the first at 0
    // Messages that set up MIDI tunings: the synthesiser allocates for them, so they are given
    // to it when the player is made, not while it plays.
    std::vector<std::uint32_t> tuningMessages;

    static std::shared_ptr<const MidiSong> fromFile(const MidiFile& file);  // any thread
    // Whether a system-exclusive payload is a MIDI tuning message. Any thread.
    static bool isTuningMessage(const std::uint8_t* payload, std::size_t length);
};

// Plays a MIDI song on a FluidSynth synthesiser as an engine source. Events fall due at their song
// milliseconds; every synthesiser call happens on the audio thread, in render(); the UI's commands
// reach it through a lock-free queue. Between the song and the synthesiser sits a filter:
// transposition (every channel except the drum channel 10), a gain and a mute per channel, and
// control changes the program injects. After the synthesiser: a left and right output gain.
//
// Positions and lengths are song milliseconds through the tempo map, whatever the speed factor.
// A seek takes effect at once: sounding notes are released, and the programs and controllers in
// force at the new position are restored.
class MidiPlayer final : public AudioSource
{
  public:
    enum class State { Stopped, Playing, Paused };

    // Creates the synthesiser and gives it the bank's SoundFont. Check ok() afterwards.
    // `endEvent`, when not 0, is signalled on `engine` each time the song plays to its end.
    // UI thread.
    MidiPlayer(std::shared_ptr<const MidiSong> song, SoundFontBank& bank, AudioEngine& engine,
               AudioEngine::EventId endEvent = 0);
    ~MidiPlayer() override;  // UI thread

    bool ok() const { return m_synth != nullptr; }  // UI thread

    // --- Commands (UI thread) ---
    void play();
    void pause();          // holds the position; notes are released
    void stop();           // the same as pause, as a sequencer's stop is
    void seek(double ms);  // UI thread
    // 1.0 plays the song's own tempo map; 1.5 plays it half again as fast. UI thread.
    void setSpeed(double factor);
    void setTranspose(int semitones);              // UI thread
    void setChannelGain(int channel, float gain);  // 0..1 on the channel's own volume
    void setChannelMute(int channel, bool muted);  // UI thread
    // A control change, at the next block; of several to one channel and controller before then,
    // the last. UI thread.
    void sendControlChange(int channel, int controller, int value);
    void setOutputGain(float left, float right);  // UI thread

    // --- State (UI thread) ---
    State state() const;
    // The song millisecond heard now. UI thread.
    double positionMs() const;
    double lengthMs() const { return m_song->lengthMs; }  // UI thread
    double speed() const { return m_speed; }              // UI thread
    const MidiSong& song() const { return *m_song; }      // UI thread

    std::size_t render(float* out, std::size_t frames) override;  // real-time
    // True once the song has played to its end since it was last started. Audio thread (after
    // render).
    bool playedToEnd() const
    {
        return m_epoch != 0 && m_endedEpoch.load(std::memory_order_relaxed) == m_epoch;
    }

    // The synthesiser's parallel rendering sets up a pool the first time a thread renders; this
    // does it with a silent synthesiser of its own. Run on each audio thread before its first
    // block (AudioEngine::addThreadPrimer).
    static void primeThread();

  private:
    enum class Op : std::uint8_t { Play, Pause, Seek, Speed, Transpose, ChannelGain, ChannelMute };
    struct Command {
        Op op;
        std::uint8_t channel = 0, value = 0;
        double number = 0.0;
        std::uint64_t epoch = 0;
    };
    void send(const Command& c);
    void flushPending() const;     // UI thread: commands the full queue could not take yet
    void apply(const Command& c);  // real-time
    void dispatch(const MidiSong::Event& e);     // real-time
    void seekTo(double ms);                      // real-time
    void replayState(const MidiSong::Event& e);  // real-time
    void sendVolume(int channel);                // real-time
    void releaseAll();                           // real-time

    std::shared_ptr<const MidiSong> m_song;
    AudioEngine& m_engine;
    EngineClient m_client;
    AudioEngine::EventId m_endEvent;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    mutable SpscRing<Command> m_commands{1024};
    // Control changes the program injects: the latest value for each channel and controller (-1
    // for none), applied at the next block after the commands. However many come, they never
    // hold up or crowd out play, pause, stop and seek.
    std::array<std::atomic<std::int16_t>, 16 * 128> m_injected;
    std::atomic<bool> m_injectedPending{false};
    // Commands the queue had no room for, in order; they go before any newer one. UI thread.
    mutable std::vector<Command> m_pending;

    // UI side: what the UI has asked for, valid at once.
    State m_uiState = State::Stopped;
    std::uint64_t m_playEpoch = 0;
    std::uint64_t m_sent = 0;
    std::uint64_t m_seekSent = 0;  // number of the last command that moved the position
    double m_seekTarget = 0.0;
    double m_speed = 1.0;

    // Audio thread only.
    bool m_playing = false;
    std::uint64_t m_epoch = 0;
    double m_songMs = 0.0;
    std::size_t m_cursor = 0;
    double m_speedNow = 1.0;
    int m_transpose = 0;
    std::array<float, 16> m_channelGain{};
    std::array<bool, 16> m_channelMuted{};
    std::array<std::uint8_t, 16> m_songVolume{};
    float m_leftNow = 1.0f, m_rightNow = 1.0f;
    bool m_firstBlock = true;
    std::int64_t m_framesSinceStart = 0;

    // Published by the audio thread.
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::uint64_t> m_endedEpoch{0};
    std::atomic<double> m_renderedMs{0.0};
    std::atomic<std::int64_t> m_playedFrames{0};  // frames played since the last start or seek
    std::atomic<bool> m_audioPlaying{false};
    std::atomic<float> m_left{1.0f}, m_right{1.0f};
};

}  // namespace tunelarke
