// The music performance on the offline engine: songs streamed sample for sample, resampled
// without a seam, WAV songs in any key at any speed, the master volume's scale, control changes,
// tempo, and its notifications.
#include "engine/midi/Performance.h"
#include "engine/SoundStream.h"
#include "engine/midi/MidiPlayer.h"
#include "support/OfflineEngine.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/TestData.h"
#include "support/TestSources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Writes interleaved float frames as a WAV file of the given sample format.
bool writeWav(const QString& path, const std::vector<float>& frames, int channels, int rate,
              int format = SF_FORMAT_PCM_16)
{
    // libsndfile reads the rate, the channel count and the format from this struct when it opens a
    // file for writing, so all three are set before sf_open; the rest stays zero.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    // The count is in frames, not samples: 8820 floats in two channels are 4410 frames. An empty
    // vector writes no frames and leaves a WAV that is a header alone, which the tests of refused
    // files rely on.
    sf_writef_float(f, frames.data(), sf_count_t(frames.size() / std::size_t(channels)));
    return sf_close(f) == 0;
}

// The order of the members matters. The performance is built on the engine, so it must be declared
// after it; destruction runs the other way, so the performance goes first, then the engine, and
// the directory with the song files last.
struct Rig {
    QTemporaryDir dir;
    OfflineEngine offline;
    Performance performance{*offline.engine, sharedSoundFont()};

    std::shared_ptr<const Segment> load(const QString& name, SoundError* why = nullptr)
    {
        return performance.LoadSegment(dir.filePath(name), why);
    }
    // Plays a segment now and renders `ms`; the engine frame its first frame sounded at.
    std::int64_t play(const std::shared_ptr<const Segment>& segment, double ms)
    {
        // EXPECT and not ASSERT, because an ASSERT can only stand in a function that returns void.
        // The last argument is the engine frame to start at; 0 has already come, so the song
        // starts at once.
        EXPECT_TRUE(performance.PlaySegmentEx(segment, 0x4000, 0));
        offline.renderMs(ms);
        // Read only after rendering: until the song has really begun on the audio side this is -1.
        return performance.firstFrame();
    }
};

}  // namespace

TEST(Performance, AStreamedSongIsTheFileSampleForSample)
{
    Rig r;
    // Noise from a fixed seed: the same samples on each run, and a dropped, doubled or shifted
    // block cannot pass unnoticed as it might in a periodic tone.
    std::mt19937 random(4);
    std::uniform_int_distribution<int> value(-20000, 20000);
    std::vector<short> samples(std::size_t(30 * 44100) * 2);
    for (short& v : samples)
        v = static_cast<short>(value(random));
    {
        // Written here as shorts and not through writeWav, so that the file holds exactly these
        // values with no conversion from float in between.
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f =
            sf_open(QFile::encodeName(r.dir.filePath(QStringLiteral("long.wav"))).constData(),
                    SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_writef_short(f, samples.data(), sf_count_t(samples.size() / 2));
        sf_close(f);
    }
    std::vector<float> frames(samples.size());
    // Dividing by a power of two is exact in a float for every 16-bit value, -20000 becoming
    // -0.6103515625, so the comparison below can ask for equality and needs no tolerance.
    std::transform(samples.begin(), samples.end(), frames.begin(),
                   [](short v) { return float(v) / 32768.0f; });
    const auto segment = r.load(QStringLiteral("long.wav"));
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->kind, Segment::Kind::Sound);
    // Any other gain would scale the samples and break the exact comparison.
    r.performance.SetMasterVolume(Performance::kFileLevel);
    // One second more than the song's thirty, so that there is output after its end to check for
    // silence.
    const std::int64_t first = r.play(segment, 31000);
    EXPECT_EQ(r.performance.underruns(), 0u);
    const auto [left, right] = r.offline.output();
    ASSERT_GE(first, 0);
    ASSERT_GE(left.size(), std::size_t(first) + frames.size() / 2);
    // ASSERT stops at the first wrong frame; EXPECT could print more than a million failures.
    for (std::size_t i = 0; i < frames.size() / 2; ++i) {
        ASSERT_EQ(left[std::size_t(first) + i], frames[2 * i]) << "frame " << i;
        ASSERT_EQ(right[std::size_t(first) + i], frames[2 * i + 1]) << "frame " << i;
    }
    for (std::size_t i = std::size_t(first) + frames.size() / 2; i < left.size(); ++i)
        ASSERT_EQ(left[i], 0.0f) << "after its end, at " << i;
}

