// A sound file played as it is read from the disk: the songs that are recordings.
#pragma once

#include "AudioSource.h"
#include "SpscRing.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

typedef struct sf_private_tag SNDFILE;
struct soxr;

namespace tunelarke {

class AudioEngine;

// Plays a sound file of any length without holding it: a reader thread decodes it block by block
// with libsndfile, makes it stereo (mono on both sides, more channels mixed down to two), brings
// it to 44100 Hz with a streaming resampler when it is at another rate, and fills a ring of about
// two seconds that the engine takes it from. The engine never waits: a ring that runs dry gives
// silence and counts an underrun. The sound ends where the reader gets no more (whatever the
// header claimed). Offline rendering waits for the reader between blocks.
class SoundStream final : public AudioSource {
  public:
    static constexpr std::size_t kRingFrames = 88200;
    // What is read before the sound starts, so that it is heard from its first frame.
    static constexpr std::size_t kPrefillFrames = 11025;

    // Opens a sound file and reads its first block; null, with the reason, when libsndfile cannot
    // read it or it holds no sound. UI thread.
    static std::shared_ptr<SoundStream> open(const QString& path, QString* error);
    ~SoundStream() override;  // UI thread: stops the reader
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Starts the reader and returns once the first quarter second is ready (or all there is).
    // UI thread, once, before the engine plays it.
    void start();
    // Waits until the ring holds `frames` frames or the reader has read everything, for offline
    // rendering. UI thread.
    void waitFor(std::size_t frames);

    // Times the engine found the ring dry before the end. Any thread.
    std::uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    // True once the reader has read the whole sound. Any thread.
    bool readerEnded() const { return m_ended.load(std::memory_order_acquire); }

    std::size_t render(float* out, std::size_t frames) override;  // real-time

  private:
    SoundStream(SNDFILE* file, int rate, int channels);
    // Reads, converts and queues one block; false at the end of the sound. Reader thread.
    bool readBlock();
    void readerLoop();

    SNDFILE* m_file;
    const int m_channels;
    soxr* m_resampler = nullptr;
    std::size_t m_blockFrames;  // file frames read at a time
    std::vector<float> m_read, m_stereo, m_resampled;  // reader thread
    SpscRing<float> m_ring{2 * kRingFrames};
    std::thread m_reader;
    std::mutex m_wakeMutex;  // the reader's sleep between blocks, never taken by the engine
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::atomic<std::uint64_t> m_underruns{0};
};

}  // namespace tunelarke
