// Reading standard MIDI files, bounded and safe against broken ones.
#include "MidiFile.h"

#include "engine/FileAccess.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace tunelarke
{

namespace
{

std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8)
           | p[3];
}

std::uint32_t le32(const std::uint8_t* p)
{
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8)
           | p[0];
}

bool idAt(const std::vector<std::uint8_t>& b, std::size_t at, const char* id)
{
    return at + 4 <= b.size() && std::memcmp(b.data() + at, id, 4) == 0;
}

// A variable-length quantity of at most four bytes, never read past `end`.
bool readVlq(const std::vector<std::uint8_t>& b, std::size_t& at, std::size_t end,
             std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end)
            return false;
        const std::uint8_t byte = b[at++];
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return true;
    }
    return true;  // an over-long quantity: take the four bytes read
}

// Data bytes of a channel message by its kind.
int dataLength(std::uint8_t status)
{
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Data bytes of the system common messages that may stand (illegally) in a track.
int systemLength(std::uint8_t status)
{
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;  // F4 F5 F6 and the real-time bytes F8..FE carry none
    }
}

}  // namespace

MidiFile MidiFile::load(const QString& path)
{
    MidiFile file;
    if (!QFileInfo::exists(path)) {
        file.m_status = Status::NotFound;
        file.m_error = QStringLiteral("it does not exist");
        return file;
    }
    QByteArray data;
    if (SoundError why; !readRegularFile(path, kMaxMidiFileBytes, &data, &why)) {
        file.m_status = why.number == kErrFileTooLarge ? Status::Damaged : Status::ReadError;
        file.m_error = why.text;
        return file;
    }
    return parse(std::vector<std::uint8_t>(data.begin(), data.end()));
}

MidiFile MidiFile::parse(std::vector<std::uint8_t> bytes)
{
    MidiFile file;
    file.m_bytes = std::move(bytes);
    const auto& b = file.m_bytes;
    std::size_t start = 0, end = b.size();

    // RMI: RIFF <size> RMID, then chunks; the "data" chunk holds the Standard MIDI File.
    if (idAt(b, 0, "RIFF") && idAt(b, 8, "RMID")) {
        for (std::size_t at = 12; at + 8 <= b.size();) {
            const std::size_t length = le32(b.data() + at + 4);
            if (idAt(b, at, "data")) {
                start = at + 8;
                end = std::min(b.size(), start + length);
                break;
            }
            at += 8 + length + (length & 1);
        }
    }
    file.m_status = file.parseSmf(start, end) ? Status::Ok : Status::NotMidi;
    if (file.m_status == Status::NotMidi) {
        file.m_error = QStringLiteral("it is not a MIDI file");
    } else if (const double soundMs =
                   file.tempoMap().msAt(static_cast<double>(file.lastSoundTick()));
               soundMs > kMaxSongMs) {
        // A garbage delta puts a note days into the song: no song is that long.
        file.m_status = Status::Damaged;
        file.m_error = QStringLiteral("it is damaged (its events reach %1 hours in)")
                           .arg(soundMs / 3600000.0, 0, 'f', 0);
    }
    return file;
}

bool MidiFile::parseSmf(std::size_t start, std::size_t end)
{
    const auto& b = m_bytes;
    if (!idAt(b, start, "MThd") || start + 8 > end)
        return false;
    const std::size_t headerLength = be32(b.data() + start + 4);
    const std::size_t header = start + 8;
    if (headerLength >= 6 && header + 6 <= end) {
        m_format = (b[header] << 8) | b[header + 1];
        m_division = (b[header + 4] << 8) | b[header + 5];
    }
    // Chunks follow the header; only "MTrk" ones are tracks, others are skipped.
    std::size_t at = header + std::min<std::size_t>(headerLength, end - header);
    while (at + 8 <= end) {
        const std::size_t length = be32(b.data() + at + 4);
        const std::size_t body = at + 8;
        const std::size_t bodyEnd = length > end - body ? end : body + length;
        if (idAt(b, at, "MTrk"))
            parseTrack(body, bodyEnd, static_cast<std::uint16_t>(m_tracks.size()));
        at = bodyEnd;
    }
    return !m_tracks.empty();
}

