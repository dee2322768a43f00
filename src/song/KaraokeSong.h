// A karaoke song: music and words, on the karaoke player.
#pragma once

#include "Song.h"
#include "SongParts.h"

namespace tunelarke
{

// A KAR file on the karaoke player, its words lit on the lyric display. Its starts follow the song
// until it stops; a take recorded over it starts before the music, so that the voice is caught
// from the first note.
class KaraokeSong final : public Song
{
  public:
    KaraokeSong(QString path, SongParts parts) : Song(std::move(path)), m_p(parts) {}

    bool offersWords() const override { return true; }
    int keyRange() const override;
    bool open() override;
    ClockedMusic* music() override;
    void recordOver(const TakeCues& cues) override;
    void endTake() override;
    void playWithTake(const TakeCues& cues) override;
    void stopPlayback() override;
    void stop() override;
    void applyMusicSwitch(bool on) override;

  protected:
    void applyKey() override;

  private:
    SongParts m_p;
};

}  // namespace tunelarke
