// The take transport in the main window on the private test sound server: for each kind of song,
// the buttons, lamps and texts after each command, and the voice heard back at the music position
// it was sung against; and the karaoke road a singer takes with the demo song.
//
// The voice-against-music check takes its truth from the server, not from the program's stamps:
// the recording input is a source that hears the program's output as a microphone in the room
// would, and the test plays a short click into that output while the take records, at a moment
// the program does not know. The take then holds the music as it was heard and the click at the
// music position it came at; played back with the voice 20 dB down, the distance from the
// music's marker to the click must be the same on the output.
#include "app/TakeTransport.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "karaoke/Karaoke.h"
#include "support/Signal.h"
#include "support/SongAnalysis.h"
#include "support/TestPulse.h"
#include "support/TestSources.h"
#include "support/TransportRig.h"
#include "voice/TakePlayer.h"
#include "widgets/DynaSlider.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// What the window shows after a command.
struct Row {
    bool command6, command7, command8, command9, command10;
    std::string lamp;
    bool tools;
    QString status, label5;
    bool delay, norm;
    double led;
};

Row snapshot(TransportRig& r)
{
    return {r.on("command6"),
            r.on("command7"),
            r.on("command8"),
            r.on("command9"),
            r.on("command10"),
            r.litLamp(),
            r.on("Command11") && r.on("Cmdamp") && r.on("Command3"),
            r.status(),
            r.label5(),
            r.on("HScroll2"),
            r.on("norm"),
            r.transport().ledWidth()};
}

// A row of the table: a column left empty is "unchanged" against the row before.
struct Expected {
    const char* after;
    std::optional<bool> command6, command7, command8, command9, command10;
    std::optional<std::string> lamp;
    std::optional<bool> tools;
    std::optional<QString> status, label5;
    std::optional<bool> delay, norm;
    std::optional<double> led;
};

void checkRow(const Expected& e, const Row& now, const Row& before)
{
    SCOPED_TRACE(e.after);
    const auto check = [](const auto& expected, const auto& got, const auto& was,
                          const char* column) {
        if (expected)
            EXPECT_EQ(got, *expected) << column;
        else
            EXPECT_EQ(got, was) << column << " (unchanged)";
    };
    check(e.command6, now.command6, before.command6, "command6");
    check(e.command7, now.command7, before.command7, "command7");
    check(e.command8, now.command8, before.command8, "command8");
    check(e.command9, now.command9, before.command9, "command9");
    check(e.command10, now.command10, before.command10, "command10");
    check(e.lamp, now.lamp, before.lamp, "lit lamp");
    check(e.tools, now.tools, before.tools, "voice file tools");
    check(e.status, now.status, before.status, "status line");
    if (e.label5 && *e.label5 == QStringLiteral("#"))
        EXPECT_TRUE(now.label5.toInt() >= 0 && !now.label5.isEmpty() && now.label5.toInt() < 10)
            << "Label5 counts seconds: " << now.label5.toStdString();
    else
        check(e.label5, now.label5, before.label5, "Label5");
    check(e.delay, now.delay, before.delay, "HScroll2");
    check(e.norm, now.norm, before.norm, "norm");
    if (!e.led || *e.led >= 0)  // a negative width: the seconds decide it (Timer1's own test)
        check(e.led, now.led, before.led, "led");
}

}  // namespace

class TakeTransportRoad : public ::testing::TestWithParam<SongKind>
{
};

