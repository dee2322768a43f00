// tunelarke-tool transport-bench: how soon the take transport makes itself heard.
#include "TransportBench.h"

#include "app/TakeTransport.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/ClockedMusic.h"
#include "engine/EngineFactory.h"
#include "engine/midi/SoundFontBank.h"
#include "platform/AppPaths.h"
#include "platform/ScriptedDialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <sndfile.h>

#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace tunelarke
{

namespace
{

// MIDI files store numbers with the high byte first: 480 becomes 00 00 01 E0.
QByteArray be32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
}

// The length counts the events alone, without the eight bytes of tag and length before them.
QByteArray track(const QByteArray& events)
{
    return QByteArray("MTrk") + be32(std::uint32_t(events.size())) + events;
}

// A MIDI song of one held note from its first tick, `seconds` long; with a lyric track (a word
// every quarter note) for a karaoke song.
QByteArray midiSong(int seconds, bool lyrics)
{
    const int quarters = seconds * 2;  // 120 BPM, 480 ticks a quarter
    // The byte strings here are given their lengths because they contain zeros, at which a plain C
    // string would end.
    QByteArray notes("\x00\xC0\x00\x00\x90\x3C\x64", 7);
    // Note off after the whole song: a variable-length delta of quarters × 480 ticks.
    std::uint32_t ticks = std::uint32_t(quarters) * 480;
    // Seven bits go in each byte, the lowest group last, and all but the last byte have the top
    // bit set. Six seconds are 12 quarters or 5760 ticks: the low seven bits are 00 and the
    // remaining 45 becomes AD, so the delta is AD 00.
    QByteArray vlq;
    vlq.prepend(char(ticks & 0x7F));
    while (ticks >>= 7)
        vlq.prepend(char(0x80 | (ticks & 0x7F)));
    notes += vlq + QByteArray("\x80\x3C\x00\x00\xFF\x2F\x00", 7);
    QByteArray header = QByteArray("MThd") + be32(6) + QByteArray("\x00\x01\x00\x02\x01\xE0", 6);
    if (!lyrics)
        return header + track(notes);
    // Byte 11 is the low byte of the header's track count, after the tag, the length and the
    // format. The karaoke song has three tracks: an empty one, the words and the notes.
    header[11] = 3;
    QByteArray words = QByteArray("\x00\xFF\x03\x05Words", 9);
    // The first word falls on the first tick and each later one a quarter after the last: 480 is 3
    // × 128 + 96, written 83 60.
    for (int q = 0; q < quarters; ++q)
        words += (q == 0 ? QByteArray(1, '\0') : QByteArray("\x83\x60", 2))
                 + QByteArray("\xFF\x01\x03la ", 6);
    words += QByteArray("\x00\xFF\x2F\x00", 4);
    return header + track(QByteArray("\x00\xFF\x2F\x00", 4)) + track(words) + track(notes);
}

// Wraps a MIDI file in a RIFF container, whose sizes have the low byte first. The outer size
// counts the form name and the whole data chunk: 100 bytes of MIDI make a chunk of 108 and an
// outer size of 112.
QByteArray rmid(const QByteArray& midi)
{
    const auto le32 = [](std::uint32_t v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    const QByteArray data = QByteArray("data") + le32(std::uint32_t(midi.size())) + midi;
    return QByteArray("RIFF") + le32(std::uint32_t(4 + data.size())) + QByteArray("RMID") + data;
}

// True only when every byte was taken. The file is closed on return, before a player opens it.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Noise at a voice's level, 16 bits mono 44100 Hz, from its first sample.
bool writeNoise(const QString& path, double seconds)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    // The fixed seed repeats the same noise from run to run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-0.3f, 0.3f);
    std::vector<float> block(44100);
    bool ok = true;
    // Sound is written in whole seconds, so a fraction is rounded up: 2.5 s give three blocks. A
    // short write ends the loop and makes the result false.
    for (double done = 0; ok && done < seconds; done += 1.0) {
        for (float& s : block)
            s = level(random);
        ok = sf_writef_float(f, block.data(), sf_count_t(block.size())) == sf_count_t(block.size());
    }
    sf_close(f);
    return ok;
}

// Lets events run until `done` holds (checked every millisecond) or `timeoutMs` pass; the
// milliseconds from `clock`'s start until then, -1 on the time-out.
double waitUntil(const QElapsedTimer& clock, const std::function<bool()>& done, int timeoutMs)
{
    // The nested loop keeps the window, its timers and the transport working during the wait. The
    // time-out counts from the clock's start and not from this call, so a caller whose clock is
    // already running must allow for the time gone by.
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    double at = -1.0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) {
            at = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        } else if (clock.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    // A condition that already holds is answered at once, without waiting for the first poll.
    if (done())
        return double(clock.nsecsElapsed()) / 1e6;
    poll.start(1);
    loop.exec();
    return at;
}

}  // namespace

