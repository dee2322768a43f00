// The backend without a sound server.
#include "NullBackend.h"

#include "CaptureStream.h"
#include "RealtimeThread.h"

#include <algorithm>

namespace tunelarke
{

// Stands in for a sound card: renderBlock() passes one block at a time from the microphone to the
// open captures and from the engine to the output file. In real time the clock's thread calls it;
// otherwise renderOffline() does, on its caller's thread. start() has to come first, since it
// supplies the callbacks that rendering uses. The rendering thread finds captures through atomic
// slots while a separate list of shared pointers keeps them alive, and volume and mute settings
// reach the file as one gain.
NullBackend::NullBackend(NullBackendOptions options) : m_options(std::move(options)) {}

NullBackend::~NullBackend()
{
    stop();
}

bool NullBackend::start(AudioCallbacks& callbacks, SoundError* error)
{
    m_callbacks = &callbacks;
    // The file wins when both a file and samples are given.
    if (!m_options.captureWav.isEmpty()) {
        if (!m_microphone.load(m_options.captureWav, error))
            return false;
    } else {
        m_microphone.setSound(m_options.captureSignal);
    }
    m_microphone.setLooping(m_options.loopCapture);
    std::int64_t longest = 0;
    for (const NullBackendOptions::RoomPath& path : m_options.room)
        longest = std::max(longest, std::max<std::int64_t>(path.delayFrames, 0));
    // An empty ring is how renderBlock() knows there is no room. A whole block is written before
    // its echoes are read, so the ring must hold more than the longest delay: with 4410 frames of
    // delay it holds 4922, and the block's first frame can still look back 4410 frames although
    // 255 newer ones are already in.
    if (!m_options.room.empty())
        m_played.assign(static_cast<std::size_t>(longest) + 2 * kBlock, 0.0f);
    if (!m_options.outputWav.isEmpty() && !m_output.open(m_options.outputWav, error))
        return false;
    // A block is rendered one block ahead of being "heard", as a sound card would take it.
    if (m_options.realtime)
        m_clock.start(kBlock, [this] { renderBlock(kBlock, static_cast<std::int64_t>(kBlock)); });
    return true;
}

void NullBackend::stop()
{
    // The clock goes first: stopping it joins its thread, so no tick is still writing when the
    // file closes.
    m_clock.stop();
    m_output.close();
}

void NullBackend::finishOutput()
{
    m_output.close();
}

void NullBackend::renderBlock(std::size_t frames, std::int64_t latencyFrames)  // real-time
{
    const realtime::AudioThreadScope audioThread;
    // Read before anything is rendered, so the captures get the same starting count whether the
    // engine renders before them (with a room) or after.
    const std::int64_t blockStart = m_callbacks->renderedFrames();
    const bool room = !m_played.empty();
    // A room hears this very block, so it is rendered before the microphone hears.
    if (room)
        renderIntoRoom(frames, latencyFrames);
    m_callbacks->enterCapture();
    // The microphone's sound for this block, heard while the block plays.
    m_microphone.hear(frames);
    if (room)
        m_microphone.add(m_heard.data(), frames);
    // The slots are read between enterCapture() and leaveCapture(), the stretch closeCapture()
    // waits out before it gives up its reference to a stream.
    for (auto& slot : m_captures)
        if (CaptureStream* c = slot.load(std::memory_order_seq_cst))
            c->pushCaptured(c->channels() == 2 ? m_microphone.stereo() : m_microphone.mono(),
                            frames, blockStart);
    m_callbacks->leaveCapture();

    // With a room, renderIntoRoom() has already rendered this block; a second call would ask the
    // engine for another one.
    if (!room)
        m_callbacks->render(m_out.data(), frames, latencyFrames);

    // The file is this backend's own business, after the engine's callback has returned; its
    // writer thread does the writing.
    m_output.write(m_out.data(), frames);
}

void NullBackend::renderIntoRoom(std::size_t frames, std::int64_t latencyFrames)  // real-time
{
    // Runs before the output file's gain is applied to m_out, so the room hears the engine's mix
    // whatever the volume or mute.
    m_callbacks->render(m_out.data(), frames, latencyFrames);
    const auto size = static_cast<std::int64_t>(m_played.size());
    for (std::size_t i = 0; i < frames; ++i)
        m_played[static_cast<std::size_t>((m_playedEnd + std::int64_t(i)) % size)] =
            0.5f * (m_out[2 * i] + m_out[2 * i + 1]);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::int64_t now = m_playedEnd + static_cast<std::int64_t>(i);
        float heard = 0.0f;
        for (const NullBackendOptions::RoomPath& path : m_options.room) {
            const std::int64_t at = now - path.delayFrames;
            // Skips frames from before the first block, negative delays, and frames the ring has
            // already overwritten. With a delay of 100, frame 99 of the first block looks at -1
            // and adds nothing; frame 100 hears frame 0.
            if (at >= 0 && at <= now && now - at < size)
                heard += path.gain * m_played[static_cast<std::size_t>(at % size)];
        }
        m_heard[i] = heard;
    }
    // Moved on only after the echoes are worked out, as both loops count from the block's start.
    m_playedEnd += static_cast<std::int64_t>(frames);
}

