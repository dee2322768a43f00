// The parts the null backend is made of, each usable alone: a steady block clock, a microphone
// that hears a file, and a tap that writes what is played to a WAV file.
#pragma once

#include "WavFileWriter.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace tunelarke
{

// Calls `tick` once per block of `blockFrames` frames at 44100 Hz, at the pace of a steady clock,
// on a thread of its own, as a sound card takes blocks. Deadlines are counted from the start, so
// a late wake-up never drifts it.
class BlockClock
{
  public:
    BlockClock() = default;    // UI thread
    ~BlockClock() { stop(); }  // UI thread
    BlockClock(const BlockClock&) = delete;
    BlockClock& operator=(const BlockClock&) = delete;

    // Starts ticking. UI thread.
    void start(std::size_t blockFrames, std::function<void()> tick);
    // Stops; `tick` is not called after this returns. UI thread.
    void stop();

  private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// A microphone that hears a sound (mono, 44100 Hz), then silence, or the sound again when it
// loops. Set up on the UI thread before it is heard; hear() is real-time.
class FileMicrophone
{
  public:
    static constexpr std::size_t kMaxFrames = 256;  // the longest block heard at once

    // What it hears: a sound file, mixed to mono and resampled to 44100 Hz. False with a reason
    // when the file cannot be read. UI thread.
    bool load(const QString& path, SoundError* error);
    // …or these samples. UI thread.
    void setSound(std::vector<float> samples) { m_sound = std::move(samples); }
    void setLooping(bool looping) { m_looping = looping; }  // UI thread

    // Hears the next `frames` frames (at most kMaxFrames): then mono() and stereo() hold them.
    // Audio thread.
    void hear(std::size_t frames);
    // Adds `sound` (mono) to what was heard last. Audio thread.
    void add(const float* sound, std::size_t frames);
    const float* mono() const { return m_mono.data(); }      // audio thread
    const float* stereo() const { return m_stereo.data(); }  // audio thread, both sides the same

  private:
    std::vector<float> m_sound;
    bool m_looping = false;
    std::size_t m_position = 0;  // audio thread only
    std::array<float, kMaxFrames> m_mono{};
    std::array<float, kMaxFrames * 2> m_stereo{};
};

// Writes what is played (stereo float, 44100 Hz) to a WAV file, scaled by a gain, through a
// writer thread so that the audio thread only copies.
class OutputFileTap
{
  public:
    // Creates the file. False with a reason when it cannot. UI thread.
    bool open(const QString& path, SoundError* error) { return m_writer.open(path, error); }
    // Completes the file with everything written so far and closes it. UI thread.
    void close() { m_writer.close(); }
    bool isOpen() const { return m_writer.isOpen(); }  // any thread
    // The gain applied to what is written: the volume of the stream and the output. Any thread.
    void setGain(float gain) { m_gain.store(gain, std::memory_order_relaxed); }
    // Scales `frames` stereo frames in place and hands them to the writer. Audio thread.
    void write(float* frames, std::size_t count);
    // Waits, when needed, until the writer has room for `count` more frames: for rendering
    // faster than real time, which would otherwise outrun any disk. Not on a real-time thread.
    void makeRoom(std::size_t count);

  private:
    WavFileWriter m_writer;
    std::atomic<float> m_gain{1.0f};
};

}  // namespace tunelarke