TEST(Performance, ASongAtAnotherRateIsResampledWithoutASeam)
{
    Rig r;
    // Two seconds at 22050 Hz are 44100 frames in the file and must become 88200 in the output,
    // which runs at 44100 Hz.
    const std::vector<float> tone = sine(1000.0, 0.5, 2.0, 22050);
    ASSERT_TRUE(writeWav(r.dir.filePath(QStringLiteral("tone.wav")), tone, 1, 22050));
    r.performance.SetMasterVolume(4000);
    r.play(r.load(QStringLiteral("tone.wav")), 2500);
    const auto [left, right] = r.offline.output();
    // The threshold is a tenth of the tone's amplitude, so faint ringing of the resampler at
    // either end does not count towards the length.
    const auto [first, last] = extent(left, 0.05f);
    ASSERT_GE(first, 0);
    EXPECT_NEAR(double(last - first), 2.0 * 44100, 441.0) << "it lasts its length";
    // The first 100 ms are left out, so that the onset does not disturb the estimate.
    EXPECT_NEAR(estimateFrequency(left.data() + first + 4410, 44100), 1000.0, 1.0);
    // Continuous across the reader's blocks: the whole middle is one clean sine.
    EXPECT_LT(sineResidualDb(left.data() + first + 2205, std::size_t(last - first) - 4410, 1000.0),
              -60.0);
    // A mono file sounds alike on both sides.
    EXPECT_EQ(left, right);
}

TEST(Performance, TheMasterVolumeScale)
{
    struct Case {
        int volume;
        double db;
    };
    // Up to 2000 the scale is a hundred units to the decibel, with 2000 at full level: -312 gives
    // (-312 - 2000) / 100 = -23.12 dB. Above 2000 nothing gets louder. The -1000 of the last case
    // is not a level to measure but marks it as silence for the check below.
    const Case cases[] = {{4000, 0.0},    {2000, 0.0},    {0, -20.0},       {-312, -23.12},
                          {-4000, -60.0}, {-5000, -70.0}, {-20000, -1000.0}};
    Rig r;
    ASSERT_TRUE(
        writeWav(r.dir.filePath(QStringLiteral("tone.wav")), sine(440.0, 0.5, 20.0), 1, 44100));
    const auto segment = r.load(QStringLiteral("tone.wav"));
    // The first 200 ms play at full level and serve as the reference for the cases that follow.
    r.performance.SetMasterVolume(2000);
    r.play(segment, 200);
    // One unbroken song carries all the cases, 300 ms each, so the output also holds every passage
    // from one volume to the next. The whole takes 2.3 s of the 20 s tone.
    for (const Case& t : cases) {
        r.performance.SetMasterVolume(t.volume);
        r.offline.renderMs(300);
    }
    const auto [left, right] = r.offline.output();
    const double reference = rms(left.data() + 4410, 4410);
    // The RMS of a sine is its amplitude over the square root of two, here about 0.354.
    EXPECT_NEAR(toDb(reference / (0.5 / std::sqrt(2.0))), 0.0, 0.05) << "the file's own level";
    std::size_t at = std::size_t(0.2 * 44100);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.volume);
        // Of each case's 300 ms the first 100 are skipped, as the volume is still gliding there;
        // the other 200 (8820 frames) end just where the next case begins.
        const double level = rms(left.data() + at + 4410, 8820);
        if (t.db < -200)
            EXPECT_LT(level, 1e-9) << "silence";
        else
            EXPECT_NEAR(toDb(level / reference), t.db, 0.1);
        at += std::size_t(0.3 * 44100);
    }
    // The changes glide: no step anywhere.
    EXPECT_LT(largestSecondDifference(left.data() + 4410, at - 4410),
              2.0 * 0.5 * std::pow(2.0 * std::numbers::pi * 440.0 / 44100.0, 2.0) + 1e-4);
}

