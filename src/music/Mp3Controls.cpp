// The MP3 song's speed and volume controls on the main window.
#include "Mp3Controls.h"

#include "engine/modDirectShow.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tunelarke
{

namespace
{

constexpr int kSilent = -100;  // the volume of a song whose music is switched off

}  // namespace

Mp3Controls::Mp3Controls(modDirectShow& player, Controls controls, QObject* parent)
    : QObject(parent), m_player(player), m_c(controls)
{
    m_c.Dynmp3->setMinvalue(0);
    m_c.Dynmp3->setMaxvalue(100);
    m_c.Dynmp3->setLevel(50);
    m_c.ScrlSpeed->setRange(50, 220);
    m_c.ScrlSpeed->setPageStep(50);
    // The speed slider stands in the middle, which is the file's own speed: the scroll bar says
    // so too, or the first move of the slider to its bottom would change nothing.
    m_c.ScrlSpeed->setValue(100);
    m_c.DynaSlider2->setMinvalue(0);
    m_c.DynaSlider2->setMaxvalue(100);
    m_c.DynaSlider2->setLevel(100);
    m_c.ScrlVolume->setRange(-100, 0);
    m_c.ScrlVolume->setValue(0);
    m_c.Text6->setReadOnly(true);
    m_c.Text8->setReadOnly(true);
    m_c.Text6->setText(QStringLiteral("0"));
    m_c.Text8->setText(QStringLiteral("000"));

    connect(m_c.ScrlSpeed, &QScrollBar::valueChanged, this, [this] {
        m_player.SetPlayBackSpeed(float(speed()));
        emit speedChanged(speed());
    });
    connect(m_c.ScrlVolume, &QScrollBar::valueChanged, this,
            [this](int value) { m_player.SetPlayBackVolume(value); });
    connect(m_c.Dynmp3, &DynaSlider::Change, this, [this] { Dynmp3_Change(); });
    connect(m_c.Command24, &QPushButton::clicked, this, [this] { Command24_Click(); });
    connect(m_c.DynaSlider2, &DynaSlider::Change, this, [this] { DynaSlider2_Change(); });
    connect(m_c.Command19, &QPushButton::clicked, this, [this] { m_player.PlayMP3(); });
    connect(m_c.Command20, &QPushButton::clicked, this, [this] { m_player.StopMP3(); });
}

bool Mp3Controls::loadSong(const QString& path)
{
    if (!m_player.LoadMP3(path))
        return false;
    // A new song starts at its own speed and full volume; the sliders may say otherwise.
    m_player.SetPlayBackSpeed(float(speed()));
    m_player.SetPlayBackVolume(m_c.Check1->isChecked() ? m_c.ScrlVolume->value() : kSilent);
    return true;
}

double Mp3Controls::speed() const
{
    return m_c.ScrlSpeed->value() / 100.0;
}

void Mp3Controls::showSpeed(double rate)
{
    m_c.ScrlSpeed->setValue(int(std::lround(rate * 100.0)));
    const int level = std::clamp(m_c.ScrlSpeed->value() - 50, 0, 100);
    m_c.Dynmp3->setLevel(level);
    showStep(level);
}

void Mp3Controls::showStep(int level)
{
    // Steps of a tenth from -5 to 5, as the decimal they are (no binary tail).
    m_c.Text6->setText(QString::number(level / 10.0 - 5.0, 'g', 15));
}

void Mp3Controls::Dynmp3_Change()
{
    const int level = m_c.Dynmp3->level();
    m_c.ScrlSpeed->setValue(level + 50);
    showStep(level);
}

void Mp3Controls::Command24_Click()
{
    m_c.ScrlSpeed->setValue(50);
    m_c.Dynmp3->setLevel(50);
    Dynmp3_Change();
}

void Mp3Controls::DynaSlider2_Change()
{
    if (!m_c.Check1->isChecked())
        return;
    const int level = m_c.DynaSlider2->level();
    m_c.ScrlVolume->setValue(level - 100);
    m_c.Text8->setText(QString::number(level));
    m_c.LED16->setValue(level);
}

}  // namespace tunelarke