// Load, record with a click heard in the room, stop recording (its play begins), stop, play again,
// a cancelled load: every column after each command; and the click heard back where it was sung.
TEST_P(TakeTransportRoad, FollowsTheTableAndPlaysTheVoiceWhereItWasSung)
{
    REQUIRE_TEST_PULSE();
    const SongKind kind = GetParam();
    TransportRig rig(serverEngine());
    ASSERT_TRUE(rig.engine && rig.engine->isReal());
    rig.window->recordingInput().setSourceName(testRoom());
    rig.control<DynaSlider>("sldvol")->setValue(2000);  // the voice 20 dB under the music
    const QString song = writeMarkerSong(QDir(rig.dir.path()), kind, 3.0, 400);
    ASSERT_FALSE(song.isEmpty());

    const bool none = kind == SongKind::None;
    const bool wav = kind == SongKind::Wav;
    // WAV and RMI songs start on the song player, whose play step writes its own text last.
    const QString playing = wav || kind == SongKind::Rmi ? QStringLiteral("Play button clicked")
                                                         : QStringLiteral("Playing...");
    const QString noTake = QStringLiteral("The take could not be loaded.");
    // The columns: command6 … command10, the lit lamp, the voice file tools, the status line,
    // Label5 ("#": seconds), HScroll2, norm, led's width (negative: not checked); {}: unchanged.
    const auto playingRow = [&](const char* after) {
        return Expected{after,
                        {},
                        false,
                        {},
                        {},
                        {},
                        none ? "" : "Picture9",
                        false,
                        none ? noTake : playing,
                        none ? QString() : QStringLiteral("Playing.."),
                        true,
                        {},
                        0.0};
    };
    // clang-format off
    const std::vector<Expected> table{
        {"start-up", true, true, false, false, false, "", false,
         QStringLiteral("Load a song to start."), QString(), false, false, 0.0},
        {"LoadSong", true, {}, {}, false, false, "Picture6", false, QStringLiteral(" "), {}, {}, {},
         0.0},
        {"RecordTake", false, false, true, {}, {}, "Picture7", {}, QStringLiteral("Recording..."),
         QStringLiteral("#"), false, {}, -1.0},
        {"EndTake, before its PlayTake", {}, false, false, true, true, "", false,
         QStringLiteral("Done"), QStringLiteral("Recording stoped."), {}, {}, 394.0},
        playingRow("PlayTake"),
        {"StopPlayback", true, true, {}, {}, {}, "", true, QStringLiteral("Stoped ! "),
         QStringLiteral(" Stop."), !wav, true, 0.0},
        playingRow("PlayTake again"),
        // A cancelled dialog leaves the song playing and every control as it was.
        {"LoadSong cancelled", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
    };
    // clang-format on
    std::vector<Row> rows{snapshot(rig)};
    bool inEndTake = false;
    QObject::connect(&rig.transport(), &TakeTransport::commandBegins,
                     [&](TakeTransport::Command c) {
                         if (c == TakeTransport::Command::EndTake)
                             inEndTake = true;
                         if (c == TakeTransport::Command::PlayTake && inEndTake) {
                             inEndTake = false;
                             rows.push_back(snapshot(rig));
                         }
                     });

    MicFeed room(testSink());
    std::vector<float> click = sine(kClickHz, 0.5, 0.03);
    SourceRecording output;
    std::vector<float> heard;
    // The output heard while the take plays: marker to click, against what was sung.
    std::vector<std::pair<double, std::optional<double>>> shifted;  // expected shift, heard
    // The song is loaded before the steps begin: loading may run the event loop while the song
    // opens (longer on a busy machine), and a record step run inside it would start the take
    // before the song is there, which the window's own Rec button never allows.
    rig.load(song);
    rows.push_back(snapshot(rig));
    std::vector<std::pair<int, std::function<void()>>> steps{
        {100, [&] { rig.transport().RecordTake(); }},
        {700, [&] { room.playSignal(click); }},
        {700,  // Timer1 has shown a second or two
         [&] {
             rows.push_back(snapshot(rig));
             ASSERT_TRUE(output.start(testSinkMonitor()));
         }},
        {300, [&] { rig.transport().EndTake(); }},
        {1800,
         [&] {
             heard = output.stop(100);
             rows.push_back(snapshot(rig));
             rig.transport().StopPlayback();
         }},
        {200, [&] { rows.push_back(snapshot(rig)); }},
    };
    if (wav) {
        // Ten steps of voice delay play the voice 200 ms later; back to none, one nudge plays it
        // 10000 bytes' time later.
        const auto hear = [&](double expectedShiftMs, std::function<void()> start) {
            steps.push_back({0, [&] { ASSERT_TRUE(output.start(testSinkMonitor())); }});
            steps.push_back({300, std::move(start)});
            steps.push_back({1900, [&, expectedShiftMs] {
                                 shifted.emplace_back(expectedShiftMs,
                                                      markerToClickMs(output.stop(100)));
                                 rig.transport().StopPlayback();
                             }});
        };
        hear(200.0, [&] { rig.control<QScrollBar>("HScroll2")->setValue(10); });
        steps.push_back({0, [&] {
                             rig.control<QPushButton>("Command22")->click();
                             rig.transport().StopPlayback();
                         }});
        hear(5000.0 / kFramesPerMs, [&] { rig.control<QPushButton>("Command23")->click(); });
    }
    steps.push_back({0, [&] { rig.transport().PlayTake(); }});
    steps.push_back({500, [&] {
                         rows.push_back(snapshot(rig));
                         rig.transport().LoadSong();  // cancelled
                         rows.push_back(snapshot(rig));
                     }});
    runSteps(steps);
    ASSERT_EQ(rows.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        checkRow(table[i], rows[i], rows[i == 0 ? 0 : i - 1]);
    if (none)
        return;

    // Marker to click in the take, as the room heard it while recording; the same on the output
    // when the take plays with its music.
    const std::vector<float> take = readMono(rig.window->transport().takePath);
    const auto sung = markerToClickMs(take);
    ASSERT_TRUE(sung) << "the take holds the marker and the click";
    const auto played = markerToClickMs(heard);
    ASSERT_TRUE(played) << "the output held the music's marker and the take's click";
    EXPECT_NEAR(*played, *sung, 20.0) << "take offset " << rig.window->transport().takeDelta;
    ASSERT_EQ(shifted.size(), wav ? 2u : 0u);
    for (const auto& [expected, got] : shifted) {
        ASSERT_TRUE(got) << "the output held the marker and the click";
        EXPECT_NEAR(*got - *sung, expected, 20.0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TakeTransportRoad,
                         ::testing::Values(SongKind::Kar, SongKind::Mid, SongKind::Wav,
                                           SongKind::Rmi, SongKind::Mp3, SongKind::None),
                         [](const ::testing::TestParamInfo<SongKind>& info) {
                             return std::string(kindName(info.param));
                         });

// The karaoke road with the demo song and the auto help on: both help boxes, then the recording
// starts by itself; the words rise while the singer sings; stop recording from inside the song's
// play wait loads the take with its effects and plays it with the music; stop then ends it all.
TEST(TakeTransportOnServer, TheDemoKaraokeSongRecordsTheSingerAndPlaysTheTakeBack)
{
    REQUIRE_TEST_PULSE();
    const QString demo = demoKaraokeSong();
    ASSERT_FALSE(demo.isEmpty());
    TransportRig rig(serverEngine());
    ASSERT_TRUE(rig.engine && rig.engine->isReal());
    rig.control<QCheckBox>("Chk2")->setChecked(true);
    Karaoke& cl = rig.window->Cl();
    int words = 0;
    QObject::connect(&cl, &Karaoke::Playing, [&] { ++words; });
    const std::vector<float> voice = voiceNoise(0.3, 1.5, 11);
    MicFeed singer;
    int wordsWhileSinging = 0, depthInPlayback = 0;
    double playbackLevel = 0.0;
    SourceRecording output;
    runSteps({
        {0, [&] { rig.load(demo); }},  // returns when the song has stopped
        {300, [&] { ASSERT_TRUE(singer.playSignal(voice)); }},
        {2000,
         [&] {
             // The take ends once the whole voice is in it.
             ASSERT_TRUE(rig.feedIsInTheTake(singer));
             wordsWhileSinging = words;
             ASSERT_TRUE(output.start(testSinkMonitor()));
             rig.transport().EndTake();
         }},
        {1500,
         [&] {
             depthInPlayback = cl.playLoopDepth();
             playbackLevel = rms(output.stop(0));
             rig.transport().StopPlayback();
         }},
    });
    const auto shown = rig.dialogs.shown();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, QStringLiteral("Tunelarke auto help"));
    EXPECT_EQ(
        shown[0].text,
        QStringLiteral(" Step 1: Select a song to sing with :\r Wav ,Mp3 , Mid ,Rmi or Kar    "
                       "(Kar files are songs with music + lyrics ).\r If you want to search "
                       "and download songs (free) you can try the Find Songs button.\r(You "
                       "can disable these auto help msgs by pressing the help off button )"));
    EXPECT_EQ(shown[1].kind, ShownDialog::Kind::Open);
    EXPECT_EQ(shown[2].title, QStringLiteral("Tunelarke help"));
    EXPECT_EQ(shown[2].text,
              QStringLiteral("Once you press the Ok button you will hear the music playing.\r"
                             "you can start singing ,when done press the Stop button."));
    EXPECT_EQ(shown.size(), 3u);

    EXPECT_GT(wordsWhileSinging, 2);
    EXPECT_EQ(depthInPlayback, 1);
    EXPECT_EQ(cl.playLoopDepth(), 0);
    EXPECT_FALSE(cl.IsPlaying());
    EXPECT_EQ(rig.status(), QStringLiteral("Stoped ! "));
    EXPECT_EQ(rig.window->takePlayer().chainList().count(), 4);
    EXPECT_GT(playbackLevel, 0.01) << "the music and the take were heard";
    const std::vector<float> take = readMono(rig.window->transport().takePath);
    ASSERT_GT(take.size(), voice.size());
    const Alignment found = align(take, voice, 0, long(take.size() - voice.size()));
    EXPECT_GT(found.correlation, 0.9);
}
