/*
 * Stands in for a sound server: a microphone fed from a file or a given signal, and an output that
 * goes to a sound file or nowhere. start() loads the sound and opens the file, after which blocks
 * come from its own thread in realtime mode or from calls to renderOffline() otherwise.
 * renderBlock() is the shared path: it hands microphone samples to the open captures, lets the
 * engine fill the output, then scales and writes it. Device settings are kept under m_settingsLock
 * and reach the renderer as one atomic gain.
 */
#include "NullBackend.h"

#include "AudioEngine.h"
#include "CaptureStream.h"
#include "RealtimeThread.h"
#include "SoundFile.h"

#include <chrono>

namespace tunelarke {

namespace {

// A sound file as mono float samples at 44100 Hz.
bool loadMono(const QString& path, std::vector<float>& out, QString* error)
{
    // The rate is not checked or converted here; the samples are taken as readSoundFile() delivers
    // them.
    SoundData sound;
    if (!readSoundFile(path, &sound, error))
        return false;
    const auto channels = static_cast<std::size_t>(sound.channels);
    // One output sample per frame, the mean of its interleaved channels: a stereo frame of 0.5 and
    // -0.1 becomes 0.2.
    out.assign(sound.frames(), 0.0f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            sum += sound.samples[i * channels + c];
        out[i] = sum / float(channels);
    }
    return true;
}

}  // namespace

NullBackend::NullBackend(NullBackendOptions options) : m_options(std::move(options)) {}

NullBackend::~NullBackend()
{
    // The render thread uses this object's members, so it has to be joined before they are
    // destroyed.
    stop();
}

bool NullBackend::start(AudioEngine& engine, QString* error)
{
    // Kept even when start() fails further down; renderOffline() takes a non-null engine as leave
    // to render.
    m_engine = &engine;
    if (!m_options.captureWav.isEmpty()) {
        if (!loadMono(m_options.captureWav, m_micSound, error))
            return false;
    } else {
        m_micSound = m_options.captureSignal;
    }
    if (!m_options.outputWav.isEmpty() && !m_output.open(m_options.outputWav, error))
        return false;
    // The thread starts last because it reads the microphone sound and the output file without a
    // lock. A failure above therefore leaves no thread behind.
    if (m_options.realtime) {
        m_stop = false;
        m_thread = std::thread([this] { runRealtime(); });
    }
    return true;
}

void NullBackend::stop()
{
    m_stop = true;
    // A thread that was never started, or was already joined, is not joinable, so stop() may be
    // called repeatedly. The file is closed after the join, when the thread can no longer write to
    // it.
    if (m_thread.joinable())
        m_thread.join();
    m_output.close();
}

void NullBackend::finishOutput()
{
    m_output.close();
}

void NullBackend::renderBlock(std::size_t frames, std::int64_t latencyFrames)  // real-time
{
    const realtime::AudioThreadScope audioThread;
    // Read before process() runs, so the microphone samples carry the engine frame at which this
    // same block begins.
    const std::int64_t blockStart = m_engine->engineFrame();
    // The enter and leave calls bracket the use of the raw capture pointers; closeCapture() waits
    // on this bracket before it gives up its reference.
    m_engine->enterCallback();
    // The microphone's sound for this block, heard while the block plays.
    for (std::size_t i = 0; i < frames; ++i) {
        // With three samples and looping on, the microphone gives s0, s1, s2, s0 and so on; with
        // looping off it gives s0, s1, s2 and then silence.
        if (m_micPosition >= m_micSound.size() && m_options.loopCapture && !m_micSound.empty())
            m_micPosition = 0;
        m_mic[i] = m_micPosition < m_micSound.size() ? m_micSound[m_micPosition++] : 0.0f;
        // Both channels carry the same sample, for captures opened with two channels.
        m_micStereo[2 * i] = m_micStereo[2 * i + 1] = m_mic[i];
    }
    for (auto& slot : m_captures)
        if (CaptureStream* c = slot.load(std::memory_order_seq_cst))
            c->pushCaptured(c->channels() == 2 ? m_micStereo.data() : m_mic.data(), frames, blockStart);
    m_engine->leaveCallback();

    m_engine->process(m_out.data(), frames, latencyFrames);

    // The file is this backend's own business, after the engine's callback has returned; its
    // writer thread does the writing.
    if (m_output.isOpen()) {
        // Volume and mute act only on the samples bound for the file, so without an open file they
        // change nothing that is rendered.
        const float gain = m_outputGain.load(std::memory_order_relaxed);
        if (gain != 1.0f)
            for (std::size_t i = 0; i < frames * 2; ++i)
                m_out[i] *= gain;
        m_output.write(m_out.data(), frames);
    }
}

void NullBackend::runRealtime()
{
    using clock = std::chrono::steady_clock;
    const auto blockTime = std::chrono::nanoseconds(1000000000LL * kBlock / AudioEngine::kSampleRate);
    auto deadline = clock::now();
    std::int64_t blocks = 0;
    const auto begin = deadline;
    while (!m_stop.load(std::memory_order_acquire)) {
        // A block is rendered one block ahead of being "heard", as a sound card would take it.
        renderBlock(kBlock, static_cast<std::int64_t>(kBlock));
        ++blocks;
        // Deadlines are counted from the start, so sleeping late never drifts the clock.
        deadline = begin + blocks * blockTime;
        std::this_thread::sleep_until(deadline);
    }
}

bool NullBackend::renderOffline(std::int64_t frames)
{
    // Offline rendering would compete with the realtime thread for the same buffers and position,
    // so it is refused in that mode and before start().
    if (m_options.realtime || !m_engine)
        return false;
    while (frames > 0) {
        // A request is cut into blocks of at most kBlock frames, the last one possibly shorter.
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(frames, kBlock));
        // Faster than any disk: let the writer catch up rather than lose sound.
        if (m_output.isOpen() && m_output.room() < n)
            m_output.flush();
        renderBlock(n, 0);
        frames -= static_cast<std::int64_t>(n);
    }
    return true;
}

