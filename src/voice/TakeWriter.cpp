// Writing a take to its WAV file off the audio thread, safe against a full disk.
#include "TakeWriter.h"

#include "engine/AudioEngine.h"
#include "engine/CaptureStream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tunelarke
{

namespace
{

constexpr auto kDrainInterval = std::chrono::milliseconds(50);
constexpr auto kSyncInterval = std::chrono::seconds(2);
constexpr std::size_t kChunkFrames = 8192;

void putLe16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void putLe32(unsigned char* p, std::uint32_t v)
{
    putLe16(p, static_cast<std::uint16_t>(v));
    putLe16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

std::uint16_t getLe16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t getLe32(const unsigned char* p)
{
    return getLe16(p) | (std::uint32_t(getLe16(p + 2)) << 16);
}

// Writes all `n` bytes, at `offset` or, with -1, at the file's position, however few the
// system takes at a time.
bool writeFully(int fd, const unsigned char* bytes, std::size_t n, off_t offset)
{
    while (n > 0) {
        const ssize_t done = offset < 0 ? ::write(fd, bytes, n) : ::pwrite(fd, bytes, n, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        n -= static_cast<std::size_t>(done);
        if (offset >= 0)
            offset += done;
    }
    return true;
}

// The capture's floats as 16-bit samples: the sound server's 16-bit samples come back exactly.
std::int16_t toSample(float x)
{
    const long v = std::lrint(static_cast<double>(x) * 32768.0);
    return static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L));
}

}  // namespace

TakeWriter::TakeWriter(AudioEngine& engine, int fd, std::shared_ptr<CaptureStream> capture,
                       int eventId)
    : m_engine(engine), m_client(engine, "TakeWriter"), m_fd(fd), m_capture(std::move(capture)),
      m_eventId(eventId),
      // Room for a chunk of whole frames, however many channels the capture has.
      m_floats(kChunkFrames * std::size_t(m_capture->channels())),
      m_samples(kChunkFrames * std::size_t(m_capture->channels()))
{
}

TakeWriter::~TakeWriter()
{
    finish();
}

void TakeWriter::start()
{
    m_thread = std::thread([this] { run(); });
}

void TakeWriter::finish()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_wakeLock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::array<unsigned char, TakeWriter::kHeaderBytes> TakeWriter::header(const WaveFormat& format,
                                                                       std::int64_t dataBytes)
{
    const auto data =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(dataBytes, 0, kMaxDataBytes));
    std::array<unsigned char, kHeaderBytes> h{'R', 'I', 'F', 'F', 0,   0,   0,   0,
                                              'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    putLe32(&h[4], data + 36);
    putLe32(&h[16], 16);
    putLe16(&h[20], format.formatTag);
    putLe16(&h[22], format.channels);
    putLe32(&h[24], format.samplesPerSec);
    putLe32(&h[28], format.avgBytesPerSec);
    putLe16(&h[32], format.blockAlign);
    putLe16(&h[34], format.bitsPerSample);
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    putLe32(&h[40], data);
    return h;
}

bool TakeWriter::writeAll(int fd, const unsigned char* bytes, std::size_t count)
{
    return writeFully(fd, bytes, count, -1);
}

bool TakeWriter::repair(const char* path)
{
    const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    bool changed = false;
    struct stat st {
    };
    unsigned char h[kHeaderBytes];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kHeaderBytes
        && ::pread(fd, h, kHeaderBytes, 0) == kHeaderBytes && std::memcmp(h, "RIFF", 4) == 0
        && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 && getLe32(h + 16) == 16
        && std::memcmp(h + 36, "data", 4) == 0) {
        const std::int64_t blockAlign = std::max<std::int64_t>(1, getLe16(h + 32));
        const std::int64_t held = std::min<std::int64_t>(st.st_size - kHeaderBytes, kMaxDataBytes);
        const std::int64_t data = held - held % blockAlign;
        if (getLe32(h + 40) != std::uint32_t(data)
            || getLe32(h + kRiffSizeOffset) != std::uint32_t(data + 36))
            changed = writeSizes(fd, data) && ::fsync(fd) == 0;
    }
    ::close(fd);
    return changed;
}

bool TakeWriter::writeSizes(int fd, std::int64_t dataBytes)
{
    // Only the sizes change; the format fields stay as they were written.
    const auto h = header(WaveFormat{}, dataBytes);
    return writeFully(fd, &h[kRiffSizeOffset], 4, kRiffSizeOffset)
           && writeFully(fd, &h[kDataChunkOffset], 8, kDataChunkOffset);
}

void TakeWriter::run()
{
    auto lastSync = std::chrono::steady_clock::now();
    std::int64_t synced = 0;
    for (;;) {
        bool stopping;
        {
            std::unique_lock lock(m_wakeLock);
            m_wake.wait_for(lock, kDrainInterval, [this] { return m_stop; });
            stopping = m_stop;
        }
        // Once stopping is seen the capture has ended: this last drain takes everything.
        const bool appended = drain();
        const auto now = std::chrono::steady_clock::now();
        if (!failed() && (stopping || now - lastSync >= kSyncInterval)) {
            // The sizes follow the data only once the data is on the disk.
            const std::int64_t bytes = bytesWritten();
            if (bytes != synced) {
                if (::fdatasync(m_fd) != 0 || !writeSizes(m_fd, bytes))
                    fail(errno ? errno : EIO);
                else
                    synced = bytes;
            }
            lastSync = now;
        }
        if (appended)
            m_engine.signalEvent(m_eventId);
        if (stopping)
            return;
    }
}

bool TakeWriter::drain()
{
    bool appended = false;
    for (;;) {
        if (!failed() && m_capture->droppedFrames() > 0)
            fail(0);  // the ring overflowed: sound is missing from here on
        const std::size_t n = m_capture->read(m_floats.data(), kChunkFrames);
        if (n == 0 || failed())
            return appended;  // after a failure what arrives is let go
        if (firstEngineFrame() < 0)
            m_firstFrame.store(m_capture->nextReadEngineFrame() - static_cast<std::int64_t>(n),
                               std::memory_order_release);
        const std::size_t count = n * std::size_t(m_capture->channels());
        for (std::size_t i = 0; i < count; ++i)
            m_samples[i] = toSample(m_floats[i]);
        if (append(m_samples.data(), count))
            appended = true;
    }
}

bool TakeWriter::append(const std::int16_t* samples, std::size_t count)
{
    const std::int64_t before = bytesWritten();
    const auto bytes = static_cast<std::int64_t>(count * sizeof(std::int16_t));
    if (before + bytes > kMaxDataBytes) {
        fail(EFBIG);
        return false;
    }
    errno = 0;
    if (!writeAll(m_fd, reinterpret_cast<const unsigned char*>(samples),
                  static_cast<std::size_t>(bytes))) {
        fail(errno ? errno : ENOSPC);
        return false;
    }
    m_bytes.store(before + bytes, std::memory_order_release);
    return true;
}

void TakeWriter::fail(int error)
{
    m_errno.store(error, std::memory_order_release);
    m_failed.store(true, std::memory_order_release);
    // Keep what was wholly written, and a header that says so. Shortening a file and rewriting
    // its first bytes need no new space on a full disk.
    const std::int64_t bytes = bytesWritten();
    if (::ftruncate(m_fd, kHeaderBytes + bytes) == 0)
        ::lseek(m_fd, 0, SEEK_END);
    writeSizes(m_fd, bytes);
    ::fdatasync(m_fd);
    m_engine.signalEvent(m_eventId);
}

}  // namespace tunelarke
