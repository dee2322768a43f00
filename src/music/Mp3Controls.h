// The MP3 song's speed and volume controls on the main window.
#pragma once

#include <QObject>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace tunelarke
{

class DynaSlider;
class NumberDisplay;
class modDirectShow;

// The speed slider with its step display and reset button (the speed of WAV songs too), the volume
// slider with its displays, the two hidden scroll bars through which they reach the MP3 player, and
// the two hidden buttons through which the transport runs and stops the song. A scroll bar applies
// its value only when it changes. The volume slider does nothing while the music switch is off. UI
// thread only.
class Mp3Controls final : public QObject
{
    Q_OBJECT
  public:
    struct Controls {
        DynaSlider* Dynmp3;       // speed, level 0..100
        QLineEdit* Text6;         // the speed as a step count, -5..5
        QPushButton* Command24;   // "0": back to the file's own speed
        QScrollBar* ScrlSpeed;    // hidden: speed in percent, 50..220
        DynaSlider* DynaSlider2;  // volume, level 0..100
        QLineEdit* Text8;         // the volume level
        NumberDisplay* LED16;     // the volume level
        QScrollBar* ScrlVolume;   // hidden: volume in the player's unit, -100..0
        QPushButton* Command19;   // hidden: plays the song
        QPushButton* Command20;   // hidden: stops the song
        QCheckBox* Check1;        // the music switch
    };

    // Sets the controls to their start: speed in the middle (1.0, step "0"), full volume, "000".
    Mp3Controls(modDirectShow& player, Controls controls, QObject* parent = nullptr);

    // Loads an MP3 song and gives it what the sliders show: their speed, and their volume when
    // the music is on (silence when it is off). False, with the player's reason, when it cannot
    // be loaded.
    bool loadSong(const QString& path);

    // The speed the slider shows: 0.5 … 2.2, 1.0 being the song's own.
    double speed() const;
    // Moves the speed controls to show `rate` (the speed a take was sung at), which takes effect.
    void showSpeed(double rate);

    // The handlers.
    void Dynmp3_Change();
    void Command24_Click();
    void DynaSlider2_Change();

  signals:
    // The speed has moved, for the recordings played on another player than the MP3 one.
    void speedChanged(double rate);

  private:
    void showStep(int level);

    modDirectShow& m_player;
    Controls m_c;
};

}  // namespace tunelarke
