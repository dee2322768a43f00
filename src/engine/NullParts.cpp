// The null backend's parts: the block clock, the file microphone and the output file tap.
#include "NullParts.h"

#include "AudioBackend.h"
#include "SoundFile.h"

#include <algorithm>
#include <chrono>

namespace tunelarke
{

// Supplies the timing, input and output file that stand in for sound hardware. The clock calls its
// tick on its own thread until stop() joins it. For each block the microphone's hear() fills the
// mono and stereo buffers, and add() may then mix more into them. The tap scales a block and
// passes it to the file writer; makeRoom() goes before write() when blocks come faster than real
// time.
void BlockClock::start(std::size_t blockFrames, std::function<void()> tick)
{
    stop();
    m_stop = false;
    m_thread = std::thread([this, blockFrames, tick = std::move(tick)] {
        using clock = std::chrono::steady_clock;
        // Rounded down to whole nanoseconds: 256 frames at 44100 Hz give 5804988 ns.
        const auto blockTime =
            std::chrono::nanoseconds(1000000000LL * std::int64_t(blockFrames) / kEngineSampleRate);
        const auto begin = clock::now();
        std::int64_t blocks = 0;
        while (!m_stop.load(std::memory_order_acquire)) {
            tick();
            ++blocks;
            // After a slow tick the deadline may already have passed; the next tick then follows
            // at once until the clock has caught up.
            std::this_thread::sleep_until(begin + blocks * blockTime);
        }
    });
}

void BlockClock::stop()
{
    m_stop = true;
    // The sleeping thread is not woken, so this can wait for its next deadline. Calling it from
    // inside the tick would make the thread join itself.
    if (m_thread.joinable())
        m_thread.join();
}

bool FileMicrophone::load(const QString& path, SoundError* error)
{
    SoundData sound;
    if (!readSoundFile(path, &sound, error))
        return false;
    const auto channels = static_cast<std::size_t>(sound.channels);
    m_sound.assign(sound.frames(), 0.0f);
    // Samples are interleaved, and the channels are averaged rather than summed: 0.6 and 0.2
    // become 0.4.
    for (std::size_t i = 0; i < m_sound.size(); ++i) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            sum += sound.samples[i * channels + c];
        m_sound[i] = sum / float(channels);
    }
    return true;
}

void FileMicrophone::hear(std::size_t frames)  // real-time
{
    frames = std::min(frames, kMaxFrames);
    for (std::size_t i = 0; i < frames; ++i) {
        // Checked at each frame, so a loop can wrap inside a block: a 100-frame sound fills 256
        // frames with two full passes and 56 frames of a third.
        if (m_position >= m_sound.size() && m_looping && !m_sound.empty())
            m_position = 0;
        m_mono[i] = m_position < m_sound.size() ? m_sound[m_position++] : 0.0f;
        m_stereo[2 * i] = m_stereo[2 * i + 1] = m_mono[i];
    }
}

void FileMicrophone::add(const float* sound, std::size_t frames)  // real-time
{
    frames = std::min(frames, kMaxFrames);
    for (std::size_t i = 0; i < frames; ++i) {
        m_mono[i] += sound[i];
        m_stereo[2 * i] = m_stereo[2 * i + 1] = m_mono[i];
    }
}

void OutputFileTap::write(float* frames, std::size_t count)  // real-time
{
    if (!m_writer.isOpen())
        return;
    // Read once, so a change of volume takes effect between blocks, not within one.
    const float gain = m_gain.load(std::memory_order_relaxed);
    if (gain != 1.0f)
        for (std::size_t i = 0; i < count * 2; ++i)
            frames[i] *= gain;
    m_writer.write(frames, count);
}

void OutputFileTap::makeRoom(std::size_t count)
{
    if (m_writer.isOpen() && m_writer.room() < count)
        m_writer.flush();
}

}  // namespace tunelarke
