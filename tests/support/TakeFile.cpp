/*
 * Turns samples into WAV bytes and reads them back as little-endian numbers. The writer builds the
 * whole file in memory before it opens the target. Reads past the end give zero, and an unreadable
 * file gives no bytes.
 */
#include "TakeFile.h"

#include <cmath>

#include <QFile>

namespace tunelarke::test
{

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

std::uint16_t le16(const QByteArray& bytes, int offset)
{
    if (offset + 2 > bytes.size())
        return 0;
    // Read as unsigned, since a plain char of 0x80 or more may be negative and its sign bits would
    // spoil the OR.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const QByteArray& bytes, int offset)
{
    return le16(bytes, offset) | (std::uint32_t(le16(bytes, offset + 2)) << 16);
}

std::vector<std::int16_t> takeSamples(const QByteArray& bytes)
{
    std::vector<std::int16_t> out;
    // An odd last byte is dropped: 47 bytes give one sample, from bytes 44 and 45.
    for (int i = 44; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(le16(bytes, i)));
    return out;
}

std::vector<std::int16_t> toPcm16(const std::vector<float>& samples)
{
    std::vector<std::int16_t> out;
    out.reserve(samples.size());
    for (float v : samples)
        out.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0f)));
    return out;
}

bool writePcm16(const QString& path, const std::vector<std::int16_t>& samples)
{
    QByteArray out;
    const auto le = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes, so 100 samples give 200 + 36 = 236.
    le(data + 36, 4);
    out.append("WAVEfmt ");
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(44100, 4);
    le(88200, 4);
    le(2, 2);
    le(16, 2);
    out.append("data");
    le(data, 4);
    for (std::int16_t s : samples)
        le(static_cast<std::uint16_t>(s), 2);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

}  // namespace tunelarke::test
