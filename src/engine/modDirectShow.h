// The MP3 player: one song file streamed through the engine, with its rate, volume and balance.
#pragma once

#include "engine/AudioEngine.h"
#include "engine/ClockedMusic.h"
#include "engine/EngineClient.h"
#include "engine/SoundStream.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace tunelarke
{

// Plays one loaded song file (MP3, or anything else libsndfile reads) on the engine: run, stop
// with a rewind to the start, a rate that changes the speed and keeps the pitch, a volume in
// hundredths of a decibel and a balance. Every operation answers true or false and shows nothing;
// a failed load leaves no song, as before the first, and keeps its reason for the caller. UI
// thread only.
class modDirectShow final : public ClockedMusic
{
  public:
    explicit modDirectShow(AudioEngine& engine);
    ~modDirectShow() override;
    modDirectShow(const modDirectShow&) = delete;
    modDirectShow& operator=(const modDirectShow&) = delete;

    // Replaces the song there was by the file at `path`, stopped at its start with full volume,
    // centred balance, rate 1.0 and its own key, its first sound read so that it plays at once.
    bool LoadMP3(const QString& path);
    // Adds the song to the engine, its first frame at `startFrame` (0: the frame named by
    // startNextAt; past: now); while it runs, nothing changes. False without a song.
    bool PlayMP3(std::int64_t startFrame = 0);
    // Fades the song out, takes it out of the engine and rewinds it to its start. False without
    // a song.
    bool StopMP3();
    // The rate, 0.5 … 2.2 (1.0 is the file's own speed); another, or one that is not a number,
    // is refused. True without a song, which changes nothing.
    bool SetPlayBackSpeed(float rate);
    // The key in semitones from the song's own, SoundStream::kMinKey … kMaxKey (-6 … +6), at any
    // rate; another is refused. Heard within about 100 ms while the song plays. True without a
    // song, which changes nothing.
    bool SetKey(int semitones);
    // The volume in the program's unit, -250 … 0, times 40 hundredths of a decibel; another is
    // refused. True without a song, which changes nothing.
    bool SetPlayBackVolume(std::int32_t level);
    // Stops and releases the song. True.
    bool TerminateEngine();

    bool hasSong() const { return m_stream != nullptr; }
    // Why the last LoadMP3 failed: the path and the decoder's words.
    QString loadError() const { return m_loadError; }
    // The song's settings: rate, volume in hundredths of a decibel, balance in hundredths of a
    // decibel taken off the right (negative) or the left (positive).
    double rate() const { return m_rate; }
    int key() const { return m_key; }
    int volume() const { return m_volume; }
    int balance() const { return m_balance; }
    // Seconds of the file heard now; 0 when stopped.
    double position() const;
    // The song's source in the engine while it runs, else 0.
    AudioEngine::SourceId sourceId() const { return m_sourceId; }
    std::uint64_t underruns() const;
    std::int64_t firstFrame() const override;

    // The engine's gain and balance for a volume and a balance in hundredths of a decibel.
    static float volumeGain(int hundredthsDb);
    static float engineBalance(int hundredthsDb);

  private:
    // After a new rate or key: a song not playing is read again from its start in them; false
    // when it can no longer be read.
    bool startsAsSet();
    // Fades the source out; it leaves the mix once silent.
    void fadeOutSource();
    // Takes sources that have faded out of the mix; with `all`, those still fading too.
    void dropFaded(bool all);

    AudioEngine& m_engine;
    EngineClient m_client;
    std::shared_ptr<SoundStream> m_stream;
    std::shared_ptr<SoundStream::Voice> m_voice;  // in the engine while the song runs
    AudioEngine::SourceId m_sourceId = 0;
    std::vector<AudioEngine::SourceId> m_fading;
    int m_offlineFeed = 0;
    AudioEngine::EventId m_finished = 0;  // a song of ours finished
    double m_rate = 1.0;
    int m_key = 0;
    int m_volume = 0;
    int m_balance = 0;
    QString m_loadError;
};

}  // namespace tunelarke
