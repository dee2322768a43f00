// Writing a take to its WAV file off the audio thread, safe against a full disk.
#pragma once

#include "engine/EngineClient.h"
#include "engine/Mutex.h"
#include "engine/WaveFormat.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tunelarke
{

class AudioEngine;
class CaptureStream;

// Moves a recording from its capture ring into the take file, on a thread of its own: in order,
// every 50 ms, as 16-bit samples appended after the file's 44-byte header. Every two seconds,
// once what was written is on the disk, the header's two sizes are set to match it, so that a
// take cut short by a crash or a power cut is still a valid WAV of what was sung.
//
// A write that fails (a full disk, a file too large) or a ring that overflowed ends the writing:
// the file is cut back to the last whole write and its header made to match, and failed() says
// so. The capture event is signalled after each append and after a failure.
class TakeWriter
{
  public:
    // Offsets of the two sizes in the take's header.
    static constexpr long kRiffSizeOffset = 4;
    static constexpr long kDataChunkOffset = 36;
    static constexpr int kHeaderBytes = 44;
    // The largest data size a WAV header can state.
    static constexpr std::int64_t kMaxDataBytes = 0xFFFFFFFFLL - 36;

    // `fd` is the open take file, positioned after its header; the writer appends to it but
    // does not close it. `eventId` 0 signals nothing.
    TakeWriter(AudioEngine& engine, int fd, std::shared_ptr<CaptureStream> capture, int eventId);
    ~TakeWriter();
    TakeWriter(const TakeWriter&) = delete;
    TakeWriter& operator=(const TakeWriter&) = delete;

    // Starts the writing thread.
    void start();
    // Call once the capture has stopped: writes what remains, syncs the file and ends the thread.
    void finish();

    // Any thread.
    std::int64_t bytesWritten() const { return m_bytes.load(std::memory_order_acquire); }
    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    // errno of the failed write, 0 for a ring overflow.
    int failure() const { return m_errno.load(std::memory_order_acquire); }
    // The engine frame at which the first sample of the take reached the microphone; -1 until
    // the first sample has been written.
    std::int64_t firstEngineFrame() const { return m_firstFrame.load(std::memory_order_acquire); }

    // Sets the RIFF size (36 + dataBytes) and the data chunk ("data", dataBytes) of a take file.
    static bool writeSizes(int fd, std::int64_t dataBytes);
    // A take whose header's sizes disagree with what the file holds (its recording ended before
    // the header caught up: the program was killed, the machine lost power) gets sizes that
    // match, so every whole frame that reached the disk is heard. A file that is not a take of
    // this layout is left alone. Returns whether it changed the header. Any thread.
    static bool repair(const char* path);
    // The 44 header bytes of a take in `format` holding `dataBytes` bytes of sound.
    static std::array<unsigned char, kHeaderBytes> header(const WaveFormat& format,
                                                          std::int64_t dataBytes);
    // Writes all `count` bytes at the file's position; false when the system refuses.
    static bool writeAll(int fd, const unsigned char* bytes, std::size_t count);

  private:
    void run();
    bool drain();  // true when something was appended
    bool append(const std::int16_t* samples, std::size_t count);
    void fail(int error);

    AudioEngine& m_engine;
    EngineClient m_client;
    const int m_fd;
    std::shared_ptr<CaptureStream> m_capture;
    const int m_eventId;
    std::thread m_thread;
    Mutex m_wakeLock;
    std::condition_variable_any m_wake;
    bool m_stop = false;  // under m_wakeLock

    // Writing thread only.
    std::vector<float> m_floats;
    std::vector<std::int16_t> m_samples;

    std::atomic<std::int64_t> m_bytes{0};
    std::atomic<bool> m_failed{false};
    std::atomic<int> m_errno{0};
    std::atomic<std::int64_t> m_firstFrame{-1};
};

}  // namespace tunelarke
