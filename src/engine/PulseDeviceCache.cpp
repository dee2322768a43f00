// The sound server's devices and the program's own stream, as the control connection last heard.
#include "PulseDeviceCache.h"

#include <mutex>

namespace tunelarke
{

// Collects the server's answers on the control loop's thread and hands out copies of them. Outputs
// and inputs pile up entry by entry in m_newSinks and m_newSources, which need no lock because
// only that thread touches them, until listed() swaps the finished list in under m_lock. The
// answers about the server and the stream are single entries, written directly under that lock.
// m_changed is called once the lock is let go, so that its receiver can use the getters, which
// take it too.
void PulseDeviceCache::onServerInfo(pa_context*, const pa_server_info* info, void* selfPtr)
{
    auto* self = static_cast<PulseDeviceCache*>(selfPtr);
    if (!info)
        return;
    {
        std::lock_guard lock(self->m_lock);
        self->m_defaultSink = info->default_sink_name ? info->default_sink_name : "";
        self->m_defaultSource = info->default_source_name ? info->default_source_name : "";
    }
    self->m_changed();
}

namespace
{

// The fields that outputs and inputs share.
template <typename Info>
void describe(const Info* info, std::string& name, std::string& description, std::string& port)
{
    // A std::string must not be built from a null pointer, so missing texts become empty. The name
    // is set first because it stands in for a missing description.
    name = info->name ? info->name : "";
    description = info->description ? info->description : name;
    port = info->active_port && info->active_port->name ? info->active_port->name : "";
}

}  // namespace

void PulseDeviceCache::listed(std::vector<Device>& list, std::vector<Device>& fresh)
{
    // The list is complete: it replaces the last one at once, so a reader never sees half of it.
    {
        std::lock_guard lock(m_lock);
        list.swap(fresh);
    }
    // After the swap this holds the previous list. Left in place, its devices would be mixed into
    // the next answer.
    fresh.clear();
    m_changed();
}

void PulseDeviceCache::onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* selfPtr)
{
    auto* self = static_cast<PulseDeviceCache*>(selfPtr);
    if (eol) {
        self->listed(self->m_sinks, self->m_newSinks);
        return;
    }
    Device d;
    describe(info, d.name, d.description, d.activePort);
    // outputDevice() matches this number against m_streamSink. Inputs are looked up by name only
    // and keep PA_INVALID_INDEX.
    d.index = info->index;
    d.volume = info->volume;
    d.muted = info->mute != 0;
    self->m_newSinks.push_back(std::move(d));
}

void PulseDeviceCache::onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* selfPtr)
{
    auto* self = static_cast<PulseDeviceCache*>(selfPtr);
    if (eol) {
        self->listed(self->m_sources, self->m_newSources);
        return;
    }
    Device d;
    describe(info, d.name, d.description, d.activePort);
    // Only an input that records what an output plays names that output here.
    d.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    d.volume = info->volume;
    d.muted = info->mute != 0;
    self->m_newSources.push_back(std::move(d));
}

void PulseDeviceCache::onSinkInputInfo(pa_context*, const pa_sink_input_info* info, int eol,
                                       void* selfPtr)
{
    auto* self = static_cast<PulseDeviceCache*>(selfPtr);
    // The closing call carries no entry, and neither does a failed question; both leave the last
    // values standing.
    if (eol || !info)
        return;
    {
        std::lock_guard lock(self->m_lock);
        self->m_streamVolume = info->volume;
        self->m_streamMuted = info->mute != 0;
        self->m_streamSink = info->sink;
        self->m_streamInfoKnown = true;
    }
    self->m_changed();
}

std::vector<AudioDeviceInfo> PulseDeviceCache::devices()
{
    std::vector<Device> sinks, sources;
    std::string defaultSink, defaultSource;
    {
        // One hold of the lock covers both lists and both default names. The conversion to QString
        // happens after it, so the loop's thread waits only for the copying.
        std::lock_guard lock(m_lock);
        sinks = m_sinks;
        sources = m_sources;
        defaultSink = m_defaultSink;
        defaultSource = m_defaultSource;
    }
    std::vector<AudioDeviceInfo> out;
    const auto add = [&](const Device& d, bool isSink, const std::string& defaultName) {
        AudioDeviceInfo info;
        info.isSink = isSink;
        info.name = QString::fromStdString(d.name);
        info.description = QString::fromStdString(d.description);
        info.isMonitor = d.isMonitor;
        info.isDefault = d.name == defaultName;
        info.activePort = QString::fromStdString(d.activePort);
        // The channels are averaged on PulseAudio's cubic scale and only then made linear: 32768
        // and 65536 average 49152, which is 0.75 of normal, and 0.75 cubed gives about 0.42.
        info.volume = pa_sw_volume_to_linear(pa_cvolume_avg(&d.volume));
        info.muted = d.muted;
        out.push_back(std::move(info));
    };
    for (const Device& d : sinks)
        add(d, true, defaultSink);
    for (const Device& d : sources)
        add(d, false, defaultSource);
    return out;
}

bool PulseDeviceCache::find(bool isSink, const QString& name, Device* out)
{
    const std::string wanted = name.toStdString();
    std::lock_guard lock(m_lock);
    for (const Device& d : isSink ? m_sinks : m_sources)
        if (d.name == wanted) {
            // Callers that only ask whether the device exists pass null. When nothing matches,
            // `out` is left untouched.
            if (out)
                *out = d;
            return true;
        }
    return false;
}

QString PulseDeviceCache::outputDevice()
{
    std::lock_guard lock(m_lock);
    // A stream whose output is not in the list, for instance because the list has not arrived yet,
    // also falls through to the default output.
    if (m_streamInfoKnown)
        for (const Device& d : m_sinks)
            if (d.index == m_streamSink)
                return QString::fromStdString(d.name);
    // Not said yet: a new stream goes to the default output.
    return QString::fromStdString(m_defaultSink);
}

double PulseDeviceCache::streamVolume()
{
    std::lock_guard lock(m_lock);
    // Full volume is reported until the server has described the stream, since the zeroed
    // m_streamVolume holds no channels to average.
    return m_streamInfoKnown ? pa_sw_volume_to_linear(pa_cvolume_avg(&m_streamVolume)) : 1.0;
}

bool PulseDeviceCache::streamMuted()
{
    std::lock_guard lock(m_lock);
    return m_streamMuted;
}

std::string PulseDeviceCache::defaultSink()
{
    std::lock_guard lock(m_lock);
    return m_defaultSink;
}

}  // namespace tunelarke