bool NullBackend::renderOffline(std::int64_t frames)
{
    // Refused in real time, where the clock's thread does the rendering, and before start() has
    // given the callbacks.
    if (m_options.realtime || !m_callbacks)
        return false;
    while (frames > 0) {
        // The last block may be short: 600 frames are rendered as 256, 256 and 88.
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(frames, kBlock));
        // Faster than any disk: let the writer catch up rather than lose sound.
        m_output.makeRoom(n);
        m_callbacks->beforeOfflineBlock(n);
        renderBlock(n, 0);
        frames -= static_cast<std::int64_t>(n);
    }
    return true;
}

bool NullBackend::describeInput(const QString& source, InputDescription* out, SoundError* error)
{
    // A configured input error comes before the name check, so it is reported even for a wrong
    // name. An empty source means the default input, which is this one.
    if (m_options.inputError != 0 || (!source.isEmpty() && source != inputName())) {
        const int number = m_options.inputError != 0 ? m_options.inputError : int(kErrNoInput);
        if (error)
            *error = SoundError{number, soundErrorText(number)};
        return false;
    }
    if (out)
        *out = InputDescription{inputName(), inputDescription(), 2};
    return true;
}

bool NullBackend::openCapture(const std::shared_ptr<CaptureStream>& stream, const QString& source,
                              SoundError* error)
{
    if (!describeInput(source, nullptr, error))
        return false;
    for (auto& slot : m_captures) {
        if (slot.load() == nullptr) {
            // The owner is stored before the slot is published, so the audio thread cannot find a
            // stream that nothing here keeps alive.
            m_captureOwners.push_back(stream);
            slot.store(stream.get(), std::memory_order_release);
            return true;
        }
    }
    if (error)
        *error = SoundError{kErrTooManyCaptures, soundErrorText(kErrTooManyCaptures)};
    return false;
}

void NullBackend::closeCapture(const std::shared_ptr<CaptureStream>& stream)
{
    // The order matters: the slot is emptied so that later blocks skip the stream, then a block
    // that may already hold the pointer is waited for, and only then is the owner dropped.
    for (auto& slot : m_captures)
        if (slot.load() == stream.get())
            slot.store(nullptr, std::memory_order_seq_cst);
    if (m_callbacks)
        m_callbacks->waitForCapture();
    std::erase(m_captureOwners, stream);
}

std::vector<AudioDeviceInfo> NullBackend::devices()
{
    std::lock_guard lock(m_settingsLock);
    AudioDeviceInfo out;
    out.isSink = true;
    out.name = outputName();
    out.description = QStringLiteral("Silent output (no sound server)");
    out.isDefault = true;
    out.volume = m_outputVolume;
    out.muted = m_outputMuted;
    AudioDeviceInfo in;
    in.isSink = false;
    in.name = inputName();
    in.description = inputDescription();
    in.isDefault = true;
    in.volume = m_inputVolume;
    in.muted = m_inputMuted;
    // Other input errors leave the input in the list, though describing or opening it fails.
    if (m_options.inputError == kErrNoInput)
        return {out};
    return {out, in};
}

void NullBackend::updateOutputGain()
{
    // Either mute silences the file; otherwise the two volumes multiply, so an output at 0.5 and a
    // stream at 0.8 give 0.4.
    m_output.setGain(m_outputMuted || m_streamMuted ? 0.0f
                                                    : float(m_outputVolume * m_streamVolume));
    if (m_callbacks)
        m_callbacks->notifyDevicesChanged();
}

bool NullBackend::setDeviceVolume(bool isSink, const QString& name, double volume)
{
    {
        std::lock_guard lock(m_settingsLock);
        // The name has to match the one device on that side. Negative volumes become 0, and there
        // is no upper limit.
        if (name != (isSink ? outputName() : inputName()))
            return false;
        (isSink ? m_outputVolume : m_inputVolume) = std::max(0.0, volume);
        updateOutputGain();
    }
    return true;
}

bool NullBackend::setDeviceMute(bool isSink, const QString& name, bool muted)
{
    {
        std::lock_guard lock(m_settingsLock);
        if (name != (isSink ? outputName() : inputName()))
            return false;
        (isSink ? m_outputMuted : m_inputMuted) = muted;
        updateOutputGain();
    }
    return true;
}

bool NullBackend::setStreamVolume(double volume)
{
    std::lock_guard lock(m_settingsLock);
    m_streamVolume = std::max(0.0, volume);
    updateOutputGain();
    return true;
}

bool NullBackend::setStreamMute(bool muted)
{
    std::lock_guard lock(m_settingsLock);
    m_streamMuted = muted;
    updateOutputGain();
    return true;
}

}  // namespace tunelarke
