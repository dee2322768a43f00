// The master level and the recorded voice level on the main window.
#include "LevelControls.h"

#include "clsVolume.h"
#include "engine/AudioEngine.h"
#include "engine/SoundBuffer.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"

#include <QSlider>

#include <cmath>
#include <cstdlib>

namespace tunelarke
{

namespace
{

constexpr int kMasterTop = 6555;
constexpr int kMasterStart = 6554;  // without a mixer
constexpr double kMasterPercent = 65.56;
constexpr int kVoiceTop = 10000;

int masterLevelOf(std::int32_t volume)
{
    return int(std::lround(volume / 10.0));
}

}  // namespace

LevelControls::LevelControls(clsVolume& mixer, AudioEngine& engine,
                             std::function<SoundBuffer*()> takeBuffer, Controls controls,
                             QObject* parent)
    : QObject(parent), m_mixer(mixer), m_takeBuffer(std::move(takeBuffer)), m_c(controls)
{
    m_c.sldwav->setMinvalue(0);
    m_c.sldwav->setMaxvalue(kMasterTop);
    m_c.sldwav->setToolTipText(QStringLiteral("Master level"));
    m_c.Slider1->setRange(-kMasterTop, -1);
    m_c.Slider1->setValue(-1);
    // The master level starts where the speakers stand: a start at the top would set them to full
    // at the first nudge.
    showMaster(m_mixer.mixerFound() ? masterLevelOf(m_mixer.WaveVolume()) : kMasterStart);
    m_c.sldvol->setMinvalue(0);
    m_c.sldvol->setMaxvalue(kVoiceTop);
    m_c.sldvol->setToolTipText(QStringLiteral("Recorded voice level"));
    m_c.sldvol->setLevel(kVoiceTop);
    m_c.LED13->setValue(kVoiceTop / 100.0);

    connect(m_c.sldwav, &DynaSlider::Change, this, [this] { sldwav_Change(); });
    connect(m_c.sldvol, &DynaSlider::Change, this, [this] { sldvol_Change(); });
    connect(&engine, &AudioEngine::devicesChanged, this, [this] { followSpeakers(); });
}

void LevelControls::showMaster(int level)
{
    m_c.sldwav->setLevel(level);
    m_c.LED15->setValue(level / kMasterPercent);
}

void LevelControls::sldwav_Change()
{
    const int level = m_c.sldwav->level();
    m_c.LED15->setValue(level / kMasterPercent);
    m_c.Slider1->setValue(-1 - level);
    Slider1_Scroll();
}

void LevelControls::Slider1_Scroll()
{
    // Ten mixer steps a level: 0 to 65550, which the mixer holds at its maximum.
    m_mixer.setWaveVolume((m_c.Slider1->maximum() - m_c.Slider1->value()) * 10);
}

void LevelControls::sldvol_Change()
{
    const int level = m_c.sldvol->level();
    m_c.LED13->setValue(level / 100.0);
    if (SoundBuffer* buffer = m_takeBuffer())
        buffer->SetVolume(level - kVoiceTop);
}

void LevelControls::followSpeakers()
{
    if (!m_mixer.mixerFound() || m_c.sldwav->isDragging())
        return;
    // The program's own writes come back within a step: they never move the slider back.
    const int level = masterLevelOf(m_mixer.WaveVolume());
    if (std::abs(level - m_c.sldwav->level()) > 1)
        showMaster(level);
}

}  // namespace tunelarke
