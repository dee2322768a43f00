// The master level and the recorded voice level on the main window.
#pragma once

#include <QObject>

#include <functional>

class QSlider;

namespace tunelarke
{

class AudioEngine;
class DynaSlider;
class NumberDisplay;
class SoundBuffer;
class clsVolume;

// The master level slider, which sets the speakers' volume through the mixer (by way of a hidden
// slider, ten mixer steps a level), with its percent display; and the recorded voice level slider,
// which sets the take's volume, with its percent display. The master level starts where the
// speakers stand and follows changes made elsewhere (volume keys, another program, a new default
// output), unless the singer holds its thumb. UI thread only.
class LevelControls final : public QObject
{
    Q_OBJECT
  public:
    struct Controls {
        DynaSlider* sldwav;    // "Master level", level 0..6555
        QSlider* Slider1;      // hidden: -6555..-1, carries the master level to the mixer
        NumberDisplay* LED15;  // master level in percent
        DynaSlider* sldvol;    // "Recorded voice level", level 0..10000
        NumberDisplay* LED13;  // voice level in percent
    };

    // `takeBuffer` gives the take's buffer, or null when there is none.
    LevelControls(clsVolume& mixer, AudioEngine& engine, std::function<SoundBuffer*()> takeBuffer,
                  Controls controls, QObject* parent = nullptr);

    // The handlers.
    void sldwav_Change();
    void Slider1_Scroll();
    void sldvol_Change();

  private:
    // Moves the master level to the speakers' volume when it was changed elsewhere.
    void followSpeakers();
    void showMaster(int level);

    clsVolume& m_mixer;
    std::function<SoundBuffer*()> m_takeBuffer;
    Controls m_c;
};

}  // namespace tunelarke
