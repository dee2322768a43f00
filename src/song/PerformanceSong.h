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

// A WAV or RIFF MIDI song, played whole as the performance's segment.
class SegmentSong : public PerformanceSong
{
  public:
    void recordOver(const TakeCues& cues) override;
    void endTake() override;
    void playWithTake(const TakeCues& cues) override;
    void stopPlayback() override;

  protected:
    using PerformanceSong::PerformanceSong;

  private:
    void startSegment(const TakeCues& cues);
};

// A RIFF MIDI song: it changes key as MIDI songs do.
class RiffMidiSong final : public SegmentSong
{
  public:
    RiffMidiSong(QString path, SongParts parts) : SegmentSong(std::move(path), parts) {}
    int keyRange() const override;

  protected:
    void applyKey() override;
};

// A WAV song: it changes key and speed through the stretcher, its speed the speed slider's. After
// a playback of it stops, the voice delay waits for the next playback.
class WavSong final : public SegmentSong
{
  public:
    WavSong(QString path, SongParts parts) : SegmentSong(std::move(path), parts) {}
    bool keepsDelayAfterStop() const override { return false; }
    int keyRange() const override;
    bool offersSpeed() const override { return true; }
    double speed() const override;
    bool setSpeed(double rate) override;

  protected:
    void beforeLoad() override;
    void applyKey() override;
};

}  // namespace tunelarke
