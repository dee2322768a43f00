// A sound file played as it is read from the disk: the songs that are recordings.
#pragma once

#include "AudioSource.h"
#include "SoundError.h"
#include "SpscRing.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

typedef struct sf_private_tag SNDFILE;
struct soxr;
namespace soundtouch
{
class SoundTouch;
}

namespace tunelarke
{

// Plays a sound file of any length without holding it: a reader thread decodes it chunk by chunk
// (at most 20 ms of the file at a time, 10 ms when stretching) with libsndfile, makes it stereo
// (mono on both sides, more channels mixed down to two), brings it to 44100 Hz with a streaming
// resampler when it is at another rate and fills a ring that the engine takes it from through a
// voice. The engine never waits: a ring that runs dry gives silence and counts an underrun. The
// sound ends where the reader gets no more (whatever the header claimed). Offline rendering waits
// for the reader.
//
// With `Options::stretch` a time stretcher follows the resampler, and a second, variable-rate
// resampler follows the stretcher, both always in the path (at 1.0 and in the song's key too, so
// that a change never switches paths): the rate changes the speed and keeps the pitch, so that a
// singer can slow a song down and practise it in the same key; the key moves the pitch in
// semitones and keeps the speed, so that a song fits the singer's range. A key of k semitones is
// the stretcher lengthening the sound by 2^(k/12) and the resampler playing it back that much
// faster, gliding to a new key over 50 ms: the stretcher's own pitch setting would click where it
// passes 1.0. The stretching reader reads 10 ms of the file at a time and keeps only 30 ms ready
// in the ring, topped up every few milliseconds, so that a new rate or key is heard within 100 ms
// (with the sound server's 40 ms); the engine's own buffer lets it be late by more than that.
class SoundStream final
{
  public:
    static constexpr std::size_t kRingFrames = 88200;
    // What is read before the sound starts, so that it is heard from its first frame.
    static constexpr std::size_t kPrefillFrames = 11025;
    // What the stretching reader keeps ready.
    static constexpr std::size_t kStretchReadyFrames = 1323;
    // A voice's fade-out: a few milliseconds, so that a stop in the middle does not click.
    static constexpr std::size_t kFadeFrames = 220;
    // The rates the stretcher takes.
    static constexpr double kMinRate = 0.5;
    static constexpr double kMaxRate = 2.2;
    // The keys the stretcher takes, in semitones from the song's own.
    static constexpr int kMinKey = -6;
    static constexpr int kMaxKey = 6;
    // Whether the stretcher takes a rate (a number within kMinRate … kMaxRate) and a key.
    static bool takesRate(double rate) { return rate >= kMinRate && rate <= kMaxRate; }
    static bool takesKey(int semitones) { return semitones >= kMinKey && semitones <= kMaxKey; }

    struct Options {
        bool stretch = false;
        // With the stretcher, the rate and key the sound starts at, from its first frame.
        double rate = 1.0;
        int key = 0;
    };

    class Voice;
    struct Pipe;

    // Opens a sound file and reads its first chunk; null, with the reason, when libsndfile cannot
    // read it or it holds no sound. UI thread.
    static std::shared_ptr<SoundStream> open(const QString& path, SoundError* error,
                                             Options options);
    static std::shared_ptr<SoundStream> open(const QString& path, SoundError* error)
    {
        return open(path, error, Options{});
    }
    ~SoundStream();  // UI thread: stops the reader
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Starts the reader and returns once the first part is ready (or all there is). UI thread,
    // before the engine plays it.
    void start();
    // Waits until the ring holds `frames` frames or the reader has read everything, for offline
    // rendering. UI thread.
    void waitFor(std::size_t frames);
    // What the engine mixes: the sound from where the stream stands. UI thread.
    std::shared_ptr<Voice> voice() const;
    // Back to the start of the file: the reader stops, the file is sought to its start (opened
    // again when it cannot seek), the resampler and the stretcher forget what they held, and a new
    // ring is filled. Voices made before keep the sound they had, to fade out. False, with the
    // reason, when the file cannot be read again. UI thread.
    bool rewind(SoundError* error);

