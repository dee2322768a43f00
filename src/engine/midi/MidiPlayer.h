// Playing a MIDI song on a FluidSynth synthesiser as an engine source.
#pragma once

#include "MidiFile.h"
#include "TempoMap.h"
#include "engine/AudioEngine.h"
#include "engine/AudioSource.h"
#include "engine/SpscRing.h"

#include <semaphore.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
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
// milliseconds. The synthesiser allocates as it renders, so it never runs on the audio thread: a
// render thread of the player's own plays the song a little ahead (kLeadFrames at first, more
// after the audio thread once found nothing ready) into a ring of 64-frame blocks, each with where
// the song stood, and render() only copies from the ring. On a freewheeling engine there is no
// render thread: the engine's offline feed renders each block's frames just before it is mixed.
//
// The UI's commands reach the render thread through a lock-free queue and take effect in the
// next block it renders, so they are heard at most the ring's lead later; a play drops what was
// rendered before it, so a song starts at the first frame the engine mixes. Between the song and
// the synthesiser sits a filter: transposition (every channel except the drum channel 10), a gain
// and a mute per channel, and control changes the program injects. After the synthesiser: a left
// and right output gain, applied as the audio thread copies.
//
// Positions and lengths are song milliseconds through the tempo map, whatever the speed factor;
// the position is that of the block the audio thread copied last. A seek releases sounding notes
// and restores the programs and controllers in force at the new position.
class MidiPlayer final : public AudioSource
{
  public:
    enum class State { Stopped, Playing, Paused };
    static constexpr std::size_t kStep = 64;  // frames of one block: 1.45 ms between events
    // What the render thread keeps ready at first: 23 ms, within which a command is heard.
    static constexpr std::size_t kLeadFrames = 1024;
    // The most it keeps ready after the audio thread found the ring dry: 93 ms.
    static constexpr std::size_t kMaxLeadFrames = 4096;

    // Creates the synthesiser and gives it the bank's SoundFont. Check ok() afterwards.
    // `endEvent`, when not 0, is signalled on `engine` each time the song plays to its end.
    // UI thread.
    MidiPlayer(std::shared_ptr<const MidiSong> song, SoundFontBank& bank, AudioEngine& engine,
               AudioEngine::EventId endEvent = 0);
    ~MidiPlayer() override;  // UI thread: stops the render thread
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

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
    // Frames the player gave as silence, from its first frame mixed after the last play() until
    // the song sounded (0 when the render thread had it ready); -1 until the song has sounded.
    // UI thread.
    std::int64_t leadInFrames() const;
    // The engine frame the song sounded at after the last play(), from the first frame the engine
    // mixed of the player; -1 while either is not known yet. UI thread.
    std::int64_t soundedAt(std::int64_t firstMixed) const;
    // Times the audio thread found nothing ready while the song played. Any thread.
    std::uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    // What the render side keeps ready now: kLeadFrames, grown after underruns up to
    // kMaxLeadFrames. Any thread.
    std::size_t leadFrames() const { return m_lead.load(std::memory_order_relaxed); }

    std::size_t render(float* out, std::size_t frames) override;  // real-time
    // True once the song has played to its end since it was last started. Audio thread (after
    // render).
    bool playedToEnd() const
    {
        return m_hasTaken && m_taken.epoch != 0
               && m_endedEpoch.load(std::memory_order_relaxed) == m_taken.epoch;
    }

  private:
    enum class Op : std::uint8_t { Play, Pause, Seek, Speed, Transpose, ChannelGain, ChannelMute };
    struct Command {
        Op op;
        std::uint8_t channel = 0, value = 0;
        double number = 0.0;
        std::uint64_t epoch = 0;
    };
    // A block of the song as rendered, with where the song stood over it.
    struct Block {
        std::array<float, 2 * kStep> samples{};
        double msFrom = 0.0, msTo = 0.0;  // song milliseconds at its first and after its last
        std::int64_t sinceStart = 0;      // frames played since the last start or seek, before it
        std::uint64_t epoch = 0;          // the play it belongs to
        std::uint64_t done = 0;           // commands applied before it
        bool playingFrom = false, playing = false;  // at its start; after it
        bool ends = false;                          // the song played to its end in it
        bool idleAfter = false;  // the render thread rests after it until a command
    };

