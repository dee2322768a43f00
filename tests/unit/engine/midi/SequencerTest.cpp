// The sequencer and the MIDI player on the freewheeling null backend: every position is exact to
// the rendering, so the song's clock, its end, its speed and the filter can be checked closely.
#include "engine/midi/Sequencer.h"
#include "engine/midi/MidiPlayer.h"
#include "support/OfflineEngine.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/TestSources.h"

#include <QTemporaryDir>

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

struct Rig {
    QTemporaryDir dir;
    OfflineEngine offline;
    Sequencer sequencer{*offline.engine, sharedSoundFont()};
    std::uint32_t id = 0;

    std::uint32_t open(const std::vector<std::uint8_t>& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("song.mid"));
        writeBytes(path, bytes);
        return sequencer.open(path, id);
    }
    std::uint32_t position()
    {
        std::uint32_t ms = 0;
        sequencer.position(id, ms);
        return ms;
    }
    std::uint32_t mode()
    {
        std::uint32_t m = 0;
        sequencer.mode(id, m);
        return m;
    }
};

}  // namespace

TEST(Sequencer, ReportsFailuresWithTheSequencerCodes)
{
    QTemporaryDir dir;
    OfflineEngine offline;
    Sequencer sequencer(*offline.engine, sharedSoundFont());
    std::uint32_t id = 0;
    EXPECT_EQ(sequencer.open(dir.filePath(QStringLiteral("missing.kar")), id), 275u);
    const QString text = dir.filePath(QStringLiteral("letter.mid"));
    writeBytes(text, {'D', 'e', 'a', 'r', ' ', 'S', 'i', 'r'});
    EXPECT_EQ(sequencer.open(text, id), 296u);

    std::uint32_t value = 0;
    const std::uint32_t closed = 42;
    EXPECT_EQ(sequencer.play(closed), 263u);
    EXPECT_EQ(sequencer.playFrom(closed, 100), 263u);
    EXPECT_EQ(sequencer.pause(closed), 263u);
    EXPECT_EQ(sequencer.stop(closed), 263u);
    EXPECT_EQ(sequencer.length(closed, value), 263u);
    EXPECT_EQ(sequencer.position(closed, value), 263u);
    EXPECT_EQ(sequencer.mode(closed, value), 263u);
    EXPECT_EQ(sequencer.tempo(closed, value), 263u);
    EXPECT_EQ(sequencer.setTempo(closed, 120), 263u);
    EXPECT_EQ(sequencer.setTimeFormatMilliseconds(closed), 263u);
    EXPECT_EQ(sequencer.close(closed), 263u);

    // Without a SoundFont nothing can sound: the driver cannot load.
    SoundFontBank none(dir.filePath(QStringLiteral("no.sf2")));
    Sequencer silent(*offline.engine, none);
    const QString good = dir.filePath(QStringLiteral("good.mid"));
    writeBytes(good, song({{0, 60, 0, 100}}, 200));
    EXPECT_EQ(silent.open(good, id), 266u);
    EXPECT_FALSE(none.error().isEmpty());
}

TEST(Sequencer, ReadsLengthAndTempoAndKeepsTheSongsOwnTempoWhenWrittenBack)
{
    Rig r;
    // 400000 µs a quarter: 150 BPM; one tick is 0.8 ms, so 5000 ticks are 4000 ms.
    ASSERT_EQ(r.open(song({{0, 60, 0, 100}}, 5000, 400000)), 0u);
    EXPECT_EQ(r.sequencer.setTimeFormatMilliseconds(r.id), 0u);
    std::uint32_t length = 0, bpm = 0;
    EXPECT_EQ(r.sequencer.length(r.id, length), 0u);
    EXPECT_EQ(length, 4000u);
    EXPECT_EQ(r.sequencer.tempo(r.id, bpm), 0u);
    EXPECT_EQ(bpm, 150u);
    EXPECT_EQ(r.sequencer.setTempo(r.id, bpm), 0u);
    EXPECT_EQ(r.sequencer.player(r.id)->speed(), 1.0);
    EXPECT_EQ(r.sequencer.setTempo(r.id, 300), 0u);
    EXPECT_EQ(r.sequencer.player(r.id)->speed(), 2.0);
    EXPECT_EQ(r.sequencer.tempo(r.id, bpm), 0u);
    EXPECT_EQ(bpm, 300u);
    EXPECT_EQ(r.mode(), 525u);
}