TEST(Performance, AControlChangeSilencesItsChannelWhileAnotherPlaysOn)
{
    Rig r;
    // A flute at F#6 (1480 Hz, no harmonic of the other) on channel 0, a flute at A3 (220 Hz) on
    // channel 1, both held for two seconds.
    ASSERT_TRUE(
        writeBytes(r.dir.filePath(QStringLiteral("two.mid")),
                   song({{0, 90, 0, 2000}, {1, 57, 0, 2000}}, 2100, 500000, {{0, 73}, {1, 73}})));
    r.performance.SetMasterVolume(4000);
    // Not started through Rig::play, which would render straight away: the sends below must be at
    // zero before the first note sounds.
    ASSERT_TRUE(r.performance.PlaySegmentEx(r.load(QStringLiteral("two.mid")), 0, 0));
    // No reverb or chorus send, so that what is left of the channel is its own sound.
    for (int channel : {0, 1})
        for (int controller : {91, 93})
            r.performance.SendMIDIPMSG(channel, 176, controller, 0);
    r.offline.renderMs(800);
    // 176 is the MIDI status of a control change and controller 7 is the channel volume.
    EXPECT_TRUE(r.performance.SendMIDIPMSG(0, 176, 7, 0));
    EXPECT_FALSE(r.performance.SendMIDIPMSG(16, 176, 7, 0)) << "no channel 16";
    // 144 is the status of a note-on.
    EXPECT_FALSE(r.performance.SendMIDIPMSG(0, 144, 60, 100)) << "control changes only";
    r.offline.renderMs(600);
    const auto [left, right] = r.offline.output();
    const std::size_t change = std::size_t(0.8 * 44100);
    const auto amplitude = [&](double hz, std::size_t from) {
        return toneAmplitude(left.data() + from, 4410, hz);
    };
    // Both reference windows lie from 200 to 100 ms before the change, well after the onset of the
    // notes.
    const double highBefore = amplitude(1479.98, change - 8820);
    const double lowBefore = amplitude(220.0, change - 8820);
    // Without a sounding flute here the ratios below would mean nothing.
    ASSERT_GT(highBefore, 1e-3);
    // From 10 ms after the change the high flute's own sound is gone: what is left of it is the
    // synthesiser's reverberation of what it played, dying away. The low one plays on.
    EXPECT_LT(toDb(amplitude(1479.98, change + 441) / highBefore), -20.0);
    // 400 ms after the change; the window of 100 ms still ends inside the 600 ms rendered since.
    EXPECT_LT(toDb(amplitude(1479.98, change + 17640) / highBefore), -40.0);
    EXPECT_NEAR(toDb(amplitude(220.0, change + 441) / lowBefore), 0.0, 1.0);
}

TEST(Performance, TheTempoMovesMidiSongsAndLeavesRecordingsAlone)
{
    // Too small a factor, zero and negative ones included, is raised to 0.05. NaN has a case of
    // its own because it fails every comparison, so an ordinary clamp would let it through.
    for (const auto& [factor, expected] : {std::pair{0.0, 0.05}, std::pair{2.0, 2.0},
                                           std::pair{-3.0, 0.05}, std::pair{std::nan(""), 0.05}}) {
        SCOPED_TRACE(factor);
        // A fresh rig for each factor, so that the position counts from this song's start alone.
        Rig r;
        ASSERT_TRUE(writeBytes(r.dir.filePath(QStringLiteral("long.mid")),
                               song({{0, 60, 0, 20000}}, 20000)));
        r.performance.SetMasterTempo(factor);
        EXPECT_EQ(r.performance.masterTempo(), expected);
        r.play(r.load(QStringLiteral("long.mid")), 1000);
        ASSERT_NE(r.performance.midiPlayer(), nullptr);
        // The position is in song time: after 1000 ms of output it is near 2000 at factor 2 and
        // near 50 at 0.05. The tolerance grows with the factor, from about 7 ms to 56.
        EXPECT_NEAR(r.performance.midiPlayer()->positionMs(), 1000.0 * expected,
                    25.0 * expected + 6.0);
    }
    // A recording keeps its pitch and its length.
    Rig r;
    ASSERT_TRUE(
        writeWav(r.dir.filePath(QStringLiteral("tone.wav")), sine(1000.0, 0.5, 1.0), 1, 44100));
    // If these two reached a recording, it would last 22050 frames instead of 44100 and sound near
    // 1335 Hz instead of 1000.
    r.performance.SetMasterTempo(2.0);
    r.performance.SendTransposePMSG(5);
    r.performance.SetMasterVolume(2000);
    r.play(r.load(QStringLiteral("tone.wav")), 1500);
    const auto [left, right] = r.offline.output();
    const auto [first, last] = extent(left, 0.05f);
    EXPECT_NEAR(double(last - first), 44100.0, 10.0);
    EXPECT_NEAR(estimateFrequency(left.data() + first + 441, 40000), 1000.0, 0.5);
}

