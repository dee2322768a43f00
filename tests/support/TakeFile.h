#pragma once

#include <QByteArray>
#include <QString>

#include <sys/resource.h>

#include <csignal>

#include <cstdint>
#include <vector>

// Reading back a take file as bytes, for tests that check its header and samples exactly.
namespace tunelarke::test
{

QByteArray readBytes(const QString& path);
std::uint32_t le32(const QByteArray& bytes, int offset);
std::uint16_t le16(const QByteArray& bytes, int offset);
// The 16-bit samples after a 44-byte header.
std::vector<std::int16_t> takeSamples(const QByteArray& bytes);
// Float samples (-1..1) as 16-bit samples, rounded.
std::vector<std::int16_t> toPcm16(const std::vector<float>& samples);
// Writes 16-bit mono samples at 44100 Hz as a WAV file.
bool writePcm16(const QString& path, const std::vector<std::int16_t>& samples);

// While it lives, no file this process writes may grow past `bytes`: the system refuses the
// write, as on a full disk (and as it does for root too).
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool applied() const { return m_applied; }

  private:
    rlimit m_saved{};
    bool m_applied = false;
};

}  // namespace tunelarke::test
