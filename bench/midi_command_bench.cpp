// How soon a command to a playing MIDI song is heard: an organ note sounds, then a channel mute or
// a transposition (which releases the notes sounding) is given, and the engine frames from the
// command to the first 64-frame block mixed at less than 0.8 of the level the note held are
// counted. On the sound server the song is rendered ahead on the player's own thread; offline
// (--offline) the player renders each block just before it is mixed, which leaves only the
// synthesiser's own response (the release of the note) as the anchor. Usage:
// tunelarke-midi-command-bench [--offline] [--runs N]
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/midi/MidiFile.h"
#include "engine/midi/MidiPlayer.h"
#include "engine/midi/SoundFontBank.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace tunelarke;

namespace
{

// A drawbar organ (program 17) holding C6 for twenty seconds: one tick is one millisecond.
const std::vector<std::uint8_t> kOrganNote = {
    'M',  'T',  'h',  'd',  0,    0,  0,   6,    0,    0,    0,    1,  0x01,
    0xF4,                                                                  // format 0, division 500
    'M',  'T',  'r',  'k',  0,    0,  0,   17,                             // the one track
    0x00, 0xC0, 16,   0x00, 0x90, 84, 100, 0x81, 0x9C, 0x20, 0x80, 84, 0,  // 20 000 ticks later off
    0x00, 0xFF, 0x2F, 0x00};

constexpr std::size_t kStep = MidiPlayer::kStep;

// Passes the player's sound on and keeps it, mono, for measuring afterwards.
class Recorder final : public AudioSource
{
  public:
    explicit Recorder(std::shared_ptr<MidiPlayer> player, std::size_t capacity)
        : m_player(std::move(player)), m_kept(capacity)
    {
    }
    std::size_t render(float* out, std::size_t frames) override  // real-time
    {
        const std::size_t got = m_player->render(out, frames);
        std::size_t at = m_frames.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < got && at < m_kept.size(); ++i, ++at)
            m_kept[at] = 0.5f * (out[2 * i] + out[2 * i + 1]);
        m_frames.store(at, std::memory_order_release);
        return got;
    }
    std::size_t frames() const { return m_frames.load(std::memory_order_acquire); }
    const std::vector<float>& kept() const { return m_kept; }

  private:
    std::shared_ptr<MidiPlayer> m_player;
    std::vector<float> m_kept;
    std::atomic<std::size_t> m_frames{0};
};

double blockRms(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < from + kStep; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / kStep);
}

// Frames from `given` to the first block at less than 0.8 of the level the note held before it;
// -1 when none came within `within` frames.
long framesToChange(const std::vector<float>& x, std::size_t given, std::size_t within)
{
    double held = 1e9;
    for (std::size_t at = given - 40 * kStep; at + kStep <= given; at += kStep)
        held = std::min(held, blockRms(x, at));
    for (std::size_t at = given; at + kStep <= given + within; ++at)
        if (blockRms(x, at) < 0.8 * held)
            return long(at - given);
    return -1;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool offline = false;
    int runs = 20;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--offline"))
            offline = true;
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    SoundFontBank bank;
    if (!bank.waitReady()) {
        std::fprintf(stderr, "midi-command-bench: no SoundFont\n");
        return 1;
    }
    std::unique_ptr<AudioEngine> engine;
    if (offline) {
        NullBackendOptions options;
        options.realtime = false;
        engine = createNullEngine(options);
    } else {
        SoundError error;
        engine = createPulseEngine(&error);
        if (!engine) {
            std::fprintf(stderr, "midi-command-bench: %s\n", qPrintable(error.text));
            return 1;
        }
    }
    const auto song = MidiSong::fromFile(MidiFile::parse(kOrganNote));
    std::mt19937 rng(11);
    const std::size_t trialFrames = AudioEngine::kSampleRate;  // a second of room per trial
    const char* const names[] = {"mute", "transpose"};
    for (int kind = 0; kind < 2; ++kind) {
        auto player = std::make_shared<MidiPlayer>(song, bank, *engine);
        auto recorder = std::make_shared<Recorder>(player, trialFrames * std::size_t(runs + 1));
        const AudioEngine::SourceId source = engine->addSource(recorder);
        // Lets the engine run `ms` milliseconds: in real time, or rendered at once offline.
        const auto wait = [&](int ms) {
            if (offline)
                engine->renderOffline(std::int64_t(ms) * AudioEngine::kSampleRate / 1000);
            else
                QThread::msleep(static_cast<unsigned long>(ms));
        };
        std::vector<double> ms;
        for (int run = 0; run < runs; ++run) {
            const std::size_t start = recorder->frames();
            player->seek(0.0);
            player->play();
            // The note holds steady, then the command comes at a moment unrelated to the blocks.
            wait(400 + std::uniform_int_distribution<int>(0, 23)(rng));
            const std::size_t given = recorder->frames();
            if (kind == 0)
                player->setChannelMute(0, true);
            else
                player->setTranspose(run % 2 ? -5 : 5);
            wait(200);
            player->stop();
            player->setChannelMute(0, false);
            player->setTranspose(0);
            while (recorder->frames() < start + trialFrames - kStep)
                wait(20);
            const long frames = framesToChange(recorder->kept(), given, 150 * 44);
            if (frames >= 0)
                ms.push_back(frames * 1000.0 / AudioEngine::kSampleRate);
        }
        engine->removeSource(source);
        if (ms.empty()) {
            std::fprintf(stderr, "midi-command-bench: no change heard after %s\n", names[kind]);
            return 1;
        }
        std::printf("{\"engine\":\"%s\",\"command\":\"%s\",\"runs\":%zu,\"median_ms\":%.1f,"
                    "\"p90_ms\":%.1f,\"max_ms\":%.1f,\"underruns\":%llu}\n",
                    offline ? "offline" : qPrintable(engine->backend().name()), names[kind],
                    ms.size(), percentile(ms, 0.5), percentile(ms, 0.9),
                    *std::max_element(ms.begin(), ms.end()),
                    static_cast<unsigned long long>(player->underruns()));
    }
    return 0;
}
