// An MP3 song on the MP3 player, with its speed and volume controls.
#pragma once

#include "Song.h"
#include "SongParts.h"

namespace tunelarke
{

// An MP3 file streamed by the MP3 player; a load that fails says why in a box.
class Mp3Song final : public Song
{
  public:
    Mp3Song(QString path, SongParts parts) : Song(std::move(path)), m_p(parts) {}

    bool open() override;
    int keyRange() const override;
    bool offersSpeed() const override { return true; }
    double speed() const override;
    bool setSpeed(double rate) override;
    ClockedMusic* music() override;
    void quietUnderTake() override;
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