// Drives the real main window through its transport with scripted file answers. It first times a
// record press for each kind of song, then puts a long noise file in place of the take and times
// the end of recording and a restart of playback. A sound counts as heard when the engine's heard
// frame reaches the frame it was scheduled at, so output latency is part of the results. A wait
// that times out is reported as -1 and leaves the exit code at 0.
int runTransportBench(const QStringList& args)
{
    double minutes = 10.0;
    for (qsizetype i = 0; i < args.size(); ++i)
        if (args[i] == QLatin1String("--minutes") && i + 1 < args.size())
            minutes = args[++i].toDouble();
    SoundError error;
    std::unique_ptr<AudioEngine> engine = createPulseEngine(&error);
    if (!engine) {
        std::fprintf(stderr, "transport-bench: no sound server: %s\n", qPrintable(error.text));
        return 1;
    }
    QTemporaryDir dir;
    QTemporaryDir home;
    // Set before the program folder is made and the window is built, so that whatever looks up the
    // data folder from it finds the temporary one, which is removed at the end.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    AppPaths::ensureProgramFolder();
    SoundFontBank soundFont;
    ScriptedDialogs dialogs;
    frmsing window(*engine, soundFont, dialogs);
    window.findChild<QCheckBox*>(QStringLiteral("Chk2"))->setChecked(false);
    TakeTransport& transport = window.takeTransport();
    // The SoundFont must be ready before the first press, or its loading would be timed as well.
    soundFont.waitReady();

    QJsonObject recordToMusic;
    const auto song = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeFile(path, bytes);
        return path;
    };
    const QString wav = dir.filePath(QStringLiteral("song.wav"));
    writeNoise(wav, 6.0);
    const std::vector<std::pair<const char*, QString>> songs{
        {"Kar", song("song.kar", midiSong(6, true))},
        {"Mid", song("song.mid", midiSong(6, false))},
        {"Wav", wav},
        {"Rmi", song("song.rmi", rmid(midiSong(6, false)))},
    };
    for (const auto& [kind, path] : songs) {
        // The answer has to be in place before LoadSong, which is given no path.
        dialogs.answerFile(path);
        transport.LoadSong();
        ClockedMusic* music = transport.music();
        QElapsedTimer clock;
        double heardMs = -1.0;
        // The karaoke song's record press returns when the song stops: measured inside it.
        QTimer::singleShot(0, [&] {
            heardMs = waitUntil(
                clock,
                [&] {
                    // A negative first frame means the music has not started. Without this test
                    // the heard frame would pass the comparison at once.
                    const std::int64_t first = music ? music->firstFrame() : -1;
                    return first >= 0 && engine->heardFrame() >= first;
                },
                3000);
            transport.EndTake();
            transport.StopPlayback();
        });
        // The callback above cannot run until events are processed, so starting the clock here
        // still precedes its first reading and makes the press time zero.
        clock.start();
        transport.RecordTake();
        // For songs whose record press returns at once, this wait runs the callback. A callback
        // that timed out leaves heardMs at -1, so the clock test ends the wait instead.
        waitUntil(
            clock, [&] { return heardMs != -1.0 || clock.elapsed() > 4000; }, 5000);
        recordToMusic[QString::fromLatin1(kind)] = heardMs;
    }

    // A long take: stop recording to the take sounding with its music, and play restarting it.
    dialogs.answerFile(wav);
    transport.LoadSong();
    const QString take = window.transport().takePath;
    // The take must be at its path before EndTake below loads it. Ten minutes are 600 blocks of
    // noise.
    writeNoise(take, minutes * 60.0);
    const auto takeHeard = [&] {
        return transport.takeStartFrame() >= 0
               && engine->heardFrame() >= transport.takeStartFrame();
    };
    QElapsedTimer clock;
    clock.start();
    transport.EndTake();  // nothing records: the take file written above is the take
    const double endTakeMs = waitUntil(clock, takeHeard, 10000);
    // The condition never holds, so this lets the take play for half a second before the restart.
    // The time gone by is added because the time-out counts from the clock's start: at 300 ms it
    // becomes 800.
    waitUntil(
        clock, [] { return false; }, int(clock.elapsed()) + 500);
    clock.restart();
    transport.PlayTake();
    const double restartMs = waitUntil(clock, takeHeard, 10000);
    transport.StopPlayback();

    QJsonObject out;
    out[QStringLiteral("record_to_music_heard_ms")] = recordToMusic;
    out[QStringLiteral("take_minutes")] = minutes;
    out[QStringLiteral("end_take_to_take_heard_ms")] = endTakeMs;
    out[QStringLiteral("play_restart_to_take_heard_ms")] = restartMs;
    out[QStringLiteral("output_latency_ms")] = engine->outputLatencyMs();
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}

}  // namespace tunelarke
