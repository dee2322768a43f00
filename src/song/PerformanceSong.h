// The songs the performance plays: MIDI songs with the channel strip, RIFF MIDI and WAV songs.
#pragma once

#include "Song.h"
#include "SongParts.h"

namespace tunelarke
{

// What the songs on the performance share: the load of the song as the performance's segment, its
// player on the engine clock, the music turned down under a take, the stop and the music switch.
class PerformanceSong : public Song
{
  public:
    bool open() override;
    ClockedMusic* music() override;
    void quietUnderTake() override;
    void stop() override;
    void applyMusicSwitch(bool on) override;

  protected:
    PerformanceSong(QString path, SongParts parts) : Song(std::move(path)), m_p(parts) {}
    // Called once the performance's player is there, before the song is loaded on it.
    virtual void beforeLoad() {}

    SongParts m_p;
};

// A MIDI song: the channel strip shows its channels, with the transposition and the tempo.
class StripSong final : public PerformanceSong
{
  public:
    StripSong(QString path, SongParts parts) : PerformanceSong(std::move(path), parts) {}

    bool offersChannelStrip() const override { return true; }
    // The key is the strip's transposition ("Midi Pitch").
    int keyRange() const override;
    int key() const override;
    bool setKey(int semitones) override;
    void recordOver(const TakeCues& cues) override;
    void endTake() override;
    void playWithTake(const TakeCues& cues) override;
    void stopPlayback() override;
    void tick() override;

  protected:
    void beforeLoad() override;

  private:
    // Starts the song on the performance at the cue's frame and shows its channels.
    void startSong(const TakeCues& cues);
};

// A WAV or RIFF MIDI song, played whole as the performance's segment. A RIFF MIDI song changes
// key as MIDI songs do; a WAV song changes key and speed through the stretcher, its speed the
// speed slider's. After a playback of a WAV song stops, the voice delay waits for the next
// playback.
class SegmentSong final : public PerformanceSong
{
  public:
    enum class Kind { RiffMidi, Wav };
    SegmentSong(QString path, SongParts parts, Kind kind)
        : PerformanceSong(std::move(path), parts), m_kind(kind)
    {
    }

    bool keepsDelayAfterStop() const override { return m_kind == Kind::RiffMidi; }
    int keyRange() const override;
    bool offersSpeed() const override { return m_kind == Kind::Wav; }
    double speed() const override;
    bool setSpeed(double rate) override;
    void recordOver(const TakeCues& cues) override;
    void endTake() override;
    void playWithTake(const TakeCues& cues) override;
    void stopPlayback() override;

  protected:
    void beforeLoad() override;
    void applyKey() override;

  private:
    void startSegment(const TakeCues& cues);
    const Kind m_kind;
};

}  // namespace tunelarke