// A WAV song in another key and at another speed: the pitch moves by the semitones and keeps to
// the speed, the length follows the speed; the range is refused beyond its ends, and holds for
// the songs played after.
TEST(Performance, AWavSongPlaysInAnyKeyAtAnySpeed)
{
    // The tone is written once, outside the rigs, and shared by all of them. Rig::load looks only
    // in its own rig's directory, so the segment is loaded from the performance directly.
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("a440.wav"));
    ASSERT_TRUE(writeWav(tone, sine(440.0, 0.5, 3.0), 1, 44100));
    for (const int key : {SoundStream::kMinKey, -3, 0, 3, SoundStream::kMaxKey}) {
        for (const double speed : {SoundStream::kMinRate, 1.0, SoundStream::kMaxRate}) {
            if (key == 0 && speed == 1.0)
                continue;  // the file as it is, above
            SCOPED_TRACE(testing::Message() << "key " << key << ", speed " << speed);
            Rig r;
            ASSERT_TRUE(r.performance.SetSoundKey(key));
            ASSERT_TRUE(r.performance.SetSoundRate(speed));
            r.performance.SetMasterVolume(Performance::kFileLevel);
            const auto segment = r.performance.LoadSegment(tone, nullptr);
            ASSERT_NE(segment, nullptr);
            r.play(segment, 100);
            // Slow speeds take longer, six seconds at half speed, so the loop renders until the
            // song ends by itself. The limit of 100 rounds, ten seconds, turns a song that never
            // ends into a failed check instead of a hang.
            for (int i = 0; i < 100 && r.performance.isPlaying(); ++i)
                r.offline.renderMs(100);
            EXPECT_FALSE(r.performance.isPlaying());
            EXPECT_EQ(r.performance.underruns(), 0u);
            const auto [left, right] = r.offline.output();
            const auto [h0, h1] = extent(left, 0.01f);
            ASSERT_GE(h0, 0);
            // At speed 2 the three seconds must last 66150 frames; one percent either way is
            // allowed.
            EXPECT_NEAR(double(h1 - h0) / (3.0 * 44100.0 / speed), 1.0, 0.01);
            // Twelve semitones double the frequency: key 3 gives about 523.3 Hz, key -3 about 370.
            // The speed has no part in it.
            const double expected = 440.0 * std::pow(2.0, key / 12.0);
            const std::size_t mid = std::size_t(h0 + h1) / 2;
            // The pitch is measured over the middle 40 percent of the song, away from both ends,
            // whatever its length.
            const std::size_t span = std::size_t(0.8 * double(h1 - h0) / 2);
            const double heard = medianFrequency(left.data() + mid - span / 2, span, 10);
            // In cents, 1200 to the octave, so the tolerance is equally strict in every key; one
            // cent at 440 Hz is about 0.25 Hz.
            EXPECT_NEAR(1200.0 * std::log2(heard / expected), 0.0, 1.0) << heard << " Hz";
        }
    }
    // Nothing has been set on this rig, so the checks at the end show that a refused value leaves
    // the defaults, key 0 and speed 1, untouched.
    Rig r;
    for (const int key : {SoundStream::kMinKey - 1, SoundStream::kMaxKey + 1})
        EXPECT_FALSE(r.performance.SetSoundKey(key)) << key;
    for (const double speed : {0.49, 2.21, std::nan(""), 0.0})
        EXPECT_FALSE(r.performance.SetSoundRate(speed)) << speed;
    EXPECT_EQ(r.performance.soundKey(), 0);
    EXPECT_EQ(r.performance.soundRate(), 1.0);
}

