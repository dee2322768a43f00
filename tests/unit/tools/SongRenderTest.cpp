// tunelarke-tool song-render: a song of each kind rendered in another key and at another speed,
// and the keys, speeds and files it refuses, each with its exit code.
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/TestSources.h"
#include "support/ToolRun.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

using namespace tunelarke::test;

namespace
{

// Renders songs through the song-render command and measures the sound that comes back. The helper
// builds the command line from the song, the output path and the options. The tests write their
// songs into a temporary directory, run the tool, check the exit code and then read the output for
// length and pitch, or the error text for the reason of a refusal.
ToolRun render(const QString& song, const QString& out, const QStringList& options)
{
    // The two paths go before the options, so a case can end in an option that lacks its value, as
    // the lone --key does.
    return runTool(QStringLiteral("song-render"), QStringList{song, out} + options);
}

}  // namespace

// Recordings: the pitch of a 440 Hz tone to a cent and the length to 1 %.
TEST(SongRender, RecordingsComeOutInTheKeyAndAtTheSpeedAsked)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("a.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("a.mp3"));
    ASSERT_TRUE(writeMono(wav, sine(440.0, 0.4, 3.0)));
    ASSERT_TRUE(writeMp3(mp3, sine(440.0, 0.4, 3.0)));
    const struct {
        QString song;
        int key;
        double speed;
    } cases[] = {{wav, 3, 2.2}, {wav, -6, 1.0}, {mp3, -6, 0.5}, {mp3, 3, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.song.toStdString() << " key " << c.key << " speed " << c.speed);
        const QString out = dir.filePath(QStringLiteral("out.wav"));
        const ToolRun r = render(c.song, out,
                                 {QStringLiteral("--key"), QString::number(c.key),
                                  QStringLiteral("--speed"), QString::number(c.speed)});
        // The cases share one output path, so after a failed run the file there could be that of
        // the case before; stopping keeps it from being measured.
        ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("\"key\":%1").arg(c.key)))
            << r.output.toStdString();
        const std::vector<float> heard = readMono(out);
        const auto [h0, h1] = extent(heard, 0.01f);
        // h0 serves as an offset into the samples below, so a negative one must end the test
        // first.
        ASSERT_GE(h0, 0);
        // The length runs from the first to the last sound found, leaving out silence at the ends.
        // At speed 2.2, three seconds become about 60136 samples, give or take 601.
        EXPECT_NEAR(double(h1 - h0) / (3.0 * 44100.0 / c.speed), 1.0, 0.01);
        // Twelve keys make an octave: key 3 gives about 523.25 Hz and key -6 about 311.13 Hz.
        const double expected = 440.0 * std::pow(2.0, c.key / 12.0);
        const std::size_t span = std::size_t(h1 - h0) / 2;
        // The window is half the sound long and begins a quarter of the way in, so the start and
        // the end do not sway the pitch.
        const double f = medianFrequency(heard.data() + h0 + span / 2, span, 9);
        EXPECT_NEAR(1200.0 * std::log2(f / expected), 0.0, 1.0) << f << " Hz";
    }
}

// A MIDI song an octave up and a karaoke song three semitones down: the note at its new pitch.
TEST(SongRender, MidiSongsComeOutTransposed)
{
    QTemporaryDir dir;
    // Note 69 is the A at 440 Hz, the pitch from which the expected one is reckoned.
    const std::vector<std::uint8_t> flute = song({{0, 69, 0, 2000}}, 2000, 500000, {{0, 73}});
    for (const auto& [name, key] : {std::pair{"a.mid", 12}, std::pair{"a.kar", -3}}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(writeBytes(path, flute));
        const QString out = dir.filePath(QStringLiteral("out.wav"));
        const ToolRun r = render(path, out, {QStringLiteral("--key"), QString::number(key)});
        ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
        const std::vector<float> heard = readMono(out);
        // The measurement skips 4410 samples and then reads 44100, so anything shorter would be
        // read past its end.
        ASSERT_GT(heard.size(), std::size_t(44100 + 4410));
        const double expected = 440.0 * std::pow(2.0, key / 12.0);
        const double at = toneAmplitude(heard.data() + 4410, 44100, expected);
        // Key 12 should sound at 880 Hz and key -3 at about 370 Hz. Comparing with 440 Hz in the
        // same window shows that the note moved, whatever the loudness of the rendering.
        EXPECT_GT(at, 5.0 * toneAmplitude(heard.data() + 4410, 44100, 440.0));
    }
}

TEST(SongRender, RefusesWhatTheSongDoesNotTakeAndSaysWhy)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("a.wav"));
    const QString kar = dir.filePath(QStringLiteral("a.kar"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.wav"));
    ASSERT_TRUE(writeMono(wav, sine(440.0, 0.4, 0.5)));
    ASSERT_TRUE(writeBytes(kar, song({{0, 69, 0, 500}}, 500)));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so the
    // tool has to refuse it rather than open it and wait.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    // Bad options and a bad file name end in 2, a file that is missing or is a pipe in 1. Neither
    // a.ogg nor gone.wav is written, so a.ogg is turned down for its name before anything looks
    // for the file. Key 7 is too far for a recording though within a MIDI song's range, and nan
    // has its own row because comparing it with either limit yields false.
    const struct {
        QString song;
        QStringList options;
        int exitCode;
        const char* says;
    } cases[] = {
        {wav, {QStringLiteral("--key"), QStringLiteral("7")}, 2, "-6 to 6"},
        {wav, {QStringLiteral("--key"), QStringLiteral("-7")}, 2, "-6 to 6"},
        {kar, {QStringLiteral("--key"), QStringLiteral("13")}, 2, "-12 to 12"},
        {wav, {QStringLiteral("--speed"), QStringLiteral("2.3")}, 2, "0.5 to 2.2"},
        {wav, {QStringLiteral("--speed"), QStringLiteral("nan")}, 2, "0.5 to 2.2"},
        {kar, {QStringLiteral("--speed"), QStringLiteral("1.5")}, 2, "their own speed"},
        {wav, {QStringLiteral("--key")}, 2, "usage"},
        {dir.filePath(QStringLiteral("a.ogg")), {}, 2, "not that of a song"},
        {dir.filePath(QStringLiteral("gone.wav")), {}, 1, "does not exist"},
        {pipe, {}, 1, "pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.song.toStdString() << " "
                                        << c.options.join(QLatin1Char(' ')).toStdString());
        const ToolRun r = render(c.song, out, c.options);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.errors.contains(QLatin1String(c.says))) << r.errors.toStdString();
    }
}
