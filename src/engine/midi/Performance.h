// The music performance: the one song player for recordings and MIDI songs, on the engine clock.
#pragma once

#include "engine/AudioEngine.h"
#include "engine/ClockedMusic.h"
#include "engine/EngineClient.h"
#include "engine/SpscRing.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace tunelarke
{

class MidiPlayer;
class SoundFontBank;
class SoundStream;
struct MidiSong;

// A song loaded for the performance: a MIDI song, or a sound file that is streamed when played.
struct Segment {
    enum class Kind { Midi, Sound };
    Kind kind = Kind::Sound;
    QString path;
    std::shared_ptr<const MidiSong> song;  // MIDI only
};

// A notification of the performance: its type (5, segment notifications) and what happened.
struct NotificationMsg {
    int type = 5;
    int option = 0;  // 0 the segment started, 1 it played to its end, 4 it was stopped
};

// Plays one segment at a time through the engine: MIDI songs on a synthesiser with the program's
// SoundFont, sound files streamed from the disk. It holds the master volume, tempo and
// transposition for the song playing and those after it, passes control changes to a MIDI song,
// and queues segment notifications, signalling the notification event for each. The end of a song
// is seen on the audio thread and reaches the queue without a lock. UI thread only.
class Performance final : public ClockedMusic
{
  public:
    static constexpr int kSegmentNotification = 5;
    enum Option { SegmentStart = 0, SegmentEnd = 1, SegmentAbort = 4 };
    // Master volume at which a song plays at its file's own level; above it the level is held.
    static constexpr int kFileLevel = 2000;
    // The time a stop fades the song out in.
    static constexpr std::int64_t kStopFadeFrames = 1323;

    Performance(AudioEngine& engine, SoundFontBank& soundFont);
    ~Performance() override;  // CloseDown
    Performance(const Performance&) = delete;
    Performance& operator=(const Performance&) = delete;

    // A segment for the file at `path`, told by its content: a Standard MIDI File or RIFF MIDI
    // file is a MIDI song, a file libsndfile reads is a sound; null, with the reason, otherwise.
    std::shared_ptr<const Segment> LoadSegment(const QString& path, SoundError* error);
    // Plays a segment from its start at `startFrame` (0: the frame named by startNextAt, else as
    // soon as it is ready); the song that played before stops. False when it cannot be played.
    bool PlaySegmentEx(const std::shared_ptr<const Segment>& segment, std::uint32_t flags,
                       std::int64_t startFrame);
    // Stops the song with a short fade. `time` and `flags` are ignored: it stops now.
    void StopEx(std::int64_t time, std::uint32_t flags);
    // Hundredths of a decibel: kFileLevel and above play the file's own level, each hundredth
    // below is a hundredth of a decibel quieter, -20000 and below are silence.
    void SetMasterVolume(int hundredthsDb);
    int masterVolume() const { return m_volume; }
    // The speed of MIDI songs, held within 0.05 … 100; sound files keep their speed.
    void SetMasterTempo(double factor);
    double masterTempo() const { return m_tempo; }
    // Semitones for every channel of a MIDI song but the drums.
    void SendTransposePMSG(int semitones);
    int transpose() const { return m_transpose; }
    // The speed of sound files, SoundStream::kMinRate … kMaxRate with their pitch kept, and their
    // key in semitones, SoundStream::kMinKey … kMaxKey with their speed kept, for the songs
    // played after, and for the one playing when it began in another speed or key than the
    // file's own (at those it plays the file as it is); another is refused. MIDI songs keep
    // theirs.
    bool SetSoundRate(double rate);
    double soundRate() const { return m_soundRate; }
    bool SetSoundKey(int semitones);
    int soundKey() const { return m_soundKey; }
    // A channel message to the MIDI song playing; control change (status 176) only. False for a
    // channel outside 0 … 15 or another status.
    bool SendMIDIPMSG(int channel, int status, int data1, int data2);

    void SetNotificationHandle(int eventId);
    void AddNotificationType(int type);
    void RemoveNotificationType(int type);
    // The oldest notification not yet fetched; false when there is none.
    bool GetNotificationPMsg(NotificationMsg* message);
    // Stops the song and forgets the handle; the performance plays nothing more.
    void CloseDown();

    std::int64_t firstFrame() const override;
    // True while a song is in the engine and has not ended.
    bool isPlaying() const;
    // The MIDI player of the song playing, or null.
    MidiPlayer* midiPlayer() const { return m_midi.get(); }
    // Times the streamed song's ring ran dry.
    std::uint64_t underruns() const;

    // The gain of a master volume.
    static float volumeGain(int hundredthsDb);

  private:
    class Source;
    struct Channel;
    void removeSource(bool fade);

    AudioEngine& m_engine;
    EngineClient m_client;
    SoundFontBank& m_soundFont;
    std::shared_ptr<Channel> m_channel;      // shared with the audio thread's sources
    std::deque<NotificationMsg> m_messages;  // UI side, in order
    std::shared_ptr<Source> m_source;
    std::shared_ptr<MidiPlayer> m_midi;
    std::shared_ptr<SoundStream> m_stream;
    AudioEngine::SourceId m_sourceId = 0;
    // Songs stopped and fading out, taken out of the mix once silent.
    std::vector<std::pair<AudioEngine::SourceId, std::shared_ptr<Source>>> m_fading;
    int m_offlineFeed = 0;
    int m_volume = 0;
    double m_tempo = 1.0;
    int m_transpose = 0;
    double m_soundRate = 1.0;
    int m_soundKey = 0;
    bool m_closed = false;
};

}  // namespace tunelarke