TEST(Performance, NotifiesStartsAndEndsButAStopIsNoEnd)
{
    Rig r;
    // The callback does nothing: the event only serves as the handle, and the test reads the
    // messages from the queue itself.
    const int event = r.offline.engine->createEvent([] {});
    r.performance.AddNotificationType(Performance::kSegmentNotification);
    r.performance.SetNotificationHandle(event);
    ASSERT_TRUE(
        writeWav(r.dir.filePath(QStringLiteral("short.wav")), sine(440.0, 0.3, 0.2), 1, 44100));
    ASSERT_TRUE(
        writeBytes(r.dir.filePath(QStringLiteral("short.mid")), song({{0, 60, 0, 100}}, 150)));
    // Empties the queue and returns the options in order, so each call sees only what has arrived
    // since the last. The expectations below show 0 for a start, 1 for an end and 4 for a stop.
    const auto options = [&] {
        std::vector<int> got;
        NotificationMsg m;
        while (r.performance.GetNotificationPMsg(&m)) {
            EXPECT_EQ(m.type, 5);
            got.push_back(m.option);
        }
        return got;
    };
    // A song without a single note: its end must come from its length, as there is no sound to
    // finish.
    ASSERT_TRUE(writeBytes(r.dir.filePath(QStringLiteral("silent.mid")), song({}, 100)));
    for (const char* name : {"short.wav", "short.mid", "silent.mid"}) {
        SCOPED_TRACE(name);
        r.play(r.load(QString::fromLatin1(name)), 500);
        EXPECT_EQ(options(), (std::vector<int>{0, 1})) << "a start and an end, both read";
        EXPECT_FALSE(r.performance.isPlaying());
    }
    // Stopped 50 ms into a song of 200 ms; the 500 ms rendered after it give a mistaken end
    // message time to turn up.
    r.play(r.load(QStringLiteral("short.wav")), 50);
    r.performance.StopEx(0, 0);
    r.offline.renderMs(500);
    EXPECT_EQ(options(), (std::vector<int>{0, 4})) << "stopped: no end";
    r.performance.RemoveNotificationType(Performance::kSegmentNotification);
    r.play(r.load(QStringLiteral("short.wav")), 500);
    EXPECT_TRUE(options().empty());
    r.offline.engine->destroyEvent(event);
}