    // The stretcher's rate, taken up by the reader at its next chunk; ignored without
    // Options::stretch. Any thread.
    void setRate(double rate) { m_rate.store(rate, std::memory_order_relaxed); }
    double rate() const { return m_rate.load(std::memory_order_relaxed); }
    // The key in semitones (kMinKey … kMaxKey), taken up by the reader at its next chunk; ignored
    // without Options::stretch. Any thread.
    void setKey(int semitones) { m_key.store(semitones, std::memory_order_relaxed); }
    int key() const { return m_key.load(std::memory_order_relaxed); }
    // Seconds of the file at frame `frame` of what the voices of the current ring play. UI
    // thread.
    double filePosition(std::int64_t frame) const;

    // Times a voice found the ring dry before the end. Any thread.
    std::uint64_t underruns() const { return m_underruns->load(std::memory_order_relaxed); }
    // True once the reader has read the whole sound into the current ring. Any thread.
    bool readerEnded() const;

  private:
    SoundStream(SNDFILE* file, const QString& path, int rate, int channels, Options options);
    // Reads, converts and queues one chunk; false at the end of the sound. Reader thread.
    bool readChunk();
    // Hands converted frames on: through the stretcher and the key's resampler when there are
    // any, then into the ring.
    void deliver(const float* frames, std::size_t count);  // reader thread
    // Takes up the rate and key asked for; false when they are those in force.
    bool takeRateAndKey();  // reader thread, or the UI with the reader stopped
    // Sets the rate and key in force on the stretcher and the key's resampler; `glide`: move to a
    // new key smoothly rather than at once.
    void applyRateAndKey(bool glide);  // reader thread, or the UI with the reader stopped
    // The key's ratio of frequencies, 1 without the key's resampler.
    double keyFactor() const;
    // The stretched frames through the key's resampler into the ring; null at the end of the
    // sound, for its last frames.
    void transpose(const float* frames, std::size_t count);  // reader thread
    void push(const float* frames, std::size_t count);       // reader thread
    void readerLoop();
    void stopReader();
    // Frames the ring should hold ready.
    std::size_t readyFrames() const;

    SNDFILE* m_file;
    const QString m_path;
    const int m_fileRate;
    const int m_channels;
    const Options m_options;
    soxr* m_resampler = nullptr;
    std::unique_ptr<soundtouch::SoundTouch> m_stretcher;
    soxr* m_transposer = nullptr;  // the key's resampler, after the stretcher
    std::size_t m_chunkFrames;     // file frames read at a time
    std::vector<float> m_read, m_stereo, m_converted, m_stretched, m_transposed;  // reader thread
    std::shared_ptr<Pipe> m_pipe;  // replaced only while the reader is stopped
    std::thread m_reader;
    std::mutex m_wakeMutex;  // the reader's sleep between chunks, never taken by the engine
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_rate{1.0};
    std::atomic<int> m_key{0};
    std::shared_ptr<std::atomic<std::uint64_t>> m_underruns;

    // Reader thread: how far it has gone, in frames at 44100 Hz.
    bool m_fileDone = false;        // libsndfile gives no more
    std::int64_t m_fileFrames = 0;  // frames libsndfile gave
    bool m_resamplerDone = false;   // the resampler's last frames are out
    double m_stretchIn = 0.0;       // frames of the file handed to the stretcher
    double m_stretchRate = 1.0;     // the rate the stretcher runs at
    int m_stretchKey = 0;           // the key it shifts to
    bool m_transposerDone = false;  // the key's resampler's last frames are out
    std::int64_t m_pushed = 0;      // frames pushed into the current ring

    // Where the file stood at the end of each recent chunk pushed: frames of the ring against
    // seconds of the file. Reader thread and UI thread.
    struct Mark {
        std::int64_t frame;
        double seconds;
        double rate;
    };
    mutable std::mutex m_marksMutex;
    std::deque<Mark> m_marks;
};

// What the engine plays of a stream: the ring it was made on. It plays on from where the ring
// stands and, asked to, fades out over kFadeFrames and ends. Real-time render, any-thread fade.
class SoundStream::Voice final : public AudioSource
{
  public:
    explicit Voice(std::shared_ptr<Pipe> pipe);
    std::size_t render(float* out, std::size_t frames) override;            // real-time
    void fadeOut() { m_fadeAsked.store(true, std::memory_order_release); }  // any thread

  private:
    std::shared_ptr<Pipe> m_pipe;
    std::atomic<bool> m_fadeAsked{false};
    std::size_t m_faded = 0;  // audio thread: frames of the fade done
};

}  // namespace tunelarke
