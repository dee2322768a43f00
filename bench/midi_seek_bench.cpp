// How long a seek keeps the audio thread busy: a dense ten-minute song (sixteen channels, a note
// every 100 ms on each, a controller every 20 ms and a bend every 40 ms on each), seeks to the end
// and to random places, each timed as the one block that applies it, against a block without a
// seek. Usage: tunelarke-midi-seek-bench [MINUTES]
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/midi/MidiFile.h"
#include "engine/midi/MidiPlayer.h"
#include "engine/midi/SoundFontBank.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace tunelarke;

namespace
{

// Writes v as a MIDI variable-length number: seven bits a byte, high group first, with the top bit
// set on each byte but the last. 500 splits into 0x74 and then 3, and goes out as 0x83 0x74.
void putVlq(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Five groups of seven bits cover the full 32 bits. The do loop runs once even for zero, so a
    // delta of 0 still gets its one byte.
    std::uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = std::uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n-- > 0)
        out.push_back(std::uint8_t(bytes[n] | (n ? 0x80 : 0)));
}

// One track at 1 tick = 1 ms (division 500, 120 BPM).
std::vector<std::uint8_t> denseSong(int minutes)
{
    struct Timed {
        std::uint32_t at;
        std::uint8_t a, b, c;
    };
    std::vector<Timed> events;
    const std::uint32_t end = std::uint32_t(minutes) * 60000;
    for (std::uint32_t ch = 0; ch < 16; ++ch) {
        events.push_back({0, std::uint8_t(0xC0 | ch), std::uint8_t(ch == 9 ? 0 : ch * 5), 0});
        // Starting at ch shifts each channel by a millisecond against the one before, so the
        // channels' controllers do not all fall on one tick.
        for (std::uint32_t t = ch; t < end; t += 20)
            events.push_back({t, std::uint8_t(0xB0 | ch), std::uint8_t(1 + (t / 20) % 3),
                              std::uint8_t(t % 128)});
        for (std::uint32_t t = ch; t < end; t += 40)
            events.push_back({t, std::uint8_t(0xE0 | ch), 0, std::uint8_t((t / 40) % 128)});
        // A note lasts 90 ms and ends 10 ms before the channel's next one. On channel 2 the first
        // runs from 6 to 96 with key 40, the next starts at 106 with key 41. The bound drops a
        // note whose release would not fall before the end, so no key is left sounding.
        for (std::uint32_t t = ch * 3; t + 90 < end; t += 100) {
            events.push_back({t, std::uint8_t(0x90 | ch), std::uint8_t(40 + (t / 100) % 40), 80});
            events.push_back(
                {t + 90, std::uint8_t(0x80 | ch), std::uint8_t(40 + (t / 100) % 40), 0});
        }
    }
    // Deltas are unsigned, so the ticks must not go backwards. Stability keeps a channel's program
    // change ahead of its other events on tick 0.
    std::stable_sort(events.begin(), events.end(),
                     [](const Timed& x, const Timed& y) { return x.at < y.at; });
    std::vector<std::uint8_t> track;
    std::uint32_t now = 0;
    for (const Timed& e : events) {
        putVlq(track, e.at - now);
        now = e.at;
        track.push_back(e.a);
        track.push_back(e.b);
        // A program change carries one data byte; a second would be read as the next delta.
        if ((e.a & 0xF0) != 0xC0)
            track.push_back(e.c);
    }
    // Puts the end-of-track mark on the last tick, so the song lasts the full minutes although its
    // last event comes earlier.
    putVlq(track, end - now);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    // Format 0 with one track and 0x01F4 = 500 ticks a quarter. No tempo event is written, so the
    // standard's default of 500 ms a quarter gives the 1 ms tick.
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xF4};
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    const auto size = std::uint32_t(track.size());
    file.insert(file.end(), {std::uint8_t(size >> 24), std::uint8_t(size >> 16),
                             std::uint8_t(size >> 8), std::uint8_t(size)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// Sorts its own copy. With an even count it takes the upper of the two middle values, index 100 of
// 200; v must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // The time printed as preparation also covers generating the song's bytes.
    const auto parsedAt = std::chrono::steady_clock::now();
    const auto song = MidiSong::fromFile(MidiFile::parse(denseSong(minutes)));
    const double loadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - parsedAt)
            .count();

    SoundFontBank bank;
    bank.waitReady();
    NullBackendOptions options;
    options.realtime = false;
    auto engine = createNullEngine(options);
    {
        auto shared = std::make_shared<MidiPlayer>(song, bank, *engine);
        MidiPlayer& player = *shared;
        const AudioEngine::SourceId source = engine->addSource(shared);
        player.play();
        // One block through the freewheeling engine: the player renders it in the engine's
        // offline feed, then the engine mixes it.
        auto timeBlock = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            engine->renderOffline(64);
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        };
        // Unrecorded blocks first, so that start-up costs stay out of the medians.
        for (int i = 0; i < 50; ++i)
            timeBlock();
        std::vector<double> plain, toEnd, random;
        std::mt19937 rng(7);
        for (int i = 0; i < 200; ++i) {
            plain.push_back(timeBlock());
            // Half a second short of the end, so the block that follows still has song to play.
            player.seek(song->lengthMs - 500.0);
            toEnd.push_back(timeBlock());
            player.seek(std::uniform_real_distribution<double>(0, song->lengthMs)(rng));
            random.push_back(timeBlock());
        }
        std::printf("song: %d min, %zu events, %zu snapshots, prepared in %.0f ms\n", minutes,
                    song->events.size(), song->snapshots.size(), loadMs);
        std::printf("block of 64 frames without a seek: median %.3f ms\n", median(plain));
        std::printf("block applying a seek to the end:   median %.3f ms, worst %.3f ms\n",
                    median(toEnd), *std::max_element(toEnd.begin(), toEnd.end()));
        std::printf("block applying a seek anywhere:     median %.3f ms, worst %.3f ms\n",
                    median(random), *std::max_element(random.begin(), random.end()));
        engine->removeSource(source);
    }
    return 0;
}
