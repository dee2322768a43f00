#pragma once

#include "AudioBackend.h"

#include <pulse/pulseaudio.h>

#include <memory>
#include <string>
#include <vector>

namespace tunelarke {

// The engine on a PulseAudio server (PipeWire's replacement server answers too). One playback
// stream carries the engine's mix; each capture is a record stream. Everything runs on PulseAudio's
// threaded main loop; the UI thread takes that loop's lock only around non-blocking calls, and that
// lock is the only one the UI shares with the audio thread.
class PulseBackend final : public AudioBackend {
public:
    // Playback buffer asked of the server: the whole way from the mix to the speaker.
    static constexpr int kPlaybackLatencyMs = 40;
    // How much the server asks for at a time: fewer, larger requests cost less CPU.
    static constexpr int kPlaybackRequestMs = 10;
    // Capture fragments: how often captured sound is handed over.
    static constexpr int kCaptureFragmentMs = 20;

    PulseBackend();
    ~PulseBackend() override;

    // Connects to the server named by the environment (PULSE_SERVER) or the user's own.
    // False, with the reason, when no server answers within a few seconds.
    bool connectToServer(QString* error);

    QString name() const override { return QStringLiteral("PulseAudio"); }
    bool isReal() const override { return true; }
    bool start(AudioEngine& engine, QString* error) override;
    void stop() override;
    bool openCapture(const std::shared_ptr<CaptureStream>& stream, const QString& source,
                     SoundError* error) override;
    bool describeInput(const QString& source, InputDescription* out, SoundError* error) override;
    void closeCapture(const std::shared_ptr<CaptureStream>& stream) override;
    std::vector<AudioDeviceInfo> devices() override;
    bool setDeviceVolume(bool isSink, const QString& name, double volume) override;
    bool setDeviceMute(bool isSink, const QString& name, bool muted) override;
    bool setStreamVolume(double volume) override;
    bool setStreamMute(bool muted) override;
    bool moveOutput(const QString& sink) override;
    double streamVolume() override;
    bool streamMuted() override;

private:
    struct Device {
        std::string name, description, activePort;
        bool isMonitor = false;
        pa_cvolume volume{};
        bool muted = false;
    };
    struct Capture {
        PulseBackend* self = nullptr;
        pa_stream* stream = nullptr;
        std::shared_ptr<CaptureStream> sink;
    };
    class Lock;

    // Waits (lock held) until the stream leaves the creating state; false when it failed.
    bool waitReady(pa_stream* stream);
    void requestDeviceLists();  // PulseAudio thread or lock held
    void listed(std::vector<Device>& list, std::vector<Device>& fresh);  // PulseAudio thread
    const Device* findDevice(bool isSink, const QString& name) const;  // lock held
    void closeOutput();

    static void onContextState(pa_context* c, void* self);
    static void onStreamState(pa_stream* s, void* self);
    static void onWrite(pa_stream* s, size_t bytes, void* self);  // real-time
    static void onRead(pa_stream* s, size_t bytes, void* capture);  // real-time
    static void onSubscription(pa_context* c, pa_subscription_event_type_t type, uint32_t index,
                               void* self);
    static void onServerInfo(pa_context* c, const pa_server_info* info, void* self);
    static void onSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* self);
    static void onOneSourceInfo(pa_context* c, const pa_source_info* info, int eol, void* query);
    static void onSourceInfo(pa_context* c, const pa_source_info* info, int eol, void* self);
    static void onSinkInputInfo(pa_context* c, const pa_sink_input_info* info, int eol, void* self);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_output = nullptr;
    AudioEngine* m_engine = nullptr;
    std::vector<std::unique_ptr<Capture>> m_captures;  // lock held

    // The server's devices as last reported (lock held).
    std::vector<Device> m_sinks, m_sources, m_newSinks, m_newSources;
    std::string m_defaultSink, m_defaultSource;
    pa_cvolume m_streamVolume{};
    bool m_streamMuted = false;
    bool m_streamInfoKnown = false;
};

}  // namespace tunelarke