    void send(const Command& c);
    void flushPending() const;  // UI thread: commands the full queue could not take yet
    void wakeRenderer() const;  // UI thread

    // The render thread's side (the UI thread's on a freewheeling engine).
    void renderLoop();
    // Applies the commands given, then renders until `frames` frames of the current play wait in
    // the ring (or the synthesiser rests).
    void produce(std::size_t frames);
    void renderBlock();
    std::size_t readyFrames() const;
    void apply(const Command& c);
    void dispatch(const MidiSong::Event& e);
    void seekTo(double ms);
    void replayState(const MidiSong::Event& e);
    void sendVolume(int channel);
    void releaseAll();

    // The audio thread's side.
    bool takeBlock(std::uint64_t wanted);  // the next block of the current play, if one is ready
    void publishPosition();

    std::shared_ptr<const MidiSong> m_song;
    AudioEngine& m_engine;
    EngineClient m_client;
    AudioEngine::EventId m_endEvent;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    mutable SpscRing<Command> m_commands{1024};
    SpscRing<Block> m_blocks{(kMaxLeadFrames + 4 * AudioEngine::kMaxBlock) / kStep};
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
    int m_offlineFeed = 0;

    // Shared by the UI and the render thread.
    std::thread m_renderer;
    // The render thread's rest: posted by the UI for a command and by the audio thread once it
    // has taken a good part of what was ready (posting is safe in real time: no lock, no
    // allocation).
    mutable sem_t m_wake;
    std::atomic<bool> m_wakePosted{false};  // by the audio thread, not yet seen by the renderer
    std::atomic<bool> m_stopRenderer{false};
    // What the render thread keeps ready: grown by it, read by the audio thread.
    std::atomic<std::size_t> m_lead{kLeadFrames};
    bool m_threaded = false;                      // set once, before anything plays
    std::atomic<std::uint64_t> m_epochWanted{0};  // the last play given, stored by the UI

    // Render thread only.
    Block m_block;  // the block being rendered
    bool m_playing = false;
    std::uint64_t m_epoch = 0;
    std::uint64_t m_applied = 0;
    double m_songMs = 0.0;
    std::size_t m_cursor = 0;
    double m_speedNow = 1.0;
    int m_transpose = 0;
    std::array<float, 16> m_channelGain{};
    std::array<bool, 16> m_channelMuted{};
    std::array<std::uint8_t, 16> m_songVolume{};
    std::int64_t m_framesSinceStart = 0;
    bool m_mustRender = false;         // a command came: render a block after it even at rest
    bool m_resting = true;             // the last block rendered said idleAfter
    std::int64_t m_produced = 0;       // frames pushed into the ring
    std::int64_t m_epochProduced = 0;  // frames pushed before the current play's first block
    std::uint64_t m_underrunsSeen = 0;

    // Audio thread only.
    Block m_taken;                  // the block being copied
    std::size_t m_takenAt = kStep;  // frames of it copied
    bool m_hasTaken = false;
    std::uint64_t m_leadInEpoch = 0;  // the play whose lead-in is counted
    std::int64_t m_leadIn = 0;
    bool m_leadInDone = true;
    std::int64_t m_owed = 0;  // frames the ring could not give: skipped when it can again
    float m_leftNow = 1.0f, m_rightNow = 1.0f;
    bool m_firstBlock = true;

    // Published by the audio thread.
    std::atomic<std::int64_t> m_consumed{0};  // frames taken from the ring, or dropped
    std::atomic<std::uint64_t> m_underruns{0};
    std::atomic<std::int64_t> m_owedNow{0};  // m_owed, for the render side to make up
    std::atomic<std::int64_t> m_publishedLeadIn{0};
    std::atomic<std::uint64_t> m_publishedLeadInEpoch{0};
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::uint64_t> m_endedEpoch{0};
    std::atomic<double> m_renderedMs{0.0};
    std::atomic<std::int64_t> m_playedFrames{0};  // frames played since the last start or seek
    std::atomic<bool> m_audioPlaying{false};
    std::atomic<float> m_left{1.0f}, m_right{1.0f};
};

}  // namespace tunelarke