TEST(Sequencer, PlaysPausesStopsSeeksAndEnds)
{
    Rig r;
    ASSERT_EQ(r.open(song({{0, 60, 0, 2500}}, 3000)), 0u);
    EXPECT_EQ(r.position(), 0u);
    ASSERT_EQ(r.sequencer.play(r.id), 0u);
    EXPECT_EQ(r.mode(), 526u);
    r.offline.renderMs(1000);
    EXPECT_NEAR(r.position(), 1000.0, 2.0);

    ASSERT_EQ(r.sequencer.pause(r.id), 0u);
    EXPECT_EQ(r.mode(), 529u);
    r.offline.renderMs(500);
    EXPECT_NEAR(r.position(), 1000.0, 2.0);  // held
    ASSERT_EQ(r.sequencer.play(r.id), 0u);
    r.offline.renderMs(500);
    EXPECT_NEAR(r.position(), 1500.0, 2.0);

    ASSERT_EQ(r.sequencer.stop(r.id), 0u);
    EXPECT_EQ(r.mode(), 525u);
    EXPECT_EQ(r.sequencer.seekToStart(r.id), 0u);
    EXPECT_EQ(r.position(), 0u);  // at once, before the audio thread has run

    ASSERT_EQ(r.sequencer.playFrom(r.id, 2000), 0u);
    EXPECT_EQ(r.position(), 2000u);
    r.offline.renderMs(500);
    EXPECT_NEAR(r.position(), 2500.0, 2.0);
    EXPECT_EQ(r.mode(), 526u);
    r.offline.renderMs(600);  // past the end
    EXPECT_EQ(r.mode(), 525u);
    EXPECT_EQ(r.position(), 3000u);

    EXPECT_EQ(r.sequencer.seekToEnd(r.id), 0u);
    EXPECT_EQ(r.position(), 3000u);
    ASSERT_EQ(r.sequencer.play(r.id), 0u);
    r.offline.renderMs(10);
    EXPECT_EQ(r.mode(), 525u);  // nothing left to play
    EXPECT_EQ(r.sequencer.close(r.id), 0u);
    EXPECT_EQ(r.sequencer.play(r.id), 263u);
}

TEST(Sequencer, AFasterTempoEndsTheSongSoonerInProportion)
{
    Rig r;
    ASSERT_EQ(r.open(song({{0, 60, 0, 1000}}, 3000)), 0u);
    std::uint32_t bpm = 0;
    r.sequencer.tempo(r.id, bpm);
    ASSERT_EQ(r.sequencer.setTempo(r.id, bpm * 3 / 2), 0u);  // speed 1.5
    r.sequencer.play(r.id);
    r.offline.renderMs(1950);
    EXPECT_EQ(r.mode(), 526u);
    EXPECT_NEAR(r.position(), 1950 * 1.5, 3.0);  // song time, not clock time
    r.offline.renderMs(100);
    EXPECT_EQ(r.mode(), 525u);
}

TEST(MidiPlayer, SignalsTheEndOfTheSong)
{
    OfflineEngine offline;
    AudioEngine& e = *offline.engine;
    int ends = 0;
    const auto event = e.createEvent([&] { ++ends; });
    const MidiFile file = MidiFile::parse(song({{0, 60, 0, 100}}, 300));
    auto player =
        std::make_shared<MidiPlayer>(MidiSong::fromFile(file), sharedSoundFont(), e, event);
    ASSERT_TRUE(player->ok());
    e.addSource(player);
    player->play();
    offline.renderMs(200);
    e.drainEvents();
    EXPECT_EQ(ends, 0);
    offline.renderMs(200);
    e.drainEvents();
    EXPECT_EQ(ends, 1);
}

