// The "Key" control near the transport: the key of whatever song is loaded.
#include "KeyControl.h"

#include "widgets/ShapedButton.h"

#include <QLineEdit>
#include <QPushButton>

namespace tunelarke
{

// The song is reached only through the three callbacks, so refresh() reads the key afresh and no
// copy is kept here. They must work already during construction, which ends with a refresh.
KeyControl::KeyControl(Controls controls, Song song, QObject* parent)
    : QObject(parent), m_c(controls), m_song(std::move(song))
{
    m_c.KeyText->setReadOnly(true);
    m_c.KeyText->setAlignment(Qt::AlignCenter);
    connect(m_c.KeyDown, &QPushButton::clicked, this, [this] { KeyDown_Click(); });
    connect(m_c.KeyUp, &QPushButton::clicked, this, [this] { KeyUp_Click(); });
    connect(m_c.KeyZero, &QPushButton::clicked, this, [this] { KeyZero_Click(); });
    refresh();
}

QString KeyControl::keyText(int semitones)
{
    if (semitones > 0)
        return QStringLiteral("+%1").arg(semitones);
    // The number is negated because the sign is written by hand: -3 becomes U+2212 followed by 3,
    // with no hyphen between.
    if (semitones < 0)
        return QStringLiteral("\u2212%1").arg(-semitones);
    return QStringLiteral("0");
}

void KeyControl::refresh()
{
    const int range = m_song.range();
    const int key = m_song.key();
    m_c.KeyText->setText(keyText(key));
    m_c.KeyText->setToolTip(
        range > 0 ? QStringLiteral("The song's key in semitones from its own (%1 to %2)")
                        .arg(keyText(-range), keyText(range))
                  : QStringLiteral("Load a song to change its key"));
    // With range 0 and key 0, all three buttons go off without a special case.
    setCommandEnabled(m_c.KeyDown, !m_held && key > -range);
    setCommandEnabled(m_c.KeyUp, !m_held && key < range);
    setCommandEnabled(m_c.KeyZero, !m_held && key != 0);
}

void KeyControl::setHeld(bool held)
{
    m_held = held;
    refresh();
}

void KeyControl::moveTo(int semitones)
{
    if (!m_held)
        m_song.setKey(semitones);
    // Runs even when the move was held or refused, so the display shows the song's actual key.
    refresh();
}

}  // namespace tunelarke
