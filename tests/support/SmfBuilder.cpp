/*
 * Assembles MIDI files in memory and writes byte lists to disk. A track builder appends to one
 * growing list in the order of the calls, so a delta time has to come before its event; the chunk
 * function then puts id and length in front, and the file function joins header and tracks. The
 * song function runs that whole path from a list of notes. Order and completeness are not checked:
 * a track without an end event is written as it stands.
 */
#include "SmfBuilder.h"

#include <algorithm>

#include <QFile>

#include <cstring>

namespace tunelarke::test
{

std::vector<std::uint8_t> vlq(std::uint32_t value)
{
    // The lowest seven bits form the last byte, the one without the high bit; higher groups go in
    // front with it set. 200 becomes 0x81 0x48, and 0 still gives one byte. Values from 2^28 up
    // take five bytes, while the MIDI file format allows four.
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7)
        out.insert(out.begin(), static_cast<std::uint8_t>((value & 0x7F) | 0x80));
    return out;
}

TrackBuilder& TrackBuilder::delta(std::uint32_t ticks)
{
    const auto v = vlq(ticks);
    m_data.insert(m_data.end(), v.begin(), v.end());
    return *this;
}

TrackBuilder& TrackBuilder::bytes(std::initializer_list<std::uint8_t> b)
{
    m_data.insert(m_data.end(), b.begin(), b.end());
    return *this;
}

TrackBuilder& TrackBuilder::meta(std::uint32_t ticks, std::uint8_t type,
                                 const std::vector<std::uint8_t>& data)
{
    delta(ticks).bytes({0xFF, type});
    // The length is itself a variable-length quantity, so 200 bytes of data need two length bytes.
    const auto length = vlq(static_cast<std::uint32_t>(data.size()));
    m_data.insert(m_data.end(), length.begin(), length.end());
    m_data.insert(m_data.end(), data.begin(), data.end());
    return *this;
}

TrackBuilder& TrackBuilder::tempo(std::uint32_t ticks, std::uint32_t usPerQuarter)
{
    // Three bytes, highest first: 500000 becomes 07 A1 20. Bits above the 24th are dropped, so
    // 16777215 is the largest tempo that survives.
    return meta(ticks, 0x51,
                {static_cast<std::uint8_t>(usPerQuarter >> 16),
                 static_cast<std::uint8_t>(usPerQuarter >> 8),
                 static_cast<std::uint8_t>(usPerQuarter)});
}

TrackBuilder& TrackBuilder::text(std::uint32_t ticks, std::uint8_t type, const char* utf8)
{
    // The text ends at its first null byte, which is not written; the length field alone marks the
    // end in the file.
    return meta(ticks, type, std::vector<std::uint8_t>(utf8, utf8 + std::strlen(utf8)));
}

TrackBuilder& TrackBuilder::endOfTrack(std::uint32_t ticks)
{
    return meta(ticks, 0x2F, {});
}

std::vector<std::uint8_t> chunk(const char* id, const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> out(id, id + 4);
    // The length counts the body without the 8 bytes of id and length: 300 gives 00 00 01 2C. `id`
    // must have at least four characters.
    const auto n = static_cast<std::uint32_t>(body.size());
    out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::uint8_t> smf(int format, int division, const std::vector<TrackBuilder>& tracks)
{
    const auto n = tracks.size();
    // The header body is three 16-bit fields, highest byte first: format, track count, division.
    // Division 500 is written as 01 F4.
    std::vector<std::uint8_t> out =
        chunk("MThd", {0, static_cast<std::uint8_t>(format), static_cast<std::uint8_t>(n >> 8),
                       static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(division >> 8),
                       static_cast<std::uint8_t>(division)});
    for (const TrackBuilder& t : tracks) {
        const auto c = chunk("MTrk", t.data());
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

namespace
{
void appendId(std::vector<std::uint8_t>& out, const char* id)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(id[i]));
}
void appendLe32(std::vector<std::uint8_t>& out, std::size_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}
}  // namespace

std::vector<std::uint8_t> rmid(const std::vector<std::uint8_t>& midi)
{
    std::vector<std::uint8_t> body;
    appendId(body, "RMID");
    // A chunk before the data, as real RMI files carry; RIFF lengths are little-endian.
    appendId(body, "LIST");
    // The 4 counts just the "INFO" that follows, so this list is empty.
    appendLe32(body, 4);
    appendId(body, "INFO");
    appendId(body, "data");
    appendLe32(body, midi.size());
    for (std::uint8_t b : midi)
        body.push_back(b);
    std::vector<std::uint8_t> out;
    appendId(out, "RIFF");
    // The outer length covers "RMID" and both chunks, 24 bytes plus the MIDI data; for 100 bytes
    // of MIDI it is 124.
    appendLe32(out, body.size());
    for (std::uint8_t b : body)
        out.push_back(b);
    return out;
}

bool writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QFile f(path);
    // Opening for writing only empties a file that already exists, so no old bytes remain behind
    // shorter content.
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
           == static_cast<qint64>(bytes.size());
}

std::vector<std::uint8_t> song(const std::vector<Note>& notes, std::uint32_t endMs,
                               std::uint32_t tempo,
                               const std::vector<std::pair<int, int>>& programs)
{
    struct Timed {
        std::uint32_t at;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Timed> events;
    for (const auto& [channel, program] : programs)
        events.push_back(
            {0, {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(program)}});
    // The channel is merged into the low half of the status byte, so it must be 0 to 15. Times
    // serve directly as ticks.
    for (const Note& n : notes) {
        events.push_back(
            {n.startMs,
             {static_cast<std::uint8_t>(0x90 | n.channel), static_cast<std::uint8_t>(n.key), 100}});
        events.push_back(
            {n.startMs + n.lengthMs,
             {static_cast<std::uint8_t>(0x80 | n.channel), static_cast<std::uint8_t>(n.key), 0}});
    }
    // Equal times keep the order of insertion: programs come before notes at tick 0, and with
    // notes listed in time order, the end of one comes before the start of the next on the same
    // key.
    std::stable_sort(events.begin(), events.end(),
                     [](const Timed& a, const Timed& b) { return a.at < b.at; });
    TrackBuilder t;
    t.tempo(0, tempo);
    std::uint32_t now = 0;
    for (const Timed& e : events) {
        // Absolute times become distances: events at 0, 500 and 750 get deltas 0, 500 and 250. The
        // sort keeps this unsigned difference from going below zero.
        t.delta(e.at - now);
        for (std::uint8_t b : e.bytes)
            t.bytes({b});
        now = e.at;
    }
    // `endMs` must not lie before the last event, as the difference is unsigned.
    t.endOfTrack(endMs - now);
    return smf(0, kDivision, {t});
}

}  // namespace tunelarke::test