// However many control changes the program sends before the audio thread takes them, a pause
// after them takes effect at the next block, and the last value sent to each controller holds.
TEST(MidiPlayer, AFloodOfControlChangesNeverHoldsUpAPause)
{
    OfflineEngine offline;
    AudioEngine& e = *offline.engine;
    const MidiFile file = MidiFile::parse(song({{0, 69, 0, 4000}}, 4000, 500000, {{0, 73}}));
    auto player = std::make_shared<MidiPlayer>(MidiSong::fromFile(file), sharedSoundFont(), e);
    ASSERT_TRUE(player->ok());
    const auto id = e.addSource(player);
    for (int controller : {91, 93})  // no reverb or chorus: the channel's own sound alone
        player->sendControlChange(0, controller, 0);
    player->play();
    offline.renderMs(300);
    for (int i = 0; i < 200000; ++i)
        player->sendControlChange(0, 7, i % 128);
    player->sendControlChange(0, 7, 0);  // the last: silent
    offline.renderMs(10);
    const double heard = player->positionMs();
    offline.renderMs(10);
    EXPECT_GT(player->positionMs(), heard) << "still playing";
    player->pause();
    offline.renderMs(10);
    const double paused = player->positionMs();
    offline.renderMs(300);
    EXPECT_EQ(player->positionMs(), paused) << "the pause came at once";
    e.removeSource(id);
    const auto [left, right] = offline.output();
    // From the first block after the flood the channel is at the last volume sent, 0.
    const std::size_t flood = std::size_t(0.3 * 44100);
    EXPECT_LT(toDb(rms(left.data() + flood + 512, 441) / rms(left.data() + flood - 4410, 441)),
              -15.0);
}

namespace
{

// The library's one-time set-up draws its dither noise with rand(). While `slowFirstRand` is set,
// the first draw holds the thread that sets up, as when it loses its core on a busy machine, until
// every other maker has its synthesiser (a second at most: makers that wait for the set-up never
// get one before it ends).
std::atomic<bool> slowFirstRand{false};
std::atomic<int> synthsMade{0};
int otherMakers = 0;

}  // namespace

extern "C" int rand()
{
    static const auto real = reinterpret_cast<int (*)()>(dlsym(RTLD_NEXT, "rand"));
    if (slowFirstRand.exchange(false)) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (synthsMade.load() < otherMakers && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    }
    return real();
}

// The SoundFont loads on a thread of its own while the first songs open: synthesisers are made
// on several threads at once, and each must come out whole. One made while the library was
// still setting itself up had no default modulators, so the volume controller did nothing (a
// song's fades and a muted channel went unheard). The library sets up once a process, so the
// check runs in a fresh one.
TEST(SynthesiserDeathTest, SynthesisersMadeOnManyThreadsAtOnceAllObeyTheVolumeController)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto makeAtOnceAndCountTheDeaf = [] {
        constexpr int kThreads = 4;
        std::vector<fluid_settings_t*> settings(kThreads);
        std::vector<fluid_synth_t*> synths(kThreads, nullptr);
        for (fluid_settings_t*& s : settings) {
            s = new_fluid_settings();
            fluid_settings_setint(s, "synth.reverb.active", 0);  // no tail after the fade
            fluid_settings_setint(s, "synth.chorus.active", 0);
        }
        otherMakers = kThreads - 1;
        slowFirstRand = true;  // the first maker is held up in the library's set-up
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                synths[std::size_t(i)] = SoundFontBank::newSynth(settings[std::size_t(i)]);
                ++synthsMade;
            });
        for (std::thread& t : threads)
            t.join();
        SoundFontBank& bank = sharedSoundFont();
        int deaf = 0;
        std::vector<float> left(4410), right(4410);
        for (fluid_synth_t* synth : synths) {
            if (!synth || !bank.attachTo(synth))
                std::exit(2);
            fluid_synth_program_change(synth, 0, 73);  // a flute: it holds its note
            fluid_synth_noteon(synth, 0, 69, 100);
            fluid_synth_write_float(synth, 4410, left.data(), 0, 1, right.data(), 0, 1);
            const double before = rms(left.data() + 2205, 2205);
            fluid_synth_cc(synth, 0, 7, 0);
            fluid_synth_write_float(synth, 4410, left.data(), 0, 1, right.data(), 0, 1);
            if (!(before > 1e-4) || toDb(rms(left.data() + 1024, 2048) / before) > -40.0)
                ++deaf;
        }
        for (fluid_synth_t* synth : synths)
            delete_fluid_synth(synth);
        for (fluid_settings_t* s : settings)
            delete_fluid_settings(s);
        std::fprintf(stderr, "%d of %d synthesisers deaf to the volume\n", deaf, kThreads);
        std::exit(deaf == 0 ? 0 : 1);
    };
    EXPECT_EXIT(makeAtOnceAndCountTheDeaf(), testing::ExitedWithCode(0),
                "0 of 4 synthesisers deaf");
}

