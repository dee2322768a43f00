// The PulseAudio backend's control connection: devices, volumes and the server's news.
#pragma once

#include "AudioBackend.h"
#include "PulseConnection.h"
#include "PulseDeviceCache.h"

#include <functional>
#include <vector>

namespace tunelarke
{

// Every question and setting about the server's devices and volumes, and the subscription to
// its news, on a connection of its own, so that no stream callback ever waits behind them. The
// server's answers arrive on the connection's loop thread and land in a PulseDeviceCache, which
// the UI reads under a lock of the program's own; `changed` is called (loop thread) whenever
// what it says changed. Settings are sent without waiting; questions wait at most the
// connection's answer limit. UI thread unless said.
class PulseControl
{
  public:
    // `outputIndex` names the program's own output stream (PA_INVALID_INDEX while it has none);
    // any thread.
    PulseControl(PulseConnection& connection, std::function<std::uint32_t()> outputIndex,
                 std::function<void()> changed)
        : m_link(connection), m_outputIndex(std::move(outputIndex)), m_devices(std::move(changed))
    {
    }

    // Listens to the server's news and asks for the device lists and the stream's volume anew.
    void subscribe();
    // Stops listening: no news reaches the program after this.
    void unsubscribe();
    // Asks for the output stream's volume, mute and device now (once it has a number).
    void askStreamInfo();

    bool describeInput(const QString& source, InputDescription* out, SoundError* error);
    std::vector<AudioDeviceInfo> devices() { return m_devices.devices(); }
    bool setDeviceVolume(bool isSink, const QString& name, double volume);
    bool setDeviceMute(bool isSink, const QString& name, bool muted);
    bool setStreamVolume(double volume);
    bool setStreamMute(bool muted);
    bool moveOutput(const QString& sink);
    QString outputDevice() { return m_devices.outputDevice(); }
    double streamVolume() { return m_devices.streamVolume(); }
    bool streamMuted() { return m_devices.streamMuted(); }

  private:
    void requestDeviceLists();  // loop thread or its lock held
    void requestStreamInfo();   // loop thread or its lock held
    static void onSubscription(pa_context* c, pa_subscription_event_type_t type, uint32_t index,
                               void* self);
    static void onOneSourceInfo(pa_context* c, const pa_source_info* info, int eol, void* query);

    PulseConnection& m_link;
    std::function<std::uint32_t()> m_outputIndex;
    PulseDeviceCache m_devices;
};

}  // namespace tunelarke
