// The sound server's volumes and mutes as the program's mixer lines.
#include "clsVolume.h"

#include "engine/AudioEngine.h"
#include "engine/InputChoice.h"
#include "platform/Dialogs.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace tunelarke
{

namespace
{

bool hasOutput(const std::vector<AudioDeviceInfo>& devices)
{
    return std::any_of(devices.begin(), devices.end(),
                       [](const AudioDeviceInfo& d) { return d.isSink; });
}

}  // namespace

clsVolume::clsVolume(AudioEngine& engine, const InputChoice& recordingInput, Dialogs& dialogs)
    : m_engine(engine), m_input(recordingInput)
{
    if (!engine.isReal())
        return;  // no sound server: no mixer, which the caption already says
    QElapsedTimer clock;
    clock.start();
    // The list is asked for anew about every 10 ms, so the wait ends soon after an output appears;
    // the calling thread is blocked meanwhile.
    while (!hasOutput(engine.devices()) && clock.elapsed() < 1000)
        QThread::msleep(10);
    // The loop also ends on time-out, so the list decides once more here.
    if (!hasOutput(engine.devices())) {
        dialogs.MsgBox(QStringLiteral("No mixer found!"), QString::fromLatin1(kProgramTitle),
                       MsgButtons::OK, MsgIcon::None);
        return;
    }
    m_found = true;
}

double clsVolume::amplitude(std::int32_t value)
{
    // The division is done in double: 32768 gives about 0.5, and its cube is about 0.125.
    return std::pow(double(value) / kMaximum, 3.0);
}

std::int32_t clsVolume::value(double amplitude)
{
    // A negative amplitude counts as 0, and the cap comes before the cast, so an amplitude above 1
    // gives 65535. For 0.125 the cube root is 0.5, and 32767.5 rounds to 32768.
    return std::int32_t(
        std::min<double>(kMaximum, std::round(std::cbrt(std::max(0.0, amplitude)) * kMaximum)));
}

bool clsVolume::found(Line line) const
{
    // Volume and mute calls ask here first, so past this check a line other than WaveOut is
    // Speakers or Microphone.
    return m_found && (line == Line::Speakers || line == Line::Microphone || line == Line::WaveOut);
}

bool clsVolume::device(Line line, AudioDeviceInfo* out) const
{
    if (m_engine.health() != ServerHealth::Fine)
        return false;  // what the server said last no longer holds
    const bool sink = line == Line::Speakers;
    const QString chosen = sink ? QString() : m_input.sourceName();
    // An empty name picks the default device, which is how the speakers are found; a chosen input
    // that is not listed gives false and does not fall back to the default.
    for (const AudioDeviceInfo& d : m_engine.devices())
        if (d.isSink == sink && (chosen.isEmpty() ? d.isDefault : d.name == chosen)) {
            *out = d;
            return true;
        }
    return false;
}

std::int32_t clsVolume::volume(Line line) const
{
    if (!found(line))
        return 0;
    // The stream is not looked up through device(), so the health check made there is repeated
    // here.
    if (line == Line::WaveOut)
        return m_engine.health() == ServerHealth::Fine ? value(m_engine.backend().streamVolume())
                                                       : 0;
    AudioDeviceInfo d;
    return device(line, &d) ? value(d.volume) : 0;
}

void clsVolume::setVolume(Line line, std::int32_t v)
{
    if (!found(line))
        return;
    // Clamping first keeps the amplitude within 0 to 1: -5 writes 0.0 and 70000 writes 1.0.
    const double a = amplitude(std::clamp<std::int32_t>(v, 0, kMaximum));
    if (line == Line::WaveOut) {
        m_engine.backend().setStreamVolume(a);
        return;
    }
    AudioDeviceInfo d;
    if (device(line, &d))
        m_engine.backend().setDeviceVolume(d.isSink, d.name, a);
}

std::int32_t clsVolume::mute(Line line) const
{
    if (!found(line))
        return 0;
    if (line == Line::WaveOut)
        return m_engine.health() == ServerHealth::Fine && m_engine.backend().streamMuted() ? 1 : 0;
    AudioDeviceInfo d;
    return device(line, &d) && d.muted ? 1 : 0;
}

void clsVolume::setMute(Line line, std::int32_t v)
{
    if (!found(line))
        return;
    if (line == Line::WaveOut) {
        m_engine.backend().setStreamMute(v != 0);
        return;
    }
    AudioDeviceInfo d;
    if (device(line, &d))
        m_engine.backend().setDeviceMute(d.isSink, d.name, v != 0);
}

}  // namespace tunelarke
