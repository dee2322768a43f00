// tunelarke-tool kar: a karaoke file's lyrics, words and titles as JSON, or followed word by word.
#include "KarInspect.h"

#include "ProcessCpu.h"

#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/midi/Sequencer.h"
#include "engine/midi/SoundFontBank.h"
#include "karaoke/Karaoke.h"
#include "platform/ScriptedDialogs.h"

#include <QElapsedTimer>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace tunelarke
{

namespace
{

// Writes one compact object a line and flushes it, so that a program reading through a pipe gets
// each word when it is raised and not when a buffer fills.
void printJson(const QJsonObject& object)
{
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, static_cast<std::size_t>(json.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Plays the song in real time on the null backend and prints each word as it is raised.
int follow(const QString& path)
{
    // Started before the engine is made and the file opened, so wall_s covers the loading too, not
    // just the playing.
    QElapsedTimer wall;
    wall.start();
    // The order of these locals matters: they are destroyed in reverse, so the song goes before
    // the sequencer it plays through, and the sequencer before the engine and the bank it refers
    // to.
    SoundFontBank bank;
    NullBackendOptions options;
    options.realtime = true;
    auto engine = createNullEngine(options);
    Sequencer sequencer(*engine, bank);
    ScriptedDialogs dialogs;
    Karaoke song(sequencer, dialogs);
    if (!song.OpenDevice(path)) {
        // The song reports a failure through its dialogs. The scripted ones record what was shown,
        // which is printed here in place of a window.
        for (const ShownDialog& d : dialogs.shown())
            std::fprintf(stderr, "kar --follow: %s\n", qPrintable(d.text));
        return 1;
    }
    // Connected before Play, so that the first word is not missed. The lambda holds references to
    // locals, which is fine while it is called within this function.
    QObject::connect(
        &song, &Karaoke::Playing,
        [&](const QString& word, int, int, const QString&, const QString&, const QString&) {
            // The index counts from 1 while the list counts from 0: word 1 is LyricWords()[0].
            // Printing due beside pos shows how late the word was raised; due 1200 with pos 1207
            // is 7 ms late.
            const int index = song.WordIndex();
            printJson(QJsonObject{{QStringLiteral("index"), index},
                                  {QStringLiteral("word"), word},
                                  {QStringLiteral("due"),
                                   song.LyricWords()[static_cast<std::size_t>(index - 1)].Time},
                                  {QStringLiteral("pos"), song.CurrentPosition()}});
        });
    song.Play();
    song.CloseDevice();
    // The CPU figure is read without a starting value to subtract, so it is the process's total,
    // start-up included.
    printJson(QJsonObject{{QStringLiteral("cpu_s"), processCpuSeconds()},
                          {QStringLiteral("wall_s"), wall.elapsed() / 1000.0}});
    return 0;
}

}  // namespace

// Handles --follow first, then expects exactly one file. The exit code is 0 once the file has been
// read, whether or not lyrics were found, so a caller has to look at IsLyric.
int runKar(const QStringList& args)
{
    if (args.size() == 2 && args[0] == QLatin1String("--follow"))
        return follow(args[1]);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tunelarke-tool kar [--follow] FILE\n");
        return 2;
    }
    // Made without a sequencer or dialogs: reading the lyrics needs no sound engine, unlike
    // follow.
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
    // Null means that the song has no list of titles, which a reader can tell apart from an empty
    // list.
    out[QStringLiteral("Titles")] = song.Titles()
                                        ? QJsonValue(QJsonArray::fromStringList(*song.Titles()))
                                        : QJsonValue(QJsonValue::Null);
    out[QStringLiteral("LyricWords")] = words;
    // Read before TextLyric, which rebuilds the lines from the lyric window.
    out[QStringLiteral("LyricLines")] = QJsonArray::fromStringList(song.LyricLines());
    // The text is asked for only when there are lyrics; otherwise the field is present but empty,
    // so the object has the same keys for either kind of file.
    out[QStringLiteral("TextLyric")] = song.IsLyric() ? song.TextLyric() : QString();
    printJson(out);
    return 0;
}

}  // namespace tunelarke
