#pragma once

#include "platform/TempoMap.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tunelarke {

// One entry of a karaoke song's word list: one per meta-event marker met in the lyric track.
struct LyricWord {
    double Time = 0.0;      // ms: when the song reaches it, the next entry becomes current
    double Duration = 0.0;  // ms: this entry's Time minus the previous entry's
    QString Text;           // the lyric without its line mark; empty for anything else
    int Length = 0;         // characters of Text
    int WordStart = 0;      // character position of the word within its line
    int Line = 0;           // index into LyricLines
};

// A karaoke song: its lyrics read out of the file, word by word with their times, line by line
// with their text, and its titles and time signature. UI thread only.
class Karaoke : public QObject {
    Q_OBJECT
public:
    explicit Karaoke(QObject* parent = nullptr);

    // Reads a song's lyrics: time signature, tempo and division, lyric detection, lyric window,
    // then ListWords and BuildLines. Reports nothing: a song whose lyrics cannot be read simply
    // has none (or those read up to the problem). Opening a song runs it; the inspection tool
    // calls it directly.
    void ReadSong(const QString& fileName);
    // The word list (with the titles) from the lyric window. Nothing when IsLyric is false.
    void ListWords();
    // The lines and the whole text from the lyric window. Nothing when IsLyric is false.
    void BuildLines();

    bool IsLyric() const { return m_isLyric; }
    QString QuarterNote() const { return m_quarterNote; }
    double MsPerTick() const { return m_msPerTick; }
    // The song's title lines, in file order; none until a lyric song has been read.
    const std::optional<QStringList>& Titles() const { return m_titles; }
    void setTitles(std::optional<QStringList> titles) { m_titles = std::move(titles); }
    // The whole lyric text, a carriage return and line feed where each line starts. Reading it
    // rebuilds the lines from the lyric window first.
    QString TextLyric();
    // Entry 0 is an empty placeholder; real entries start at 1.
    const std::vector<LyricWord>& LyricWords() const { return m_words; }
    // Line 0 holds lyric text met before the first line mark.
    const QStringList& LyricLines() const { return m_lines; }

protected:
    // Empties the word and line lists (one empty entry 0 each).
    void clearLyrics();
    void setIsLyric(bool lyric) { m_isLyric = lyric; }

private:
    bool m_isLyric = false;
    QString m_quarterNote;
    double m_msPerTick = 0.0;
    std::optional<QStringList> m_titles;
    QString m_textLyric;
    std::vector<LyricWord> m_words{LyricWord{}};
    QStringList m_lines{QString()};

    QByteArray m_window;       // the lyric track's bytes and the 100 after them
    bool m_utf8 = false;       // the window's texts are UTF-8 (else Windows-1252)
    std::uint32_t m_firstDelta = 0;  // ticks before the lyric track's first event
    TempoMap m_tempoMap;       // the song's own, for word times
};

}  // namespace tunelarke
