// The interface between the engine and the sound server: the backend's duties, the callbacks it
// is given, and what it reports about devices and errors.
#pragma once

#include "SoundError.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tunelarke
{

class CaptureStream;

// The rate of the engine's clock: every stream to and from the server runs at it.
inline constexpr int kEngineSampleRate = 44100;

// One output or input device of the sound server.
struct AudioDeviceInfo {
    bool isSink = true;      // an output (sink) or an input (source)
    QString name;            // the server's name, used to choose the device
    QString description;     // what a person reads
    bool isMonitor = false;  // an input that hears an output, not a microphone
    bool isDefault = false;  // the server's default output or input
    QString activePort;      // "analog-input-mic", "" when the device has no ports
    double volume = 1.0;     // amplitude factor, 1.0 = the device's normal level
    bool muted = false;
};

// What the sound server says about one input, for the list of capture devices.
struct InputDescription {
    QString name;         // the server's name of the input
    QString description;  // what a person reads
    int channels = 0;     // the input's own channel count
};

// How the connection to the sound server is doing, as the UI shows it.
enum class ServerHealth {
    Fine,          // sound flows
    NotAnswering,  // connected, but the server has stopped taking sound
    Gone,          // the connection was lost; the backend tries to connect again
};

// What a backend calls on its audio thread, given to it when it starts: the mix to play, the
// clock to stamp captured sound with, and the news that the devices changed. The engine is
// the one implementation; a backend knows nothing else of it.
class AudioCallbacks
{
  public:
    // Mixes `frames` stereo frames into `out` (overwritten). latencyFrames: how many frames,
    // counted from the end of this block, are still to be heard once it is written. Audio thread.
    virtual void render(float* out, std::size_t frames, std::int64_t latencyFrames) = 0;
    // The engine frame heard at this moment, for stamping captured blocks. Audio thread.
    virtual std::int64_t heardFrameNow() const = 0;
    // Frames rendered so far. Any thread.
    virtual std::int64_t renderedFrames() const = 0;
    // Brackets a backend's hand-over of captured sound on its audio thread, so that
    // waitForCapture() knows when a stream taken out of the hand-over is no longer touched.
    virtual void enterCapture() = 0;  // audio thread
    virtual void leaveCapture() = 0;  // audio thread
    // Waits until no hand-over that began before this call is still running. UI thread.
    virtual void waitForCapture() const = 0;
    // The server's list of devices, or a volume or mute, changed. Any thread.
    virtual void notifyDevicesChanged() = 0;
    // A backend rendering offline is about to render `frames`: sources fed by threads of their
    // own catch up. UI thread (the one that renders offline).
    virtual void beforeOfflineBlock(std::size_t frames) = 0;

  protected:
    ~AudioCallbacks() = default;
};

// Where the engine's sound goes and comes from. The backend owns the audio thread: it calls
// AudioCallbacks::render for output and CaptureStream::pushCaptured for input, from that thread.
// All methods here are called from the UI thread.
class AudioBackend
{
  public:
    virtual ~AudioBackend() = default;

    virtual QString name() const = 0;  // any thread
    // True for a backend that plays through a real sound server. Any thread.
    virtual bool isReal() const = 0;

    // Starts calling callbacks.render. False (with a reason) when the output cannot be opened.
    // UI thread.
    virtual bool start(AudioCallbacks& callbacks, SoundError* error) = 0;
    // Stops the audio thread; no callback is called after this returns. UI thread.
    virtual void stop() = 0;

    // Starts capturing from the named input (the default input when empty) into `stream`; the
    // stream is running when this returns true. UI thread.
    virtual bool openCapture(const std::shared_ptr<CaptureStream>& stream, const QString& source,
                             SoundError* error) = 0;
    // Stops capturing into `stream`; its producer side is not touched after this returns.
    // UI thread.
    virtual void closeCapture(const std::shared_ptr<CaptureStream>& stream) = 0;

    // Asks the server now about the named input (the default input when empty). UI thread.
    virtual bool describeInput(const QString& source, InputDescription* out, SoundError* error) = 0;

    // Devices, as last reported by the server. UI thread.
    virtual std::vector<AudioDeviceInfo> devices() = 0;
    // Volume (amplitude factor) and mute of a device, and of the program's own output stream.
    // The new value shows in devices() / streamVolume() once the server has applied it. UI thread.
    virtual bool setDeviceVolume(bool isSink, const QString& name, double volume) = 0;
    virtual bool setDeviceMute(bool isSink, const QString& name, bool muted) = 0;  // UI thread
    virtual bool setStreamVolume(double volume) = 0;                               // UI thread
    virtual bool setStreamMute(bool muted) = 0;                                    // UI thread
    // Moves the program's output stream to the named output (the server's default when empty).
    // UI thread.
    virtual bool moveOutput(const QString& sink) = 0;
    // The server's name of the output the program plays on; empty when it cannot say. UI thread.
    virtual QString outputDevice() { return {}; }
    virtual double streamVolume() = 0;  // UI thread
    virtual bool streamMuted() = 0;     // UI thread

    // How the server connection is doing; called by the engine's UI timer, which is also when a
    // backend that lost its server tries to connect again. UI thread.
    virtual ServerHealth poll() { return ServerHealth::Fine; }

    // Renders `frames` frames at once, as fast as possible, on the calling thread. Only a backend
    // without a real-time thread (the null backend in freewheel mode) can; others return false.
    virtual bool renderOffline(std::int64_t frames)
    {
        (void)frames;
        return false;
    }
    // True for a backend that renders only through renderOffline. Any thread.
    virtual bool freewheeling() const { return false; }
};

}  // namespace tunelarke
