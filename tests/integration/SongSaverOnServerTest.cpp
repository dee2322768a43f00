// Saving the sung song on the private test sound server: a song and a take sung into the virtual
// microphone, saved through the speakers' monitor and through the program's own output. The saved
// file must hold the music and the voice, at the distance the transport started them on the
// engine clock; the program's own output must hold nothing another program played. And once with
// the demo karaoke song, whose play wait the finish runs inside.
#include "app/SourceList.h"
#include "app/TakeTransport.h"
#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/SoundBuffer.h"
#include "support/Signal.h"
#include "support/SongAnalysis.h"
#include "support/TakeFile.h"
#include "support/TestPulse.h"
#include "support/TestSources.h"
#include "support/TransportRig.h"
#include "voice/SongSaver.h"
#include "voice/TakePlayer.h"
#include "widgets/NCTWavPlayer.h"

#include <QComboBox>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

constexpr double kForeignHz = 2500.0;

struct Source {
    const char* name;
    bool own;
};

void PrintTo(const Source& source, std::ostream* out)
{
    *out << source.name;
}

class SongSaverOnServer : public ::testing::TestWithParam<Source>
{
};

}  // namespace

TEST_P(SongSaverOnServer, TheSavedSongHoldsTheMusicAndTheVoiceWhereTheyWereStarted)
{
    REQUIRE_TEST_PULSE();
    const Source source = GetParam();
    TransportRig rig(serverEngine());
    ASSERT_TRUE(rig.engine && rig.engine->isReal());
    rig.window->recordingInput().setSourceName(testMic());

    // The music: broadband, so that it can be found sample-exact; the voice: another noise.
    const std::vector<float> music = voiceNoise(0.25, 6.0, 11);
    const QString song = rig.dir.filePath(QStringLiteral("song.wav"));
    ASSERT_TRUE(writeMono(song, music));
    rig.load(song);
    MicFeed singer;
    std::vector<float> voice = voiceNoise(0.3, 1.6, 12);
    MicFeed other(testSink());
    const QString saved = rig.dir.filePath(QStringLiteral("sung.wav"));
    std::vector<std::pair<int, std::function<void()>>> steps{
        {0, [&] { rig.transport().RecordTake(); }},
        {200, [&] { ASSERT_TRUE(singer.playSignal(voice)); }},
        {1800,
         [&] {
             ASSERT_TRUE(rig.feedIsInTheTake(singer));
             rig.transport().EndTake();
         }},
        {300, [&] { rig.transport().StopPlayback(); }},
        {100,
         [&] {
             // The singer picks the entry in the input list.
             auto* combo = rig.control<QComboBox>("Combo1");
             const QString wanted = source.own ? AudioEngine::ownOutputName() : testSinkMonitor();
             for (int i = 0; i < combo->count(); ++i) {
                 combo->setCurrentIndex(i);
                 rig.window->sources().Combo1_Click();
                 if (rig.window->recordingInput().sourceName() == wanted)
                     break;
             }
             ASSERT_EQ(rig.window->recordingInput().sourceName(), wanted);
             if (source.own) {
                 EXPECT_EQ(combo->currentText(), QStringLiteral("Tunelarke output"));
             }
             rig.dialogs.clear();
             rig.dialogs.answerFile(rig.dir.filePath(QStringLiteral("sung")));
             rig.window->songSaver().Cmdstr_Click();
         }},
        // Another program plays a tone while the song is saved, after the take has ended.
        {2300, [&] { ASSERT_TRUE(other.playSignal(sine(kForeignHz, 0.2, 0.3))); }},
        {800, [&] { rig.window->songSaver().Cmdfinish_Click(); }},
    };
    runSteps(steps);

    // The boxes and the file.
    QStringList boxes;
    for (const ShownDialog& d : rig.dialogs.shown())
        boxes << (d.kind == ShownDialog::Kind::Save ? QStringLiteral("[save] ") + d.request.title
                                                    : d.title + QStringLiteral(": ") + d.text);
    EXPECT_EQ(boxes,
              (QStringList{
                  QStringLiteral("Mid to Wav: When the song finish to play - press  finish "),
                  QStringLiteral("[save] save as"),
                  QStringLiteral("Song was saved.: Song was saved.  * If you want to start a new "
                                 "song - dont forget to select the microphone again.")}));
    EXPECT_EQ(rig.status(), QStringLiteral("Song was saved ."));
    EXPECT_TRUE(rig.on("Command13"));
    EXPECT_TRUE(rig.on("Command15"));
    ASSERT_TRUE(QFileInfo::exists(saved));
    WaveContent file;
    QString error;
    ASSERT_TRUE(file.load(saved, &error)) << error.toStdString();
    EXPECT_EQ(file.channels(), 2);
    EXPECT_EQ(file.rate(), 44100);
    EXPECT_EQ(le16(readBytes(saved), 34), 16u);
    const std::vector<float> got = mono(file);
    ASSERT_GT(got.size(), std::size_t(2.5 * 44100));

    // The music, found in the saved song; then the voice, in what is left without it.
    // Through the monitor the server may resample, or fill a moment it missed with silence: each
    // block is matched within the distance allowed (20 ms); the program's own output is exact.
    const long slack = source.own ? 0 : 882;
    const long musicAt = find(got, music, 22050, 17640, 44100);
    const Fit musicFit = fitBlocks(got, music, musicAt, slack);
    EXPECT_GT(musicFit.correlation, 0.5) << "the music is in the saved song";
    const std::vector<float>& rest = musicFit.rest;
    SoundBuffer* take = rig.window->takePlayer().takeBuffer();
    ASSERT_NE(take, nullptr);
    const std::vector<float> takeOut = firstChannelAsPlayed(*take);
    const long voiceAt = find(rest, takeOut, 13230, 17640, 2 * 44100);
    const double voiceLikeness = fitBlocks(rest, takeOut, voiceAt, slack).correlation;
    EXPECT_GT(voiceLikeness, 0.8) << "the voice is in the saved song";

    // Their distance is the one the transport started them at.
    const std::int64_t expected = rig.transport().takeStartFrame() - take->signalDelayFrames()
                                  - rig.transport().musicStartFrame();
    const double toleranceMs = source.own ? 1.0 : 20.0;
    EXPECT_NEAR(double(voiceAt - musicAt) / 44.1, double(expected) / 44.1, toleranceMs)
        << "music at " << musicAt << ", voice at " << voiceAt;

    // The other program's tone: only the monitor hears it (the music and the voice give about
    // 0.01 at its pitch).
    double foreign = 0;
    for (std::size_t at = 0; at + 4096 <= got.size(); at += 2048)
        foreign = std::max(foreign, toneAmplitude(got.data() + at, 4096, kForeignHz));
    if (source.own) {
        EXPECT_LT(foreign, 0.03) << "the program's own output holds no other program's sound";
    } else {
        EXPECT_GT(foreign, 0.08) << "the monitor hears every program";
    }
}

