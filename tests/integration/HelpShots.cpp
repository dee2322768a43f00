// Pictures of the real main window for the help files, at each stage a singer goes through:
// run by scripts/render-main-window.sh on the private test sound server (never installed, not a
// test of its own). Writes PNG files into the folder named by TUNELARKE_SHOTS_DIR.
#include "app/TakeTransport.h"
#include "app/frmeng.h"
#include "engine/EngineFactory.h"
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/TestPulse.h"
#include "support/TransportRig.h"
#include "voice/frmhlp.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Read anew from the environment at each call; an unset variable gives an empty string, which the
// test takes as its cue to skip.
QString shotsDir()
{
    return QString::fromLocal8Bit(qgetenv("TUNELARKE_SHOTS_DIR"));
}

// The assertion returns from this function alone, so a picture that cannot be saved fails the test
// but the later stages still run.
void shoot(QWidget& widget, const char* name)
{
    const QString path = QDir(shotsDir()).filePath(QString::fromLatin1(name));
    // PNG is lossless, so the low quality value of 9 costs no detail: it only asks Qt for strong
    // compression, which helps the file stay under the limit below.
    ASSERT_TRUE(widget.grab().save(path, "PNG", 9)) << path.toStdString();
    EXPECT_LT(QFileInfo(path).size(), 200 * 1024) << name;
}

// A MIDI song of a few bars for the strip.
QString writeStripSong(const QDir& dir)
{
    TrackBuilder conductor;
    conductor.tempo(0, 500000).endOfTrack(6000);
    std::vector<TrackBuilder> tracks{conductor};
    for (std::uint8_t channel = 0; channel < 6; ++channel) {
        TrackBuilder t;
        // Each channel gets its own program and pitch: channel 5 sends 0xC5 with program 40, then
        // plays note 68.
        t.event(0, {std::uint8_t(0xC0 | channel), std::uint8_t(channel * 8)});
        // Times are deltas, so a bar takes 1000 ticks, half sounding and half silent. The last
        // note ends at tick 5500, inside the conductor's 6000.
        for (int bar = 0; bar < 6; ++bar)
            t.event(bar == 0 ? 0 : 500,
                    {std::uint8_t(0x90 | channel), std::uint8_t(48 + channel * 4), 90})
                .event(500, {std::uint8_t(0x80 | channel), std::uint8_t(48 + channel * 4), 0});
        t.endOfTrack(0);
        tracks.push_back(t);
    }
    const QString path = dir.filePath(QStringLiteral("strip.mid"));
    return writeBytes(path, smf(1, kDivision, tracks)) ? path : QString();
}

}  // namespace

TEST(HelpShots, TheWindowAtEachStage)
{
    REQUIRE_TEST_PULSE();
    // Without this check the pictures would land in the current directory, since QDir takes an
    // empty path as that.
    if (shotsDir().isEmpty())
        GTEST_SKIP() << "set TUNELARKE_SHOTS_DIR";
    SoundError error;
    TransportRig rig(createPulseEngine(&error));
    ASSERT_TRUE(rig.engine) << error.text.toStdString();
    rig.window->recordingInput().setSourceName(testMic());
    rig.window->show();
    frmsing& window = *rig.window;
    shoot(window, "main-window.png");

    const QString demo = demoKaraokeSong();
    ASSERT_FALSE(demo.isEmpty());
    MicFeed singer;
    // The steps run in order and share the rig, the window and the singer by reference, so all
    // three must outlive this call.
    runSteps({
        {0, [&] { rig.load(demo); }},
        {0, [&] { rig.transport().RecordTake(); }},
        {100, [&] { singer.playSignal(voiceNoise(0.3, 8.0, 2)); }},
        {6000, [&] { shoot(window, "recording.png"); }},
        {0, [&] { rig.transport().EndTake(); }},
        {1500, [&] { shoot(window, "take-playing.png"); }},
        {0, [&] { rig.transport().StopPlayback(); }},
        {300,
         [&] {
             shoot(window, "voice-tools.png");
             rig.control<QPushButton>("CmdSaveHelp")->click();
         }},
        {300,
         [&] {
             if (auto* help = window.findChild<frmhlp*>())
                 shoot(*help, "save-help.png");
         }},
    });
    for (auto* help : window.findChildren<frmhlp*>())
        help->close();

    rig.load(writeStripSong(QDir(rig.dir.path())));
    rig.transport().PlayTake();
    runFor(1500);
    shoot(window, "midi-strip.png");
    rig.transport().StopPlayback();

    const QString mp3 = rig.dir.filePath(QStringLiteral("song.mp3"));
    ASSERT_TRUE(writeMp3(mp3, voiceNoise(0.2, 4.0, 6)));
    rig.load(mp3);
    runFor(300);
    shoot(window, "mp3.png");

    // Declared after the rig, so it is destroyed before the window it is given. It is opened with
    // show(), which returns at once and lets the test go on to the picture.
    frmeng languages(&window);
    languages.show();
    runFor(200);
    shoot(languages, "languages.png");
}
