#include "Karaoke.h"

#include "LyricText.h"
#include "platform/MidiFile.h"

#include <QFile>

namespace tunelarke {

namespace {

constexpr int kWindowExtra = 100;  // bytes read past the lyric track's end

int byteAt(const QByteArray& b, qsizetype i)
{
    return static_cast<unsigned char>(b[i]);
}

// Where the lyric track's tag stands at or before `from`, in any letter case; -1 when nowhere.
qsizetype trackTagBefore(const QByteArray& song, qsizetype from)
{
    for (qsizetype i = std::min(from, song.size() - 4); i >= 0; --i)
        if (song.mid(i, 4).compare("MTRK", Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool startsWithLineMark(const QByteArray& text)
{
    return !text.isEmpty() && (text[0] == '/' || text[0] == '\\');
}

// The payloads of every FF 01 text event in the window.
QList<QByteArray> textPayloads(const QByteArray& window)
{
    QList<QByteArray> out;
    for (qsizetype p = window.indexOf("\xFF\x01"); p >= 0 && p + 2 < window.size();
         p = window.indexOf("\xFF\x01", p + 1))
        out << window.mid(p + 3, byteAt(window, p + 2));
    return out;
}

}  // namespace

Karaoke::Karaoke(QObject* parent) : QObject(parent) {}

void Karaoke::clearLyrics()
{
    m_words.assign(1, LyricWord{});
    m_lines = QStringList{QString()};
}

void Karaoke::ReadSong(const QString& fileName)
{
    QByteArray song;
    {
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly))
            song = file.readAll();
    }
    if (song.size() < 14)
        return;  // not even a header to take the division from

    // Time signature: the first FF 58 anywhere. A song without one is read as 4/4.
    int numerator = 4, denominator = 4;
    if (const qsizetype q = song.indexOf("\xFF\x58"); q >= 0) {
        if (q + 4 >= song.size())
            return;
        numerator = byteAt(song, q + 3);
        const int d = byteAt(song, q + 4);
        denominator = d >= 1 && d <= 10 ? 1 << d : d;
    }

    // Tempo and ticks: the first FF 51 anywhere, or 120 BPM when there is none.
    std::uint32_t tempo = TempoMap::kDefaultTempo;
    if (const qsizetype q = song.indexOf("\xFF\x51"); q >= 0) {
        if (q + 5 >= song.size())
            return;
        tempo = (std::uint32_t(byteAt(song, q + 3)) << 16) | (std::uint32_t(byteAt(song, q + 4)) << 8)
                | std::uint32_t(byteAt(song, q + 5));
    }
    const int division = (byteAt(song, 12) << 8) | byteAt(song, 13);
    if (division != 0)
        m_msPerTick = static_cast<double>(tempo) / (static_cast<double>(division) * 1000.0);
    m_quarterNote = QStringLiteral("%1/%2").arg(numerator).arg(denominator);

    // Word times follow the song's own tempo changes.
    const MidiFile midi = MidiFile::parse(std::vector<std::uint8_t>(song.begin(), song.end()));
    m_tempoMap = midi.ok() ? midi.tempoMap() : TempoMap(division, {{0, tempo}});

    // Lyric detection: a track named "W…" (Words) or a title line "@T".
    qsizetype marker = song.indexOf(QByteArray("\xFF\x03\x05\x57", 4));
    if (marker < 0)
        marker = song.indexOf("@T");
    if (marker < 0)
        return;
    m_isLyric = true;

    // The lyric window: the track that holds the marker, and 100 bytes more.
    m_window.clear();
    const qsizetype tag = trackTagBefore(song, marker);
    if (tag >= 0 && tag + 8 <= song.size()) {
        const qint64 length = (qint64(byteAt(song, tag + 4)) << 24) | (byteAt(song, tag + 5) << 16)
                              | (byteAt(song, tag + 6) << 8) | byteAt(song, tag + 7);
        m_window = song.mid(tag + 8, static_cast<qsizetype>(std::min<qint64>(length + kWindowExtra, song.size())));
    }
    // The delta before the track's first event starts the word clock.
    m_firstDelta = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(4, m_window.size()); ++i) {
        const int b = byteAt(m_window, i);
        m_firstDelta = (m_firstDelta << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    m_utf8 = true;
    for (const QByteArray& text : textPayloads(m_window))
        m_utf8 = m_utf8 && LyricText::isUtf8(text);

    ListWords();
    BuildLines();
}

void Karaoke::ListWords()
{
    if (!m_isLyric)
        return;
    m_titles = QStringList();
    const QByteArray& w = m_window;
    const qsizetype size = w.size();
    int line = 0, wordStart = 0;
    double ticks = m_firstDelta, previousTime = 0.0;
    qsizetype search = 0;
    for (;;) {
        const qsizetype p = w.indexOf('\xFF', search);
        if (p < 0 || p + 2 >= size)
            break;
        const int type = byteAt(w, p + 1);
        int n = byteAt(w, p + 2);
        QByteArray text;
        QByteArray payload = w.mid(p + 3, n);  // what a text event advances the word start by
        if (type == 1) {
            const QByteArray head = w.mid(p + 3, 2);  // read past the length byte, as it stands
            if (head == "@T") {
                if (n < 2)
                    break;
                m_titles->append(LyricText::properCase(LyricText::decode(payload.mid(2), m_utf8)));
            } else if (!head.startsWith('@')) {
                text = payload;
            }
        } else if (type == 47) {
            break;  // end of track
        }

        // The delta time that leads to the next event, judged by its first byte and by where a
        // 255 (the next meta event's marker) stands.
        if (p + 6 + n >= size)
            break;
        int b0 = byteAt(w, p + 3 + n), b1 = byteAt(w, p + 4 + n);
        const int b2 = byteAt(w, p + 5 + n), b3 = byteAt(w, p + 6 + n);
        if (b0 == 255)
            b0 = 0;
        if (b1 == 255)
            b1 = 0;
        search = p + 1;  // every FF byte is visited, also one inside a text or a delta

        if (startsWithLineMark(text)) {
            wordStart = 0;
            text.remove(0, 1);
            payload.remove(0, 1);
            --n;
            ++line;
        }

        double v;
        if (b0 < 128)
            v = b0;
        else if (b2 == 255)
            v = (b0 & 127) * 128 + (b1 & 127);
        else {
            v = ((b0 & 127) * 128 + (b1 & 127)) * 128 + (b2 & 127);
            if (b3 != 255)
                v = v * 128 + (b3 & 127);
        }
        ticks += v;

        LyricWord entry;
        entry.Time = m_tempoMap.msAt(ticks);
        entry.Duration = entry.Time - previousTime;
        previousTime = entry.Time;
        entry.Text = LyricText::decode(text, m_utf8);
        entry.Length = static_cast<int>(entry.Text.size());
        entry.WordStart = wordStart;
        entry.Line = line;
        m_words.push_back(entry);

        wordStart += type == 1 ? static_cast<int>(LyricText::decode(payload, m_utf8).size()) : n;
    }
}

void Karaoke::BuildLines()
{
    if (!m_isLyric)
        return;
    m_lines = QStringList{QString()};
    QString whole;
    const QByteArray& w = m_window;
    for (qsizetype p = w.indexOf("\xFF\x01"); p >= 0 && p + 2 < w.size(); p = w.indexOf("\xFF\x01", p + 1)) {
        const QByteArray bytes = w.mid(p + 3, byteAt(w, p + 2));
        QString piece;
        if (startsWithLineMark(bytes)) {
            piece = QStringLiteral("\r\n") + LyricText::decode(bytes.mid(1), m_utf8);
            m_lines.append(QString());
        } else if (bytes.startsWith('@')) {
            piece = QStringLiteral(" ");
        } else {
            piece = LyricText::decode(bytes, m_utf8);
        }
        whole += piece;
        const QString rest = piece.startsWith(QStringLiteral("\r\n")) ? piece.mid(2) : piece;
        // Only blanks are trimmed to judge it; what is kept keeps its blanks.
        qsizetype first = 0, last = rest.size();
        while (first < last && rest[first] == QLatin1Char(' '))
            ++first;
        while (last > first && rest[last - 1] == QLatin1Char(' '))
            --last;
        if (first < last)
            m_lines.last() += rest;
    }
    m_textLyric = whole;
}

QString Karaoke::TextLyric()
{
    BuildLines();
    return m_textLyric;
}

}  // namespace tunelarke
