#include "TakeWriter.h"

#include "platform/AudioEngine.h"
#include "platform/CaptureStream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tunelarke
{

namespace
{

constexpr auto kDrainInterval = std::chrono::milliseconds(50);
constexpr auto kSyncInterval = std::chrono::seconds(2);
constexpr std::size_t kChunkFrames = 8192;

void putLe32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

bool writeAt(int fd, const unsigned char* bytes, std::size_t n, off_t offset)
{
    while (n > 0) {
        const ssize_t done = ::pwrite(fd, bytes, n, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        n -= static_cast<std::size_t>(done);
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
    : m_engine(engine), m_fd(fd), m_capture(std::move(capture)), m_eventId(eventId),
      m_floats(kChunkFrames), m_samples(kChunkFrames)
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

bool TakeWriter::writeSizes(int fd, std::int64_t dataBytes)
{
    const auto data =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(dataBytes, 0, kMaxDataBytes));
    unsigned char riff[4];
    putLe32(riff, data + 36);
    unsigned char chunk[8] = {'d', 'a', 't', 'a'};
    putLe32(chunk + 4, data);
    return writeAt(fd, riff, sizeof riff, kRiffSizeOffset)
           && writeAt(fd, chunk, sizeof chunk, kDataChunkOffset);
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
        for (std::size_t i = 0; i < n; ++i)
            m_samples[i] = toSample(m_floats[i]);
        if (append(m_samples.data(), n))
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
    const auto* p = reinterpret_cast<const unsigned char*>(samples);
    std::int64_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(m_fd, p + done, static_cast<std::size_t>(bytes - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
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
