#include "KarInspect.h"

#include "karaoke/Karaoke.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace tunelarke {

int runKar(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tunelarke-tool kar FILE\n");
        return 2;
    }
    Karaoke song;
    song.ReadSong(args[0]);

    QJsonArray words;
    for (const LyricWord& w : song.LyricWords())
        words.append(QJsonObject{{QStringLiteral("Time"), w.Time},
                                 {QStringLiteral("Duration"), w.Duration},
                                 {QStringLiteral("Text"), w.Text},
                                 {QStringLiteral("Length"), w.Length},
                                 {QStringLiteral("WordStart"), w.WordStart},
                                 {QStringLiteral("Line"), w.Line}});
    QJsonObject out;
    out[QStringLiteral("IsLyric")] = song.IsLyric();
    out[QStringLiteral("QuarterNote")] = song.QuarterNote();
    out[QStringLiteral("MsPerTick")] = song.MsPerTick();
    out[QStringLiteral("Titles")] = song.Titles() ? QJsonValue(QJsonArray::fromStringList(*song.Titles()))
                                                   : QJsonValue(QJsonValue::Null);
    out[QStringLiteral("LyricWords")] = words;
    // Read before TextLyric, which rebuilds the lines from the lyric window.
    out[QStringLiteral("LyricLines")] = QJsonArray::fromStringList(song.LyricLines());
    out[QStringLiteral("TextLyric")] = song.IsLyric() ? song.TextLyric() : QString();
    const QByteArray json = QJsonDocument(out).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, static_cast<std::size_t>(json.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}

}  // namespace tunelarke
