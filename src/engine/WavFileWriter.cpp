// Writing stereo float frames to a WAV file from a thread of its own.
#include "WavFileWriter.h"

#include "FileAccess.h"

#include <QFile>

#include <sys/stat.h>

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace tunelarke
{

WavFileWriter::~WavFileWriter()
{
    close();
}

bool WavFileWriter::open(const QString& path, SoundError* error)
{
    // A writer that is already open finishes its old file first; assigning to a thread that is
    // still joinable would terminate the program.
    close();
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    m_file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!m_file) {
        setSoundError(error, kErrFileUnwritable,
                      QStringLiteral("cannot write %1: %2")
                          .arg(path, QString::fromUtf8(sf_strerror(nullptr))));
        return false;
    }
    ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(userFileMode()));
    // An earlier close() leaves this true, so it is cleared before the thread starts; otherwise
    // run() would drain once and end.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

bool WavFileWriter::write(const float* frames, std::size_t count)  // real-time
{
    // Rounds down to whole frames so that left and right never swap: room for 7 floats takes 3
    // frames, 6 floats.
    const std::size_t fit = std::min(count, m_ring.writable() / 2);
    const std::size_t pushed = m_ring.push(frames, fit * 2) / 2;
    // Counts only the frames that fitted, since flush() would wait forever for lost ones.
    m_handed.fetch_add(pushed, std::memory_order_release);
    return pushed == count;
}

std::size_t WavFileWriter::drain()
{
    std::array<float, 2 * 4096> chunk;
    std::size_t total = 0;
    for (;;) {
        // Whole frames only: the producer always pushes pairs, but may be midway.
        const std::size_t n =
            m_ring.pop(chunk.data(), (std::min(m_ring.readable(), chunk.size())) & ~std::size_t(1));
        if (n == 0)
            break;
        sf_writef_float(m_file, chunk.data(), static_cast<sf_count_t>(n / 2));
        total += n / 2;
        // Counted after the write, so flush() cannot return while a chunk is still on its way to
        // libsndfile.
        m_drained.fetch_add(n / 2, std::memory_order_release);
    }
    return total;
}

void WavFileWriter::run()
{
    while (!m_stop.load(std::memory_order_acquire)) {
        if (drain() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Picks up frames pushed between the last empty drain and the stop.
    drain();
}

void WavFileWriter::flush()
{
    if (!m_file)
        return;
    // The target is fixed on entry, so frames handed over later do not prolong the wait.
    const std::uint64_t target = m_handed.load(std::memory_order_acquire);
    while (m_drained.load(std::memory_order_acquire) < target)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void WavFileWriter::close()
{
    if (!m_file)
        return;
    // The order matters: the thread uses m_file until its last drain, so it is joined before the
    // file is closed.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    sf_close(m_file);
    m_file = nullptr;
}

}  // namespace tunelarke