TEST(Performance, LoadsByContentAndSaysWhyNot)
{
    Rig r;
    const auto file = [&](const char* name) { return r.dir.filePath(QString::fromLatin1(name)); };
    const auto midi = song({{0, 60, 0, 100}}, 200);
    ASSERT_TRUE(writeBytes(file("song.mid"), midi));
    ASSERT_TRUE(writeBytes(file("song.rmi"), rmid(midi)));
    // MIDI bytes under a sound file's name: the content decides the kind, not the extension.
    ASSERT_TRUE(writeBytes(file("midi.wav"), midi));
    // Each of these recordings lasts 100 ms; only the channels, the rate and the sample format
    // differ.
    ASSERT_TRUE(writeWav(file("stereo.wav"), std::vector<float>(8820, 0.1f), 2, 44100));
    ASSERT_TRUE(writeWav(file("mono22050.wav"), std::vector<float>(2205, 0.1f), 1, 22050));
    ASSERT_TRUE(writeWav(file("24bit48000.wav"), std::vector<float>(9600, 0.1f), 2, 48000,
                         SF_FORMAT_PCM_24));
    ASSERT_TRUE(
        writeWav(file("float.wav"), std::vector<float>(4410, 0.1f), 1, 44100, SF_FORMAT_FLOAT));
    ASSERT_TRUE(writeWav(file("nosound.wav"), {}, 1, 44100));
    ASSERT_TRUE(writeBytes(file("empty.wav"), {}));
    ASSERT_TRUE(writeBytes(file("text.mid"), {'h', 'e', 'l', 'l', 'o'}));
    struct Case {
        const char* name;
        bool loads;
        Segment::Kind kind;
        // Compared with the beginning of the message only, so the loader may add detail after it.
        // It is not looked at for files that load, just as the kind is not for those that do not.
        const char* why;
    };
    const Case cases[] = {
        {"song.mid", true, Segment::Kind::Midi, ""},
        {"song.rmi", true, Segment::Kind::Midi, ""},
        {"midi.wav", true, Segment::Kind::Midi, ""},
        {"stereo.wav", true, Segment::Kind::Sound, ""},
        {"mono22050.wav", true, Segment::Kind::Sound, ""},
        {"24bit48000.wav", true, Segment::Kind::Sound, ""},
        {"float.wav", true, Segment::Kind::Sound, ""},
        {"nosound.wav", false, {}, "there is no sound in it"},
        {"empty.wav", false, {}, "it is not a sound or MIDI file"},
        {"text.mid", false, {}, "it is not a sound or MIDI file"},
        {"missing.wav", false, {}, "it does not exist"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        SoundError why;
        const auto segment = r.performance.LoadSegment(file(t.name), &why);
        EXPECT_EQ(segment != nullptr, t.loads) << why.text.toStdString();
        if (segment)
            EXPECT_EQ(segment->kind, t.kind);
        else
            EXPECT_TRUE(why.text.startsWith(QString::fromLatin1(t.why))) << why.text.toStdString();
    }
}

TEST(Performance, ARefusedFileSaysByItsNumberWhatIsWrongWithIt)
{
    // The song loader tells a file that is no song from one that is a damaged song, and both from
    // a name that is no file at all, without reading the words.
    Rig r;
    const auto file = [&](const char* name) { return r.dir.filePath(QString::fromLatin1(name)); };
    TrackBuilder slow;  // tempo 0xFFFFFF and one huge delta: a note years into the song
    // At 96 ticks a quarter the delta is about 2.8 million quarters of 16.8 s each, some 543 days.
    // The file is well formed, yet it is refused with the number for a damaged song.
    slow.tempo(0, 0xFFFFFF).event(0x0FFFFFFF, {0x90, 60, 100});
    ASSERT_TRUE(writeBytes(file("years.mid"), smf(0, 96, {slow})));
    ASSERT_TRUE(writeWav(file("nosound.wav"), {}, 1, 44100));
    ASSERT_TRUE(writeBytes(file("text.mid"), {'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(QDir(r.dir.path()).mkdir(QStringLiteral("folder.wav")));
    // An ordinary open of a pipe for reading waits until something opens it for writing, and
    // nothing here does, so the loader must recognise it without such an open or the test would
    // hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("pipe.mid")).constData(), 0600), 0);
    const struct {
        const char* name;
        int number;
    } cases[] = {
        {"missing.wav", kErrFileMissing},  {"folder.wav", kErrNotAFile},
        {"pipe.mid", kErrNotAFile},        {"text.mid", kErrNotSound},
        {"nosound.wav", kErrDamagedSound}, {"years.mid", kErrDamagedSound},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SoundError why;
        EXPECT_EQ(r.performance.LoadSegment(file(t.name), &why), nullptr);
        EXPECT_EQ(why.number, t.number) << why.text.toStdString();
        EXPECT_FALSE(why.text.isEmpty());
    }
}

TEST(Performance, EveryRealWorldFileGetsAnAnswerAndWhatLoadsPlays)
{
    REQUIRE_TESTDATA();
    QStringList files;
    for (const char* folder : {"audio/wav", "audio/mp3", "audio/malformed", "midi"}) {
        QDir dir(testDataPath(QString::fromLatin1(folder)));
        for (const QString& name : dir.entryList(QDir::Files))
            files << dir.filePath(name);
    }
    // With an empty list the loop below would pass without having checked anything.
    ASSERT_FALSE(files.isEmpty());
    QElapsedTimer watchdog;
    watchdog.start();
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        Rig r;
        SoundError why;
        const auto segment = r.performance.LoadSegment(path, &why);
        // A refusal is a good answer here, provided it comes with a reason.
        if (!segment) {
            EXPECT_FALSE(why.text.isEmpty());
            continue;
        }
        EXPECT_TRUE(r.performance.PlaySegmentEx(segment, 0, 0));
        r.offline.renderMs(1000);
        r.performance.StopEx(0, 0);
        // The two minutes are for all the files together, not for each one.
        ASSERT_LT(watchdog.elapsed(), 120000) << "the folder takes far too long: a hang";
    }
}

TEST(Performance, ASongStartsAtTheFrameItIsGivenAndSaysWhenItReallyStarted)
{
    Rig r;
    ASSERT_TRUE(
        writeWav(r.dir.filePath(QStringLiteral("tone.wav")), sine(440.0, 0.5, 0.5), 1, 44100));
    ASSERT_TRUE(
        writeBytes(r.dir.filePath(QStringLiteral("song.mid")), song({{0, 69, 0, 300}}, 400)));
    for (const char* name : {"tone.wav", "song.mid"}) {
        SCOPED_TRACE(name);
        const auto segment = r.load(QString::fromLatin1(name));
        // Moves the engine's clock on from zero, so that a start frame cannot be right by chance.
        r.offline.renderMs(100);
        const std::int64_t ahead = r.offline.engine->engineFrame() + 4410;
        ASSERT_TRUE(r.performance.PlaySegmentEx(segment, 0, ahead));
        // In the second round this also shows that the first song's start frame has been
        // forgotten.
        EXPECT_EQ(r.performance.firstFrame(), -1) << "not yet";
        r.offline.renderMs(200);
        EXPECT_EQ(r.performance.firstFrame(), ahead);
        // A frame already passed: it starts at once, and says when that was.
        const std::int64_t now = r.offline.engine->engineFrame();
        // The song is still sounding, about 100 ms in, when the same segment is played again; the
        // start frame reported must be that of the new playing.
        ASSERT_TRUE(r.performance.PlaySegmentEx(segment, 0, now - 10000));
        r.offline.renderMs(100);
        EXPECT_EQ(r.performance.firstFrame(), now);
        // Leaves nothing sounding when the next song's round begins.
        r.performance.StopEx(0, 0);
    }
}
