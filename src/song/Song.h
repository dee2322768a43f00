// A loaded song, whatever its kind: what the transport and the side commands ask of it.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace tunelarke
{

class ClockedMusic;

// The moments of a take that a song's start hands back to the transport, in the order the song
// needs them: the frame its music starts at, the voice (the recorder on a recording, the take on
// a playback) and the transport's last steps before the song goes on playing.
struct TakeCues {
    // The engine frame the music is to start at, read when the song starts its music.
    std::function<std::int64_t()> startFrame;
    // Starts the voice: called once, where the song's order of starting puts it.
    std::function<void()> voice;
    // The transport's last steps of the command. A song whose start plays on in a loop of its own
    // calls it before that loop; for the others the transport calls it when the start returns.
    // Calling it twice does it once.
    std::function<void()> ready;
};

// One loaded song: a karaoke, MIDI, RIFF MIDI, WAV or MP3 file, or no song the program knows how
// to play. Each kind plays on its own player; the song knows which steps of the transport's
// commands its player needs, and in which order. UI thread only.
class Song
{
  public:
    explicit Song(QString path) : m_path(std::move(path)) {}
    virtual ~Song() = default;
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    const QString& path() const { return m_path; }

    // What it offers: words lit as they are sung (the lyric display), and the MIDI channel strip
    // with its transposition and tempo.
    virtual bool offersWords() const { return false; }
    virtual bool offersChannelStrip() const { return false; }
    // Whether the voice delay can still be moved once a playback of the take has stopped.
    virtual bool keepsDelayAfterStop() const { return true; }

    // The key of its music in semitones from its own, -keyRange() … keyRange(): 12 for MIDI and
    // karaoke songs, 6 for recordings, 0 for a song with no music. A song starts in its own key;
    // a key set holds for every take and playback after it, and is heard at once while the music
    // plays. One outside the range is refused.
    virtual int keyRange() const { return 0; }
    virtual int key() const { return m_key; }
    virtual bool setKey(int semitones)
    {
        if (!takesKey(semitones))
            return false;
        m_key = semitones;
        applyKey();
        return true;
    }
    // Whether the speed slider sets its speed, with the pitch kept (recordings); the speed for
    // its next start, and while it plays from now on. One outside 0.5 … 2.2 is refused.
    virtual bool offersSpeed() const { return false; }
    virtual double speed() const { return 1.0; }
    virtual bool setSpeed(double rate)
    {
        (void)rate;
        return false;
    }

    // Opens the song on its player for the commands that follow: false when it cannot be played
    // (the player or a box has told the singer why).
    virtual bool open() = 0;
    // The player that plays it on the engine clock; null when there is none.
    virtual ClockedMusic* music() { return nullptr; }

    // A take begins over the song: its music is turned down when the music switch is off, then
    // it starts (for a karaoke song the start returns when the song has stopped).
    virtual void quietUnderTake() {}
    virtual void recordOver(const TakeCues& cues) = 0;
    // The take has ended: the music stops.
    virtual void endTake() {}
    // The take is heard back with its music, which starts at the cue's frame (for a karaoke song
    // the start returns when the song has stopped); and stops with it.
    virtual void playWithTake(const TakeCues& cues) = 0;
    virtual void stopPlayback() {}
    // Stops whatever of it plays, before another song replaces it.
    virtual void stop() {}
    // A tick of the transport's play timer while the take is heard back.
    virtual void tick() {}
    // The music switch has changed: the music is heard at its level, or turned down.
    virtual void applyMusicSwitch(bool on) { (void)on; }

  protected:
    bool takesKey(int semitones) const
    {
        return semitones >= -keyRange() && semitones <= keyRange();
    }
    // Gives the key to the song's player, when it has one: on a change, and once it is open.
    virtual void applyKey() {}

  private:
    QString m_path;
    int m_key = 0;
};

}  // namespace tunelarke
