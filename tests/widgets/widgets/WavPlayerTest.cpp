// The wave recorder/editor on the null backend: edits, files, view, devices and sources, and its
// playing and recording through the engine.
#include "platform/RecordingInput.h"
#include "support/OfflineEngine.h"
#include "support/Signal.h"
#include "support/TestData.h"
#include "support/TestSources.h"
#include "widgets/NCTWavPlayer.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Holds the component with the engine and recording input it refers to. Both are declared before
// wave, so they exist when it is built and outlive it; keep that order. Sound moves on only when a
// test renders through offline, and files go to a folder of the Rig's own.
struct Rig {
    OfflineEngine offline;
    RecordingInput input;
    NCTWavPlayer wave{*offline.engine, input};
    QTemporaryDir dir;

    explicit Rig(NullBackendOptions options = {}) : offline(std::move(options))
    {
        // The width matters to the zoom test, which expects the whole sound to be spread over 400
        // pixels.
        wave.resize(400, 100);
    }
    // Gives the component `mono` as its content, through a file.
    void load(const std::vector<float>& mono, int rate = 44100)
    {
        // Each load writes over the same file. A failed ASSERT in here ends only load and not the
        // calling test, though the test is still marked as failed.
        const QString path = dir.filePath(QStringLiteral("in.wav"));
        ASSERT_TRUE(writeMono(path, mono, rate));
        ASSERT_TRUE(wave.OpenFile(path)) << wave.errorText().toStdString();
    }
    QByteArray bytes(const QString& name) const
    {
        QFile f(dir.filePath(name));
        // A file that cannot be opened looks like an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The largest distance from zero on either side; 0 for no samples.
float peakOf(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

}  // namespace

TEST(NCTWavPlayer, LevelChangesScaleAndClipAtFullScale)
{
    Rig r;
    r.load(sine(440.0, 0.5, 0.2));
    const std::vector<float> original = r.wave.content().values();
    // The level is a percentage of the present one, so calls multiply: 77 and then 250 make 0.77 ×
    // 2.5 = 1.925 of the original.
    ASSERT_TRUE(r.wave.ChangeLevel(77));
    for (std::size_t i = 0; i < original.size(); i += 37)  // to the nearest 16-bit sample
        ASSERT_NEAR(r.wave.content().value(i), original[i] * 0.77f, 0.5f / 32768) << i;
    ASSERT_TRUE(r.wave.ChangeLevel(250));  // 0.385 × 2.5 = 0.96: still within
    EXPECT_NEAR(peakOf(r.wave.content().values()), 0.5 * 0.77 * 2.5, 1e-3);
    ASSERT_TRUE(r.wave.ChangeLevel(250));  // now past full scale: clipped, never wrapped
    const std::vector<float> s = r.wave.content().values();
    // The 16-bit range is lopsided: the top sample is 32767 and the bottom one -32768, so only the
    // lower limit reaches a full 1.
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767.0f / 32768.0f);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -1.0f);
    // Unclipped, the wave would now peak at about 2.4 and move at most 0.15 between neighbours at
    // 440 Hz. A wrapped sample would jump by nearly 2, so 0.5 separates the two clearly.
    for (std::size_t i = 1; i < s.size(); ++i)
        ASSERT_LT(std::fabs(s[i] - s[i - 1]), 0.5f) << "a wrapped sample at " << i;
}

TEST(NCTWavPlayer, NormalizeBringsThePeakTo99PercentAndLeavesSilenceAlone)
{
    Rig r;
    r.load(noise(0.2, 0.3, 4));
    ASSERT_TRUE(r.wave.Normalize(99));
    EXPECT_NEAR(peakOf(r.wave.content().values()), 0.99, 0.5 / 32768);

    Rig quiet;
    quiet.load(std::vector<float>(4410, 0.0f));
    // Silence has a peak of 0, from which no gain can be worked out. The call still succeeds and
    // the zeros stay zeros.
    ASSERT_TRUE(quiet.wave.Normalize(99));
    EXPECT_EQ(peakOf(quiet.wave.content().values()), 0.0f);
}