namespace
{

// Renders `bytes` with the sequencer for `ms` milliseconds, after `prepare` ran on the device.
std::vector<float> renderSong(const std::vector<std::uint8_t>& bytes, double ms,
                              const std::function<void(Sequencer&, std::uint32_t)>& prepare = {})
{
    Rig r;
    if (r.open(bytes) != 0)
        return {};
    if (prepare)
        prepare(r.sequencer, r.id);
    r.sequencer.play(r.id);
    r.offline.renderMs(ms);
    r.sequencer.close(r.id);
    return r.offline.output().first;
}

}  // namespace

TEST(MidiPlayer, TransposesMelodyButNotDrums)
{
    const auto differenceDb = [](const std::vector<float>& a, const std::vector<float>& b) {
        std::vector<float> d(std::min(a.size(), b.size()));
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = a[i] - b[i];
        return toDb(rms(d)) - toDb(rms(a));
    };
    const auto up12 = [](Sequencer& s, std::uint32_t id) { s.player(id)->setTranspose(12); };

    // A4 an octave up sounds exactly as the song's own A5 would, and not as A4.
    const auto a4 = renderSong(song({{0, 69, 0, 600}}, 800), 700);
    const auto a4up = renderSong(song({{0, 69, 0, 600}}, 800), 700, up12);
    const auto a5 = renderSong(song({{0, 81, 0, 600}}, 800), 700);
    ASSERT_GT(rms(a5), 1e-3);
    EXPECT_LT(differenceDb(a5, a4up), -60.0);
    EXPECT_GT(differenceDb(a4, a4up), -3.0);

    // A snare on the drum channel sounds the same transposed or not.
    const auto drums = song({{9, 38, 0, 300}}, 600);
    const auto snare = renderSong(drums, 500);
    ASSERT_GT(rms(snare), 1e-3);
    EXPECT_LT(differenceDb(snare, renderSong(drums, 500, up12)), -60.0);
}

TEST(MidiPlayer, MidiOutputVolumeScalesTheSound)
{
    const auto bytes = song({{0, 60, 0, 1000}}, 1000);
    const auto full = renderSong(bytes, 800);
    const auto low = renderSong(bytes, 800, [](Sequencer& s, std::uint32_t) {
        s.setMidiOutVolume(5000u * 65536u + 5000u);
    });
    ASSERT_GT(rms(full), 1e-3);
    EXPECT_NEAR(toDb(rms(low)) - toDb(rms(full)), 20.0 * std::log10(5000.0 / 65535.0), 0.3);
}

