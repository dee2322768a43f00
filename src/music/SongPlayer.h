// The song player for recordings and MIDI songs: the program's one music performance.
#pragma once

#include "ChannelStrip.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;

namespace tunelarke
{

class AudioEngine;
class Dialogs;
class EventHost;
class Performance;
class SoundFontBank;
struct Segment;

// Holds the performance that WAV, RMI and MIDI songs play on, with the song loaded for it, and
// the music event through which the performance's notifications reach the main window. It is made
// anew for every song loaded (the previous one closed first), and tells the singer when a chosen
// song cannot be played. UI thread only.
class SongPlayer final : public QObject, public StripPerformance
{
    Q_OBJECT
  public:
    struct Controls {
        QLineEdit* status;
        QPushButton* Command17;  // "playmid"
        QPushButton* Command18;  // "stopmid"
    };

    // `songName` gives the song chosen in the open dialog (empty when none); `segmentEnded` runs
    // when a song has played to its end.
    SongPlayer(AudioEngine& engine, SoundFontBank& soundFont, EventHost& events, Dialogs& dialogs,
               std::function<QString()> songName, std::function<void()> segmentEnded,
               Controls controls, QObject* parent = nullptr);
    ~SongPlayer() override;

    // Closes the player there was, makes a new performance with its music event and loads the
    // chosen song. False when no song is chosen or it cannot be played (the singer is told why).
    bool CreateMusicPlayer();
    // Stops the song and releases the performance and its event.
    bool CloseMusicPlayer();
    // Plays the loaded song once from its start.
    void PlayMusicSegment();
    // Stops the song; nothing happens when none plays.
    void StopMusicSegment();
    // The music event's work: fetches every notification waiting; a song's end runs
    // `segmentEnded`.
    void musicNotification();

    // The performance, or null after CloseMusicPlayer.
    Performance* performance() const { return m_performance.get(); }
    std::shared_ptr<const Segment> segment() const { return m_segment; }
    // A segment the transport loaded again through the performance.
    void setSegment(std::shared_ptr<const Segment> segment) { m_segment = std::move(segment); }
    int musicEventId() const { return m_eventId; }

    // What the channel strip sends to the performance.
    bool available() const override { return m_performance != nullptr; }
    void SendMIDIPMSG(int channel, int status, int data1, int data2) override;
    void SendTransposePMSG(int semitones) override;
    void SetMasterTempo(double factor) override;
    void SetMasterVolume(int hundredthsDb) override;
    void PlaySegmentEx() override;
    void StopEx() override;

  private:
    AudioEngine& m_engine;
    SoundFontBank& m_soundFont;
    EventHost& m_events;
    Dialogs& m_dialogs;
    std::function<QString()> m_songName;
    std::function<void()> m_segmentEnded;
    Controls m_controls;
    std::unique_ptr<Performance> m_performance;
    std::shared_ptr<const Segment> m_segment;
    int m_eventId = 0;
};

}  // namespace tunelarke
