// tunelarke-tool midi-render and midi-play: MIDI songs offline and in real time.
#include "MidiRender.h"

#include "ProcessCpu.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/midi/Sequencer.h"
#include "engine/midi/SoundFontBank.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace tunelarke
{

// Renders in short steps until the song leaves the playing mode or the time limit is reached, then
// adds a little more for the last notes. The engine writes the WAV itself, from the output path in
// its options.
int runMidiRender(const QStringList& args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: tunelarke-tool midi-render FILE OUT.wav [--from MS] "
                             "[--seconds S] [--tempo BPM]\n");
        return 2;
    }
    // A negative length means play to the end of the song, and tempo 0 means leave the song's
    // tempo alone.
    double fromMs = 0.0, seconds = -1.0;
    std::uint32_t tempo = 0;
    // Options are read as pairs after the two file names. A pair whose name is not known is passed
    // over, and a last word without a partner is not read.
    for (qsizetype i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--from"))
            fromMs = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--tempo"))
            tempo = args[i + 1].toUInt();
    }

    SoundFontBank bank;
    NullBackendOptions options;
    options.realtime = false;
    options.outputWav = args[1];
    auto engine = createNullEngine(options);
    // This engine is asked whether it runs, not tested for null as the sound server's engine is in
    // runMidiPlay; the reason for a failure is kept in startError.
    if (!engine->isRunning()) {
        std::fprintf(stderr, "midi-render: %s\n", qPrintable(engine->startError().text));
        return 1;
    }
    Sequencer sequencer(*engine, bank);
    std::uint32_t id = 0;
    // Zero means success, and id then names the opened song in the calls below. The bank's own
    // error, when it has one, is added because the sequencer's number alone does not tell it.
    if (const std::uint32_t error = sequencer.open(args[0], id)) {
        std::fprintf(stderr, "midi-render: cannot open %s (sequencer error %u)%s%s\n",
                     qPrintable(args[0]), error, bank.error().isEmpty() ? "" : ": ",
                     qPrintable(bank.error()));
        return 1;
    }
    std::uint32_t length = 0;
    sequencer.length(id, length);
    if (tempo)
        sequencer.setTempo(id, tempo);
    const double cpuBefore = processCpuSeconds();
    sequencer.playFrom(id, static_cast<std::uint32_t>(fromMs));
    // A tenth of a second, 4410 frames at 44100 Hz: the mode is looked at between steps, so a
    // song's end is noticed at most one step late.
    const std::int64_t step = AudioEngine::kSampleRate / 10;
    const std::int64_t limit =
        seconds >= 0 ? static_cast<std::int64_t>(seconds * AudioEngine::kSampleRate) : -1;
    std::int64_t rendered = 0;
    std::uint32_t mode = Sequencer::Playing;
    // The limit is tested between whole steps, so the length is rounded up to a tenth of a second.
    // With --seconds 0.25 the limit is 11025 frames, and the loop stops after three steps at
    // 13230, or 0.3 s.
    while ((limit < 0 || rendered < limit) && mode == Sequencer::Playing) {
        engine->renderOffline(step);
        rendered += step;
        sequencer.mode(id, mode);
    }
    // Let the last notes ring out.
    engine->renderOffline(AudioEngine::kSampleRate / 2);
    // The CPU time includes the half second of ringing out just rendered, but rendered_s does not
    // count it.
    const double cpu = processCpuSeconds() - cpuBefore;
    sequencer.close(id);
    std::printf("{\"file\":\"%s\",\"length_ms\":%u,\"rendered_s\":%.3f,\"cpu_s\":%.3f}\n",
                qPrintable(args[0]), length, rendered / double(AudioEngine::kSampleRate), cpu);
    return 0;
}

// Plays from the start for a fixed time, 30 s unless told otherwise, and compares the CPU used
// with that time.
int runMidiPlay(const QStringList& args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: tunelarke-tool midi-play FILE [--seconds S]\n");
        return 2;
    }
    double seconds = 30.0;
    // The option is recognised only directly after the file name.
    if (args.size() >= 3 && args[1] == QLatin1String("--seconds"))
        seconds = args[2].toDouble();

    SoundFontBank bank;
    SoundError error;
    auto engine = createPulseEngine(&error);
    if (!engine) {
        std::fprintf(stderr, "midi-play: %s\n", qPrintable(error.text));
        return 1;
    }
    Sequencer sequencer(*engine, bank);
    std::uint32_t id = 0;
    if (const std::uint32_t code = sequencer.open(args[0], id)) {
        std::fprintf(stderr, "midi-play: cannot open %s (sequencer error %u)\n",
                     qPrintable(args[0]), code);
        return 1;
    }
    const double cpuBefore = processCpuSeconds();
    sequencer.play(id);
    // The event loop sleeps while the engine plays. It runs for the whole time even if the song
    // ends sooner, so the percentage is over the time asked for: 1.5 s of CPU in 30 s is 5%.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = processCpuSeconds() - cpuBefore;
    // Read while the song is still open; played_ms is the sequencer's position, not the time
    // waited.
    std::uint32_t position = 0;
    sequencer.position(id, position);
    std::printf("{\"file\":\"%s\",\"played_ms\":%u,\"cpu_s\":%.3f,\"cpu_percent_of_core\":%.2f}\n",
                qPrintable(args[0]), position, cpu, 100.0 * cpu / seconds);
    return 0;
}

}  // namespace tunelarke
