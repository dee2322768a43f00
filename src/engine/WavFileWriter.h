// Writing stereo float frames to a WAV file from a thread of its own.
#pragma once

#include "SpscRing.h"

#include "SoundError.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <thread>

typedef struct sf_private_tag SNDFILE;

namespace tunelarke
{

// Writes stereo float frames at 44100 Hz into a WAV file from a thread of its own, so that the
// audio thread only copies them into a ring. The null backend's disk writer.
class WavFileWriter
{
  public:
    WavFileWriter() = default;
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Creates the file and starts the writing thread. False with a reason when it cannot. UI
    // thread.
    bool open(const QString& path, SoundError* error);
    bool isOpen() const { return m_file != nullptr; }  // any thread
    // Hands frames to the writer; false when the ring was full and some were lost. // real-time
    bool write(const float* frames, std::size_t count);
    // Room in the ring, in frames. // real-time
    std::size_t room() const { return m_ring.writable() / 2; }
    // Waits until everything handed over is in the file. Not on the audio thread.
    void flush();
    // Writes what is left, completes the header and closes the file. UI thread.
    void close();

  private:
    void run();
    std::size_t drain();

    SpscRing<float> m_ring{2 * 4 * 44100};  // four seconds of stereo
    SNDFILE* m_file = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_drained{0};  // frames written to the file so far
    std::atomic<std::uint64_t> m_handed{0};   // frames handed over so far
};

}  // namespace tunelarke