TEST(NCTWavPlayer, ReversingTwiceGivesTheContentBackBitForBit)
{
    Rig r;
    r.load(noise(0.5, 0.25, 9));
    const WaveContent::Samples original = r.wave.content().samples();
    ASSERT_TRUE(r.wave.Reverse());
    EXPECT_EQ(r.wave.content().samples().front(), original.back());
    // Without this, a Reverse that did nothing would pass the last check of the test.
    EXPECT_NE(r.wave.content().samples(), original);
    ASSERT_TRUE(r.wave.Reverse());
    EXPECT_EQ(r.wave.content().samples(), original);
}

TEST(NCTWavPlayer, SavedFilesOpenToTheSameSamples)
{
    Rig r;
    r.load(noise(0.7, 0.5, 2));
    ASSERT_TRUE(r.wave.SaveFile(r.dir.filePath(QStringLiteral("a.wav"))));
    ASSERT_TRUE(r.wave.OpenFile(r.dir.filePath(QStringLiteral("a.wav"))));
    const WaveContent::Samples once = r.wave.content().samples();
    ASSERT_TRUE(r.wave.SaveFile(r.dir.filePath(QStringLiteral("b.wav"))));
    ASSERT_TRUE(r.wave.OpenFile(r.dir.filePath(QStringLiteral("b.wav"))));
    EXPECT_EQ(r.wave.content().samples(), once);
    // The files match as well as the samples, so nothing that changes from save to save, such as a
    // time, may go into them.
    EXPECT_EQ(r.bytes(QStringLiteral("a.wav")), r.bytes(QStringLiteral("b.wav")));
    // 16-bit PCM with the content's format.
    SF_INFO info{};
    SNDFILE* f =
        sf_open(r.dir.filePath(QStringLiteral("a.wav")).toLocal8Bit().constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    // info belongs to the test and not to the library, so it may still be read after the file is
    // closed.
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 44100);
}

