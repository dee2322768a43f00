// The backend on a PulseAudio server (or PipeWire's replacement server).
#pragma once

#include "AudioBackend.h"
#include "PulseConnection.h"
#include "PulseControl.h"
#include "PulseStreams.h"
#include "ServerReconnection.h"

namespace tunelarke
{

// The engine on a PulseAudio server (PipeWire's replacement server answers too). Two connections,
// each on a threaded main loop of its own: one carries the streams (PulseStreams: the engine's
// mix out, a recording per capture, and their timing), the other every question and setting about
// devices and volumes and the change subscription (PulseControl). The UI never holds the streams'
// loop lock around anything that waits for the server, every question waits at most the
// connection's answer limit, and device state is handed over under a lock of the program's own
// that the stream callbacks never take. When the server goes away, poll() connects again and
// brings the streams back, on the schedule ServerReconnection keeps.
class PulseBackend final : public AudioBackend, private ServerReconnection::Server
{
  public:
    PulseBackend();            // UI thread
    ~PulseBackend() override;  // UI thread

    // Connects to the server named by the environment (PULSE_SERVER) or the user's own.
    // False, with the reason, when no server answers within a few seconds. UI thread.
    bool connectToServer(SoundError* error);

    // --- The backend's duties, on the threads AudioBackend names (UI; name, isReal: any) ---
    QString name() const override { return QStringLiteral("PulseAudio"); }
    bool isReal() const override { return true; }
    bool start(AudioCallbacks& callbacks, SoundError* error) override;
    void stop() override;
    bool openCapture(const std::shared_ptr<CaptureStream>& stream, const QString& source,
                     SoundError* error) override
    {
        return m_streams.openCapture(stream, source, error);
    }
    void closeCapture(const std::shared_ptr<CaptureStream>& stream) override
    {
        m_streams.closeCapture(stream);
    }
    bool describeInput(const QString& source, InputDescription* out, SoundError* error) override
    {
        return m_control.describeInput(source, out, error);
    }
    std::vector<AudioDeviceInfo> devices() override { return m_control.devices(); }
    bool setDeviceVolume(bool isSink, const QString& name, double volume) override
    {
        return m_control.setDeviceVolume(isSink, name, volume);
    }
    bool setDeviceMute(bool isSink, const QString& name, bool muted) override
    {
        return m_control.setDeviceMute(isSink, name, muted);
    }
    bool setStreamVolume(double volume) override { return m_control.setStreamVolume(volume); }
    bool setStreamMute(bool muted) override { return m_control.setStreamMute(muted); }
    bool moveOutput(const QString& sink) override { return m_control.moveOutput(sink); }
    QString outputDevice() override { return m_control.outputDevice(); }
    double streamVolume() override { return m_control.streamVolume(); }
    bool streamMuted() override { return m_control.streamMuted(); }
    ServerHealth poll() override;

  private:
    // --- Reconnection's questions and work (UI thread) ---
    Link link() override;
    void dropStreams() override { m_streams.drop(); }
    void restoreStreams() override;
    void connectAgain() override;
    bool streamsWantReopening(std::int64_t nowNanos) override
    {
        return m_streams.wantReopening(nowNanos);
    }
    bool reopenStreams(std::int64_t nowNanos) override { return m_streams.reopen(nowNanos); }
    std::int64_t lastRequestNanos() override { return m_streams.lastRequestNanos(); }

    // Declared in the order they are made; destroyed the other way, each part before the
    // connection it works on.
    PulseConnection m_streamLink{"Tunelarke"};
    PulseConnection m_controlLink{"Tunelarke devices"};
    PulseStreams m_streams{m_streamLink};
    PulseControl m_control{m_controlLink, [this] { return m_streams.outputIndex(); },
                           [this] {
                               if (AudioCallbacks* callbacks = m_streams.callbacks())
                                   callbacks->notifyDevicesChanged();
                           }};
    ServerReconnection m_reconnection{*this};
    bool m_stopped = false;  // UI thread
};

}  // namespace tunelarke