void MidiFile::parseTrack(std::size_t at, std::size_t end, std::uint16_t index)
{
    const auto& b = m_bytes;
    std::vector<MidiEvent> events;
    std::int64_t tick = 0;
    std::uint8_t running = 0;
    while (at < end) {
        std::uint32_t delta = 0;
        if (!readVlq(b, at, end, delta) || at >= end)
            break;
        tick += delta;
        MidiEvent e;
        e.tick = tick;
        e.track = index;
        std::uint8_t status = b[at];
        if (status & 0x80) {
            ++at;
        } else if (running) {
            status = running;  // running status: this byte is already data
        } else {
            ++at;  // a data byte with no status to run on: skip it
            continue;
        }
        e.status = status;

        if (status == 0xFF || status == 0xF0 || status == 0xF7) {
            // Meta events carry a type; both they and sysex carry a length and a payload, cut
            // short at the end of the track.
            if (status == 0xFF) {
                if (at >= end)
                    break;
                e.type = b[at++];
            }
            std::uint32_t length = 0;
            if (!readVlq(b, at, end, length))
                break;
            e.offset = static_cast<std::uint32_t>(at);
            e.length = static_cast<std::uint32_t>(std::min<std::size_t>(length, end - at));
            at += e.length;
            events.push_back(e);
            if (status == 0xFF && e.type == 0x2F)
                break;  // end of track
        } else if (status > 0xF0) {
            // System messages have no place in a file; step over them and their data.
            at = std::min(end, at + systemLength(status));
        } else {
            running = status;
            const int n = dataLength(status);
            if (at + n > end)
                break;
            e.data1 = b[at] & 0x7F;
            e.data2 = n == 2 ? b[at + 1] & 0x7F : 0;
            at += n;
            events.push_back(e);
        }
    }
    m_tracks.push_back(std::move(events));
}

int MidiFile::playedTrackCount() const
{
    return static_cast<int>(m_tracks.size());
}

std::int64_t MidiFile::trackStart(std::size_t track) const
{
    // Format 2 holds sequences that play one after another: each starts where the one before
    // it ended.
    std::int64_t start = 0;
    if (m_format == 2)
        for (std::size_t t = 0; t < track && t < m_tracks.size(); ++t)
            if (!m_tracks[t].empty())
                start += m_tracks[t].back().tick;
    return start;
}

std::vector<MidiEvent> MidiFile::playOrder() const
{
    std::vector<MidiEvent> all;
    for (int t = 0; t < playedTrackCount(); ++t) {
        const std::int64_t start = trackStart(std::size_t(t));
        for (MidiEvent e : m_tracks[t]) {
            e.tick += start;
            all.push_back(e);
        }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    return all;
}

TempoMap MidiFile::tempoMap() const
{
    std::vector<std::pair<std::int64_t, std::uint32_t>> tempos;
    for (const MidiEvent& e : playOrder())
        if (e.isMeta() && e.type == 0x51 && e.length >= 3) {
            const auto p = payload(e);
            tempos.emplace_back(e.tick,
                                (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
        }
    return TempoMap(m_division, tempos);
}

std::int64_t MidiFile::lastSoundTick() const
{
    std::int64_t last = -1;
    for (int t = 0; t < playedTrackCount(); ++t)
        for (auto e = m_tracks[t].rbegin(); e != m_tracks[t].rend(); ++e) {
            const bool note = (e->status & 0xE0) == 0x80;
            const bool words = e->isMeta() && (e->type == 0x01 || e->type == 0x05);
            if (note || words) {
                last = std::max(last, trackStart(std::size_t(t)) + e->tick);
                break;
            }
        }
    return last >= 0 ? last : lastTick();
}

std::int64_t MidiFile::lastTick() const
{
    std::int64_t last = 0;
    for (int t = 0; t < playedTrackCount(); ++t)
        if (!m_tracks[t].empty())
            last = std::max(last, trackStart(std::size_t(t)) + m_tracks[t].back().tick);
    return last;
}

}  // namespace tunelarke
