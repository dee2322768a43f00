// The sound server's devices and the program's own stream, as the control connection last heard.
#pragma once

#include "AudioBackend.h"
#include "Mutex.h"

#include <pulse/pulseaudio.h>

#include <functional>
#include <string>
#include <vector>

namespace tunelarke
{

// What the server last said of its outputs and inputs, its default ones and the program's own
// playback stream (volume, mute, the output it plays on). The server's answers arrive on the
// control connection's loop thread, through the callbacks below with the cache as their data; the
// UI thread reads a consistent copy under a lock of the program's own, which the stream callbacks
// never take. Each complete answer replaces the last at once and is announced by `changed` (on the
// control loop's thread).
class PulseDeviceCache
{
  public:
    struct Device {
        std::string name, description, activePort;
        std::uint32_t index = PA_INVALID_INDEX;
        bool isMonitor = false;
        pa_cvolume volume{};
        bool muted = false;
    };

    explicit PulseDeviceCache(std::function<void()> changed) : m_changed(std::move(changed)) {}

    // --- The server's answers (control loop thread; `self` is the cache) ---
    static void onServerInfo(pa_context* c, const pa_server_info* info, void* self);
    static void onSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* self);
    static void onSourceInfo(pa_context* c, const pa_source_info* info, int eol, void* self);
    static void onSinkInputInfo(pa_context* c, const pa_sink_input_info* info, int eol, void* self);

    // --- What they said (UI thread) ---
    std::vector<AudioDeviceInfo> devices();
    // The output (isSink) or input of that name; false when the server has none.
    bool find(bool isSink, const QString& name, Device* out);
    std::string defaultSink();
    // The output the program's stream plays on; until the server has said, the default output.
    QString outputDevice();
    double streamVolume();
    bool streamMuted();

  private:
    void listed(std::vector<Device>& list, std::vector<Device>& fresh);  // control loop thread

    std::function<void()> m_changed;
    std::vector<Device> m_newSinks, m_newSources;  // control loop thread only

    Mutex m_lock;
    std::vector<Device> m_sinks, m_sources;
    std::string m_defaultSink, m_defaultSource;
    pa_cvolume m_streamVolume{};
    bool m_streamMuted = false;
    bool m_streamInfoKnown = false;
    std::uint32_t m_streamSink = PA_INVALID_INDEX;  // the output our stream plays on
};

}  // namespace tunelarke
