// tunelarke-tool song-render: any song rendered offline as the program plays it.
#include "SongRender.h"

#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/SoundStream.h"
#include "engine/midi/Performance.h"
#include "engine/midi/Sequencer.h"
#include "engine/midi/SoundFontBank.h"
#include "engine/modDirectShow.h"
#include "music/ChannelStrip.h"
#include "platform/SongKind.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <functional>
#include <memory>

namespace tunelarke
{

namespace
{

constexpr const char* kUsage =
    "usage: tunelarke-tool song-render FILE OUT.wav [--key N] [--speed S] [--seconds S]\n";

// Reports a request the song does not take and gives exit code 2, so a check can return its result
// directly.
int refuse(const char* why)
{
    std::fprintf(stderr, "song-render: %s\n", why);
    return 2;
}

// The same for a song that was accepted but could not be played, with exit code 1.
int cannot(const QString& why)
{
    std::fprintf(stderr, "song-render: %s\n", qPrintable(why));
    return 1;
}

}  // namespace

// Works in three stages: the arguments are checked against the kind of song, the matching player
// is set up and started, and the engine is then rendered step by step until the player has ended
// or the limit is reached. The stages after the set-up know the player only through the ended
// function, so a new kind of song needs its own branch and its own ended.
int runSongRender(const QStringList& args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    int key = 0;
    double speed = 1.0, seconds = -1.0;
    // Options come in pairs after the two file names. A name without a value, an unknown name and
    // a value that is not a number all clear ok and lead to the usage text.
    for (qsizetype i = 2; i < args.size(); i += 2) {
        bool ok = i + 1 < args.size();
        if (ok && args[i] == QLatin1String("--key"))
            key = args[i + 1].toInt(&ok);
        else if (ok && args[i] == QLatin1String("--speed"))
            speed = args[i + 1].toDouble(&ok);
        else if (ok && args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble(&ok);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    const QString& file = args[0];
    const SongKind kind = songKind(file);
    const bool recording = kind == SongKind::Wav || kind == SongKind::Mp3;
    if (kind == SongKind::None)
        return refuse("the file's name is not that of a song Tunelarke plays (.kar, .mid, .rmi, "
                      ".wav, .mp3)");
    // The range depends on the kind: --key 8 is accepted for a .mid song and refused for an .mp3
    // song.
    if (recording ? !SoundStream::takesKey(key)
                  : key < -ChannelStrip::kTransposeRange || key > ChannelStrip::kTransposeRange)
        return refuse(recording ? "a recording's key is -6 to 6 semitones"
                                : "a MIDI song's key is -12 to 12 semitones");
    if (!SoundStream::takesRate(speed))
        return refuse("the speed is 0.5 to 2.2");
    // The exact comparison holds because the default, 1 and 1.0 all give the same double.
    if (kind == SongKind::Kar && speed != 1.0)
        return refuse("karaoke songs play at their own speed");

    SoundFontBank bank;
    NullBackendOptions options;
    options.realtime = false;
    options.outputWav = args[1];
    // The engine and the bank are declared before the players that hold on to them, so they are
    // destroyed after them on every return.
    auto engine = createNullEngine(options);
    if (!engine->isRunning())
        return cannot(engine->startError().text);

    // The song on its player, and how to tell that it has ended.
    std::unique_ptr<Sequencer> sequencer;
    std::unique_ptr<Performance> performance;
    std::unique_ptr<modDirectShow> mp3;
    // The functions stored here capture the players and device by reference, so those must stay in
    // scope until rendering is over.
    std::function<bool()> ended;
    std::uint32_t device = 0;
    if (kind == SongKind::Kar) {
        sequencer = std::make_unique<Sequencer>(*engine, bank);
        sequencer->setTranspose(key);
        if (sequencer->open(file, device) != 0)
            return cannot(QStringLiteral("cannot play %1: %2").arg(file, sequencer->openError()));
        sequencer->play(device);
        ended = [&] {
            std::uint32_t mode = 0;
            sequencer->mode(device, mode);
            // A mode other than Playing counts as the end, not just a stop.
            return mode != Sequencer::Playing;
        };
    } else if (kind == SongKind::Mp3) {
        mp3 = std::make_unique<modDirectShow>(*engine);
        if (!mp3->LoadMP3(file))
            return cannot(mp3->loadError());
        mp3->SetPlayBackSpeed(float(speed));
        mp3->SetKey(key);
        mp3->PlayMP3();
        ended = [&] { return engine->isFinished(mp3->sourceId()); };
    } else {
        performance = std::make_unique<Performance>(*engine, bank);
        SoundError why;
        const auto segment = performance->LoadSegment(file, &why);
        if (!segment)
            return cannot(QStringLiteral("cannot play %1: %2").arg(file, why.text));
        performance->SetMasterVolume(Performance::kFileLevel);
        // Both kinds play on the Performance but change differently: a recording takes a rate and
        // a key, a MIDI song a tempo and a transposition.
        if (kind == SongKind::Wav) {
            performance->SetSoundRate(speed);
            performance->SetSoundKey(key);
        } else {
            performance->SetMasterTempo(speed);
            performance->SendTransposePMSG(key);
        }
        if (!performance->PlaySegmentEx(segment, 0, 0))
            return cannot(QStringLiteral("cannot play %1").arg(file));
        ended = [&] { return !performance->isPlaying(); };
    }

    // The end is checked once a step, a tenth of a second, so the file can run on for up to one
    // step after the song.
    const std::int64_t step = AudioEngine::kSampleRate / 10;
    // A negative limit means to the song's end, while --seconds 0 renders nothing.
    const std::int64_t limit = seconds >= 0 ? std::int64_t(seconds * AudioEngine::kSampleRate) : -1;
    std::int64_t rendered = 0;
    while ((limit < 0 || rendered < limit) && !ended()) {
        // The last step is cut to meet the limit exactly: 0.25 s at 44100 Hz is 11025 frames,
        // rendered as 4410, 4410 and 2205.
        const std::int64_t frames = limit < 0 ? step : std::min(step, limit - rendered);
        if (!engine->renderOffline(frames))
            return cannot(QStringLiteral("the engine stopped rendering"));
        rendered += frames;
    }
    const QJsonObject line{
        {QStringLiteral("file"), file},
        {QStringLiteral("kind"), QFileInfo(file).suffix().toLower()},
        {QStringLiteral("key"), key},
        {QStringLiteral("speed"), speed},
        {QStringLiteral("rendered_s"), double(rendered) / AudioEngine::kSampleRate}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    return 0;
}

}  // namespace tunelarke
