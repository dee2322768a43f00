// The "Key" control near the transport: the key of whatever song is loaded.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

namespace tunelarke
{

// Shows the loaded song's key in semitones from its own ("0", "+2", "−3") with a step down, a
// step up and a button back to the song's own key. What a step does is the song's: a MIDI or
// karaoke song is transposed, a recording is shifted in pitch at its speed. The steps stop at the
// ends of the song's range, and a song that cannot change key says so on the display's tooltip
// with its buttons off. UI thread only.
class KeyControl final : public QObject
{
    Q_OBJECT
  public:
    struct Controls {
        QLineEdit* KeyText;    // the key, read only
        QPushButton* KeyDown;  // a semitone down
        QPushButton* KeyUp;    // a semitone up
        QPushButton* KeyZero;  // "0": the song's own key
    };
    // The loaded song's range (0: it cannot change key), its key, and setting it (false when
    // refused).
    struct Song {
        std::function<int()> range;
        std::function<int()> key;
        std::function<bool(int)> setKey;
    };

    KeyControl(Controls controls, Song song, QObject* parent = nullptr);

    // Shows the loaded song's key and what can be done with it: after a song is loaded, after
    // the key moved elsewhere (the MIDI transposition), and when the transport gives the
    // buttons back.
    void refresh();
    // Whether the singer may change the key now: not while a take records or plays back, which
    // keep the key they began in.
    void setHeld(bool held);

    // The handlers.
    void KeyDown_Click() { moveTo(m_song.key() - 1); }
    void KeyUp_Click() { moveTo(m_song.key() + 1); }
    void KeyZero_Click() { moveTo(0); }

    // "0", "+2", "−3" (with the minus sign).
    static QString keyText(int semitones);

  private:
    // Sets the key unless it is held (the song refuses one outside its range), and shows it.
    void moveTo(int semitones);

    Controls m_c;
    Song m_song;
    bool m_held = false;
};

}  // namespace tunelarke