INSTANTIATE_TEST_SUITE_P(BothSources, SongSaverOnServer,
                         ::testing::Values(Source{"Monitor", false}, Source{"OwnOutput", true}),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

// The demo karaoke song: Start plays it inside its play wait, and Finish, pressed while it plays,
// runs inside that wait, saves, and lets Start return.
TEST(SongSaverOnServerKaraoke, FinishInsideTheSongsPlayWaitSavesAndStartReturns)
{
    REQUIRE_TEST_PULSE();
    const QString demo = demoKaraokeSong();
    ASSERT_FALSE(demo.isEmpty());
    TransportRig rig(serverEngine());
    ASSERT_TRUE(rig.engine && rig.engine->isReal());
    rig.window->recordingInput().setSourceName(testMic());
    rig.load(demo);
    MicFeed singer;
    bool startReturned = false;
    bool finishedInsideStart = false;
    std::vector<std::pair<int, std::function<void()>>> steps{
        {0, [&] { rig.transport().RecordTake(); }},
        {100, [&] { ASSERT_TRUE(singer.playSignal(voiceNoise(0.3, 1.0, 4))); }},
        {1500,
         [&] {
             ASSERT_TRUE(rig.feedIsInTheTake(singer));
             rig.transport().EndTake();
         }},
        {500, [&] { rig.transport().StopPlayback(); }},
        {100,
         [&] {
             rig.window->recordingInput().setSourceName(AudioEngine::ownOutputName());
             rig.dialogs.clear();
             rig.dialogs.answerFile(rig.dir.filePath(QStringLiteral("twinkle")));
             rig.window->songSaver().Cmdstr_Click();
             startReturned = true;
         }},
        {2500,
         [&] {
             finishedInsideStart = !startReturned;
             rig.window->songSaver().Cmdfinish_Click();
         }},
    };
    runSteps(steps);
    EXPECT_TRUE(finishedInsideStart);
    EXPECT_TRUE(startReturned);
    EXPECT_EQ(rig.status(), QStringLiteral("Song was saved ."));
    WaveContent file;
    QString error;
    ASSERT_TRUE(file.load(rig.dir.filePath(QStringLiteral("twinkle.wav")), &error))
        << error.toStdString();
    EXPECT_EQ(file.channels(), 2);
    EXPECT_GT(file.frames(), std::size_t(2.0 * 44100));
    EXPECT_GT(file.peak(), 0.05f) << "the song sounds in it";
}