TEST(NCTWavPlayer, AFileThatCannotBeReadOrWrittenLeavesEverythingAsItWas)
{
    Rig r;
    r.load(sine(220.0, 0.3, 0.1));
    // A copy, to compare with after the failed calls.
    const WaveContent::Samples before = r.wave.content().samples();

    const QString junk = r.dir.filePath(QStringLiteral("junk.wav"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF\x10\0\0\0WAVEjunkjunkjunk");
    f.close();
    EXPECT_FALSE(r.wave.OpenFile(junk));
    EXPECT_FALSE(r.wave.errorText().isEmpty());
    EXPECT_FALSE(r.wave.OpenFile(r.dir.filePath(QStringLiteral("missing.wav"))));
    EXPECT_EQ(r.wave.content().samples(), before);

    EXPECT_FALSE(r.wave.SaveFile(r.dir.filePath(QStringLiteral("no/such/folder/take.wav"))));
    EXPECT_FALSE(r.wave.errorText().isEmpty());
    // A save that fails never spoils the file already there.
    const QString kept = r.dir.filePath(QStringLiteral("kept.wav"));
    ASSERT_TRUE(r.wave.SaveFile(kept));
    const QByteArray good = r.bytes(QStringLiteral("kept.wav"));
    // Without write permission on the folder no file can be created, renamed or removed in it,
    // though an existing one could still be written in place.
    QFile::setPermissions(r.dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    // Only noted here and judged later, so that the permissions are back before a check can leave
    // the test; the temporary folder could not be emptied without them.
    const bool refused = !r.wave.SaveFile(kept);
    QFile::setPermissions(r.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (refused) {  // (root may write anywhere; then there is nothing to show)
        EXPECT_EQ(r.bytes(QStringLiteral("kept.wav")), good);
    }
}

TEST(NCTWavPlayer, BrokenAndUnusualRealFilesOpenOrAreRefused)
{
    REQUIRE_TESTDATA();
    // One component takes the files in turn, so each is opened over whatever the one before left
    // behind.
    Rig r;
    int opened = 0, refused = 0;
    QDirIterator it(testDataPath(QStringLiteral("audio")),
                    {QStringLiteral("*.wav"), QStringLiteral("*.WAV")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        if (r.wave.OpenFile(path)) {
            ++opened;
            EXPECT_LE(r.wave.content().channels(), 2);
            r.wave.repaint();
        } else {
            ++refused;
            EXPECT_FALSE(r.wave.errorText().isEmpty());
        }
    }
    // These lower bounds keep the test from passing on a folder that is empty or nearly so.
    EXPECT_GT(opened, 5);
    EXPECT_GT(opened + refused, 10);
}

TEST(NCTWavPlayer, ZoomKeepsTheViewCentred)
{
    Rig r;
    r.load(sine(100.0, 0.5, 2.0));
    const double whole = r.wave.framesPerPixel();
    // Two seconds are 88200 frames, over 400 pixels 220.5 frames each. One ZoomIn makes that
    // 110.25.
    EXPECT_NEAR(whole, 88200.0 / 400, 1e-9);
    r.wave.ZoomIn();
    EXPECT_DOUBLE_EQ(r.wave.framesPerPixel(), whole / 2);
    EXPECT_DOUBLE_EQ(r.wave.viewCentre(), 44100.0);
    r.wave.ZoomIn();
    r.wave.ZoomOut();
    EXPECT_DOUBLE_EQ(r.wave.framesPerPixel(), whole / 2);
    EXPECT_DOUBLE_EQ(r.wave.viewCentre(), 44100.0);
    r.wave.ZoomOut();
    // The zoom before this one had already reached 220.5; this one would give 441 and must be held
    // back.
    r.wave.ZoomOut();  // never further out than the whole sound
    EXPECT_DOUBLE_EQ(r.wave.framesPerPixel(), whole);
}

// Thirty seconds are held in large pages, read straight in: every sample as the file has it, and
// edits and a save over the whole.
TEST(NCTWavPlayer, ALongRecordingOpensWithEverySampleAndEditsWhole)
{
    Rig r;
    const std::vector<float> mono = noise(0.3, 30.0, 9);
    r.load(mono);
    const std::vector<float> x = r.wave.content().values();
    // The sizes are settled first because the loop indexes both by the length of mono, 1323000
    // samples.
    ASSERT_EQ(x.size(), mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        ASSERT_NEAR(x[i], mono[i], 1.0f / 32768.0f) << i;
    ASSERT_TRUE(r.wave.Reverse());
    // Reversed, the first sample is the last one loaded, within the one 16-bit step allowed above.
    EXPECT_NEAR(r.wave.content().value(0), mono.back(), 1.0f / 32768.0f);
    const QString path = r.dir.filePath(QStringLiteral("long.wav"));
    ASSERT_TRUE(r.wave.SaveFile(path));
    const WaveContent::Samples saved = r.wave.content().samples();
    ASSERT_TRUE(r.wave.OpenFile(path));
    ASSERT_EQ(r.wave.content().samples().size(), saved.size());
    // Exact equality, unlike the comparison with the floats: samples already held in 16 bits go to
    // the file and back with no rounding.
    EXPECT_EQ(r.wave.content().samples(), saved) << "saved as held";
}

TEST(NCTWavPlayer, LongOperationsReportTheirProgress)
{
    Rig r;
    r.load(noise(0.3, 12.0, 5));
    QSignalSpy progress(&r.wave, &NCTWavPlayer::Progress);
    ASSERT_TRUE(r.wave.Normalize(99));
    // More than one report is needed: a single 100 at the end would tell nobody how far the work
    // had got.
    ASSERT_GT(progress.count(), 1);
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
}

TEST(NCTWavPlayer, PlaysItsContentThroughTheEngine)
{
    Rig r;
    const std::vector<float> tone = sine(660.0, 0.4, 0.3);
    r.load(tone);
    r.wave.Play();
    EXPECT_TRUE(r.wave.isPlaying());
    // Longer than the 300 ms of sound, so playing must have ended by itself when this returns.
    r.offline.renderMs(400);
    EXPECT_FALSE(r.wave.isPlaying());
    const auto [left, right] = r.offline.output();
    ASSERT_GE(left.size(), tone.size());
    // Skips only the quiet beginning. Output and tone are compared at the same index, so a start
    // even one frame late would show as a difference.
    const long start = firstAbove(left, 0.1f);
    ASSERT_GE(start, 0);
    for (std::size_t i = 0; i < 1000; ++i) {
        ASSERT_NEAR(left[static_cast<std::size_t>(start) + i],
                    tone[static_cast<std::size_t>(start) + i], 1e-4);
        ASSERT_NEAR(right[static_cast<std::size_t>(start) + i],
                    tone[static_cast<std::size_t>(start) + i], 1e-4);
    }
}

TEST(NCTWavPlayer, RecordsTheRecordingInputIntoANewWave)
{
    NullBackendOptions options;
    options.captureSignal = noise(0.5, 1.0, 8);
    // The options are copied, so the signal is still here to compare with.
    Rig r(options);
    r.wave.NewWave(1, 44100);
    ASSERT_TRUE(r.wave.Record()) << r.wave.errorText().toStdString();
    EXPECT_TRUE(r.wave.isRecording());
    r.offline.renderMs(500);
    r.wave.Stop();
    EXPECT_FALSE(r.wave.isRecording());
    // 500 ms at 44100 frames a second. Sound is rendered only between Record and Stop, so the
    // count is exact.
    ASSERT_EQ(r.wave.content().frames(), 22050u);
    for (std::size_t i = 0; i < 22050; i += 101)
        ASSERT_NEAR(r.wave.content().value(i), options.captureSignal[i], 0.5 / 32768);

    // Stereo recording: both channels hear the microphone.
    r.wave.NewWave(2, 44100);
    ASSERT_TRUE(r.wave.Record());
    r.offline.renderMs(100);
    r.wave.Stop();
    ASSERT_EQ(r.wave.content().channels(), 2);
    // Samples of the two channels alternate, so these are the left and right of frame 100.
    EXPECT_EQ(r.wave.content().samples()[200], r.wave.content().samples()[201]);
}

TEST(NCTWavPlayer, DevicesAndSourcesComeFromTheSoundServer)
{
    Rig r;
    EXPECT_EQ(r.wave.Device1Count(), 1);
    EXPECT_EQ(r.wave.Device2Count(), 2) << "the null input, then the program's own output";
    // Number 1 is usable with a count of 1, so for this setting the count itself is still a valid
    // number; 2 is the first that is not.
    r.wave.setDevice1(1);
    EXPECT_TRUE(r.wave.Device1Usable());
    r.wave.setDevice1(2);
    EXPECT_FALSE(r.wave.Device1Usable());
    r.wave.setDevice2(0);
    EXPECT_TRUE(r.wave.Device2Usable());
    // An index counted from 0, so it is one less than the two sources there are.
    EXPECT_EQ(r.wave.LastSource(), 1);
    r.wave.setSourceIndex(1);
    EXPECT_EQ(r.wave.SourceName(), QStringLiteral("Tunelarke output"));
    r.wave.setSourceIndex(0);
    EXPECT_EQ(r.wave.SourceName(), QStringLiteral("Silent input (no sound server)"));
    // Listens from here on, so the one change counted is the one made by selecting the source,
    // which writes its name into the shared recording input.
    QSignalSpy changed(&r.input, &RecordingInput::changed);
    r.wave.setSourceSelected(true);
    EXPECT_EQ(r.input.sourceName(), NullBackend::inputName());
    EXPECT_EQ(changed.count(), 1);
    // Past the last source the name is empty and nothing else happens.
    r.wave.setSourceIndex(5);
    EXPECT_EQ(r.wave.SourceName(), QString());
}

// The program's own output, chosen as the last source, records exactly what the backend was
// handed, from the block after the recording began; a mono recording hears the mean of the two.
TEST(NCTWavPlayer, RecordsTheProgramsOwnOutputSampleForSample)
{
    for (int channels : {2, 1}) {
        SCOPED_TRACE(channels);
        Rig r;
        r.wave.setSourceIndex(r.wave.LastSource());
        r.wave.setSourceSelected(true);
        // Ends the test here if the choice did not take, since the comparison below would then be
        // with another input.
        ASSERT_EQ(r.input.sourceName(), AudioEngine::ownOutputName());
        // Left and right differ, so that a mixed-up channel or a mono sum shows.
        AudioEngine::SourceOptions leftOnly, rightOnly;
        leftOnly.balance = -1.0f;
        rightOnly.balance = 1.0f;
        r.offline.engine->addSource(std::make_shared<SamplesSource>(noise(0.4, 1.0, 3)), leftOnly);
        r.offline.engine->addSource(std::make_shared<SamplesSource>(sine(330.0, 0.3, 1.0)),
                                    rightOnly);
        // The sources already sound before the recording begins, so a recording that took the
        // output from its very start would not match.
        r.offline.renderMs(100);
        // output() is indexed from the first frame rendered, so this frame number is also the
        // place in it where the recording begins.
        const auto recordFrom = static_cast<std::size_t>(r.offline.engine->engineFrame());
        r.wave.NewWave(channels, 44100);
        ASSERT_TRUE(r.wave.Record()) << r.wave.errorText().toStdString();
        r.offline.renderMs(500);
        r.wave.Stop();
        // Another 100 ms after the stop; none of it may reach the recording, whose length must
        // stay 22050 frames.
        r.offline.renderMs(100);
        const auto [left, right] = r.offline.output();
        const WaveContent& got = r.wave.content();
        ASSERT_EQ(got.frames(), 22050u);
        for (std::size_t i = 0; i < got.frames(); ++i) {
            const std::size_t at = recordFrom + i;
            if (channels == 2) {
                ASSERT_NEAR(got.value(2 * i), left[at], 1.0 / 32768) << i;
                ASSERT_NEAR(got.value(2 * i + 1), right[at], 1.0 / 32768) << i;
            } else {
                // The mean and not the sum, so two loud channels cannot go past full scale.
                ASSERT_NEAR(got.value(i), 0.5f * (left[at] + right[at]), 1.0 / 32768) << i;
            }
        }
        // After Stop the engine must no longer list a capture among what it still holds.
        EXPECT_EQ(r.offline.engine->whatIsLeft().contains(QStringLiteral("capture")), false);
    }
}

TEST(NCTWavPlayer, ARecordingStopsByItselfAtItsLimitAndKeepsWhatItHas)
{
    NullBackendOptions options;
    options.captureSignal = noise(0.5, 1.0, 8);
    Rig r(options);
    QSignalSpy reached(&r.wave, &NCTWavPlayer::recordingLimitReached);
    // Set before Record and well below the 22050 frames rendered, so the limit is met in the
    // middle of the rendering.
    r.wave.setRecordLimitFrames(10000);
    r.wave.NewWave(1, 44100);
    ASSERT_TRUE(r.wave.Record());
    r.offline.renderMs(500);
    // The signal may need the event loop, which qWaitFor runs while it waits, for two seconds at
    // most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached.count() == 1; }, 2000));
    EXPECT_FALSE(r.wave.isRecording());
    ASSERT_EQ(r.wave.content().frames(), 10000u);
    for (std::size_t i = 0; i < 10000; i += 97)
        ASSERT_NEAR(r.wave.content().value(i), options.captureSignal[i], 0.5 / 32768);
    EXPECT_TRUE(r.wave.holdsUnsavedSound());
    // A Stop after the recording has ended by itself must neither change the content nor raise the
    // signal again.
    r.wave.Stop();
    EXPECT_EQ(r.wave.content().frames(), 10000u);
    EXPECT_EQ(reached.count(), 1);
}

// Files of 24 bits and of floats are held as the nearest 16-bit samples, and so drawn and saved.
TEST(NCTWavPlayer, TwentyFourBitAndFloatFilesOpenToTheNearest16BitSamples)
{
    const std::vector<float> tone = sine(440.0, 0.6, 0.2);
    for (int format : {SF_FORMAT_PCM_24, SF_FORMAT_FLOAT}) {
        SCOPED_TRACE(format);
        Rig r;
        const QString path = r.dir.filePath(QStringLiteral("in.wav"));
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | format;
        SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        // Counts frames and not samples; with one channel the two are the same.
        sf_writef_float(f, tone.data(), static_cast<sf_count_t>(tone.size()));
        // Closing completes the header, so it has to come before the component opens the file.
        sf_close(f);
        ASSERT_TRUE(r.wave.OpenFile(path)) << r.wave.errorText().toStdString();
        ASSERT_EQ(r.wave.content().frames(), tone.size());
        const float step = 0.5f / 32768 + 1e-6f;  // the 24-bit file holds its own rounding
        for (std::size_t i = 0; i < tone.size(); ++i)
            ASSERT_NEAR(r.wave.content().value(i), tone[i], step) << i;
        // One period is about 100.2 samples, so over 88 periods some sample falls close enough to
        // a crest for the peak to read 0.6 within the rounding.
        EXPECT_NEAR(r.wave.content().peak(), 0.6f, step);
    }
}