TEST(MidiPlayer, ASeekRestoresTheProgramInForceThere)
{
    // The flute is chosen at the start; its note comes three seconds later.
    const auto bytes = song({{0, 69, 3000, 600}}, 4000, 500000, {{0, 73}});
    const auto through = renderSong(bytes, 3500);
    const auto jumped =
        renderSong(bytes, 600, [](Sequencer& s, std::uint32_t id) { s.player(id)->seek(2900); });
    const std::size_t n = 13230;  // 300 ms of the note, from 100 ms in
    const float* a = through.data() + 3100 * 44;
    const float* b = jumped.data() + 200 * 44;
    ASSERT_GT(rms(a, n), 1e-3);
    EXPECT_NEAR(toDb(rms(b, n)), toDb(rms(a, n)), 1.0);
    // The same instrument: its harmonics stand in the same proportion.
    const double ratioA = toneAmplitude(a, n, 880.0) / toneAmplitude(a, n, 440.0);
    const double ratioB = toneAmplitude(b, n, 880.0) / toneAmplitude(b, n, 440.0);
    EXPECT_NEAR(ratioB, ratioA, 0.2 * ratioA + 0.01);

    // Played without the program change, the note is a piano: clearly different.
    const auto piano = renderSong(song({{0, 69, 3000, 600}}, 4000), 3500);
    const float* p = piano.data() + 3100 * 44;
    const double ratioP = toneAmplitude(p, n, 880.0) / toneAmplitude(p, n, 440.0);
    EXPECT_GT(std::abs(ratioP - ratioA), 0.2 * ratioA + 0.01);
}

namespace
{

// A bend range of an octave set by registered parameter 0 at the start, the parameter then
// switched (no data entry follows), the bend pushed to the top a second and a half in, past a
// seek snapshot, and an A (220 Hz) played at 2.5 s: it sounds at 440 Hz.
std::vector<std::uint8_t> bentSong()
{
    TrackBuilder t;
    t.tempo(0, 500000);
    t.event(0, {0xC0, 0});
    t.event(0, {0xB0, 101, 0})
        .event(0, {0xB0, 100, 0})
        .event(0, {0xB0, 6, 12})
        .event(0, {0xB0, 38, 0});
    t.event(500, {0xB0, 101, 0}).event(0, {0xB0, 100, 1});
    t.event(1000, {0xE0, 0x7F, 0x7F});
    t.event(1000, {0x90, 57, 100});
    t.event(600, {0x80, 57, 0});
    t.endOfTrack(400);
    return smf(0, kDivision, {t});
}

}  // namespace

TEST(MidiPlayer, ASeekRestoresTheBendAndItsRangeAsPlayingThroughWould)
{
    const auto bytes = bentSong();
    const auto through = renderSong(bytes, 3000);
    const auto jumped =
        renderSong(bytes, 600, [](Sequencer& s, std::uint32_t id) { s.player(id)->seek(2400); });
    const std::size_t n = 13230;  // 300 ms of the note, from 100 ms in
    const float* a = through.data() + 2600 * 44;
    const float* b = jumped.data() + 200 * 44;
    ASSERT_GT(rms(a, n), 1e-3);
    for (const float* x : {a, b}) {
        EXPECT_LT(toneAmplitude(x, n, 220.0), 0.1 * toneAmplitude(x, n, 440.0))
            << "the note is not bent up an octave";
    }
    EXPECT_NEAR(toDb(rms(b, n)), toDb(rms(a, n)), 1.0);
}

// More commands than the queue to the audio thread holds, sent while nothing renders: none is
// lost, they arrive in order, and what the player says is what plays.
TEST(MidiPlayer, NoCommandIsLostWhenTheQueueIsFull)
{
    OfflineEngine offline;
    AudioEngine& e = *offline.engine;
    const MidiFile file = MidiFile::parse(song({{0, 60, 0, 4000}}, 10000));
    auto player = std::make_shared<MidiPlayer>(MidiSong::fromFile(file), sharedSoundFont(), e);
    ASSERT_TRUE(player->ok());
    e.addSource(player);
    for (int i = 0; i < 3000; ++i)
        player->seek(i);
    player->play();
    player->pause();
    player->seek(7000.0);
    for (int i = 0; i < 20 && player->positionMs() != 7000.0; ++i)
        offline.renderMs(10);
    offline.renderMs(50);
    EXPECT_EQ(player->state(), MidiPlayer::State::Paused);
    EXPECT_DOUBLE_EQ(player->positionMs(), 7000.0) << "the last seek was lost or came out of order";
}