bool NullBackend::describeInput(const QString& source, InputDescription* out, SoundError* error)
{
    // A configured error wins over the name check, so even the right name fails with it. An empty
    // source means the default input, and *out is left alone on failure.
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
    // Called with no description wanted, purely to reject a bad source before a slot is taken.
    if (!describeInput(source, nullptr, error))
        return false;
    for (auto& slot : m_captures) {
        if (slot.load() == nullptr) {
            // The owning reference is stored before the raw pointer is published, so the renderer
            // never sees a stream that nothing here keeps alive.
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
    // The order matters: clear the slot, wait for a block that may already have loaded the
    // pointer, and only then drop the reference.
    for (auto& slot : m_captures)
        if (slot.load() == stream.get())
            slot.store(nullptr, std::memory_order_seq_cst);
    if (m_engine)
        m_engine->waitForCallback();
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
    // Only the "no input" error hides the microphone from the list. With any other configured
    // error it is listed, but opening it fails.
    if (m_options.inputError == kErrNoInput)
        return {out};
    return {out, in};
}

void NullBackend::updateOutputGain()
{
    // Callers hold m_settingsLock. A device volume of 0.5 and a stream volume of 0.5 give a gain
    // of 0.25, and either mute gives 0. Input changes come through here too: they leave the gain
    // as it was but still notify the engine.
    m_outputGain = m_outputMuted || m_streamMuted ? 0.0f : float(m_outputVolume * m_streamVolume);
    if (m_engine)
        m_engine->notifyDevicesChanged();
}

bool NullBackend::setDeviceVolume(bool isSink, const QString& name, double volume)
{
    {
        std::lock_guard lock(m_settingsLock);
        // The name must match exactly; an empty one is not taken as the default here, unlike in
        // describeInput().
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
    // Negative values become 0; there is no upper limit, so a value above 1 amplifies.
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
