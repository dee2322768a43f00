// The voice file tools on the main window with the null backend: what each makes of the take file,
// that NCT1 and the take player follow, their boxes and the window afterwards, and their failures.
#include "voice/VoiceTools.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/SoundBuffer.h"
#include "support/TakeFile.h"
#include "support/TestData.h"
#include "support/TestSources.h"
#include "support/TransportRig.h"
#include "support/WaveSamples.h"
#include "voice/TakePlayer.h"
#include "voice/VoiceRecorder.h"
#include "widgets/NCTWavPlayer.h"
#include "widgets/WaveContent.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

std::unique_ptr<AudioEngine> nullEngine()
{
    return createNullEngine(NullBackendOptions{});
}

// How alike the take player's sound is to the samples (1 for the same shape).
double playerLikeness(TakePlayer& player, const std::vector<int>& samples)
{
    SoundBuffer* buffer = player.takeBuffer();
    if (!buffer || samples.empty())
        return 0.0;
    const std::vector<float> played = buffer->renderOffline(0);
    const auto channels = static_cast<std::size_t>(buffer->format().channels);
    const std::size_t n = std::min(played.size() / channels, samples.size());
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = played[channels * i], y = samples[i];
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// A take as the end of a recording leaves it: the take file, NCT1 showing it, the take player
// holding it, playback stopped (the tools on).
// A real-time null engine whose microphone hears a voice, over and over.
std::unique_ptr<AudioEngine> singingEngine()
{
    NullBackendOptions options;
    options.captureSignal = voiceNoise(0.3, 2.0, 3);
    options.loopCapture = true;
    return createNullEngine(options);
}

// A voice level at which Louder's full raise stays far below full scale.
constexpr double kQuietVoice = 0.05;

int peakOf(const std::vector<int>& samples)
{
    int peak = 0;
    for (int v : samples)
        peak = std::max(peak, std::abs(v));
    return peak;
}

struct ToolRig : TransportRig {
    explicit ToolRig(double level = 0.5) : TransportRig(nullEngine())
    {
        takePath = window->transport().takePath;
        std::vector<float> voice = voiceNoise(level, 1.5, 7);
        voice.resize(voice.size() / 2);  // the second half is silence, as at the end of a take
        voice.resize(std::size_t(1.5 * 44100), 0.0f);
        writePcm16(takePath, toPcm16(voice));  // a take file as the recorder writes it
        window->NCT1().OpenFile(takePath);
        window->takePlayer().releaseTakeBuffer();
        window->takePlayer().LoadTake();
        transport().StopPlayback();
        dialogs.clear();
    }
    QString takePath;
};

using Tool = void (VoiceTools::*)();

}  // namespace

// Each tool: the take file afterwards, NCT1 and the take player holding it, the box, and the
// window ready for the next command.
TEST(VoiceTools, EachToolChangesTheTakeFileAndEverythingFollows)
{
    struct Case {
        const char* name;
        Tool tool;
        QString message;
        // The expected file from what NCT1 held and what the file held before.
        std::function<std::vector<int>(const std::vector<int>& held, const std::vector<int>& file)>
            expected;
    };
    const std::vector<Case> cases{
        {"Command11", &VoiceTools::Command11_Click, QStringLiteral(" Amplify effect - Ok ! "),
         [&](const auto& held, const auto&) { return scaledPcm16(held, 2.5); }},
        {"Cmdamp", &VoiceTools::Cmdamp_Click, QStringLiteral(" Amp minus effect - Ok ! "),
         [&](const auto&, const auto& file) { return scaledPcm16(file, 0.77); }},
        {"Command3", &VoiceTools::Command3_Click, QStringLiteral(" Reverse   effect - Ok ! "),
         [](const auto&, const auto& file) {
             return std::vector<int>(file.rbegin(), file.rend());
         }},
        {"norm", &VoiceTools::norm_Click, QStringLiteral(" Normalize  effect - Ok ! "),
         [&](const auto&, const auto& file) {
             return scaledPcm16(file, 0.99 * 32768.0 / peakOf(file));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig(kQuietVoice);
        const std::vector<int> held = heldSamples(rig.window->NCT1());
        const std::vector<int> before = fileSamples(rig.takePath);
        ASSERT_FALSE(before.empty());
        ASSERT_LT(peakOf(held) * 2.5, 0.99 * 32768) << "the whole raise fits";
        (rig.window->voiceTools().*c.tool)();

        const std::vector<int> after = fileSamples(rig.takePath);
        EXPECT_LE(largestDifference(after, c.expected(held, before)), 1);
        EXPECT_EQ(heldSamples(rig.window->NCT1()), after) << "NCT1 shows the take file";
        EXPECT_GT(playerLikeness(rig.window->takePlayer(), after), 0.999);

        ASSERT_EQ(rig.dialogs.shown().size(), 1u);
        const ShownDialog& box = rig.dialogs.shown()[0];
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.title, QStringLiteral(" Tunelarke "));
        EXPECT_EQ(box.buttons, MsgButtons::OK);
        for (const char* on : {"Command11", "Cmdamp", "Command3", "norm", "command9"})
            EXPECT_TRUE(rig.on(on)) << on;
        EXPECT_EQ(rig.status(), QStringLiteral("Stoped ! "));
        EXPECT_EQ(rig.control<QWidget>("led")->width(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// Where the full raise would clip, Louder goes as far as the peak allows (as Max does) and says
// so; pressed again at that level it changes nothing. Softer could never undo a clipped take.
TEST(VoiceTools, LouderNeverPassesFullScaleAndSaysHowFarItWent)
{
    ToolRig rig(0.2);
    const std::vector<int> held = heldSamples(rig.window->NCT1());
    const int peak = peakOf(held);
    ASSERT_GT(peak * 2.5, 32768) << "the fixture's take would clip at the full raise";
    ASSERT_LT(peak, 0.9 * 32768) << "and has room to be raised";
    rig.window->voiceTools().Command11_Click();
    const std::vector<int> raised = fileSamples(rig.takePath);
    EXPECT_LE(largestDifference(raised, scaledPcm16(held, 0.99 * 32768.0 / peak)), 1);
    EXPECT_LE(peakOf(raised), 32441);
    ASSERT_EQ(rig.dialogs.shown().size(), 1u);
    const QString percent = QString::number(std::lround(99.0 * 32768.0 / peak));
    EXPECT_EQ(rig.dialogs.shown()[0].text,
              QStringLiteral(" Amplify effect - Ok ! \rLouder would have distorted it: it was "
                             "raised by %1 %, as far as it can go without distortion.")
                  .arg(percent));

    rig.dialogs.clear();
    rig.window->voiceTools().Command11_Click();
    EXPECT_EQ(fileSamples(rig.takePath), raised);
    ASSERT_EQ(rig.dialogs.shown().size(), 1u);
    EXPECT_EQ(rig.dialogs.shown()[0].text,
              QStringLiteral(" Amplify effect - Ok ! \rIt was already as loud as it can be "
                             "without distortion."));
}

TEST(VoiceTools, LouderWorksOnWhatNct1HoldsAndTheOthersRereadTheFile)
{
    ToolRig rig(kQuietVoice);
    const std::vector<int> held = heldSamples(rig.window->NCT1());
    // The take file changes behind NCT1's back.
    const std::vector<std::int16_t> tone = toPcm16(sine(440.0, 0.2, 1.5));
    ASSERT_TRUE(writePcm16(rig.takePath, tone));
    rig.window->voiceTools().Command11_Click();
    EXPECT_LE(largestDifference(fileSamples(rig.takePath), scaledPcm16(held, 2.5)), 1);

    ASSERT_TRUE(writePcm16(rig.takePath, tone));
    const std::vector<int> toneFile = fileSamples(rig.takePath);
    rig.window->voiceTools().Cmdamp_Click();
    EXPECT_LE(largestDifference(fileSamples(rig.takePath), scaledPcm16(toneFile, 0.77)), 1);
}

TEST(VoiceTools, ReversingTwiceGivesTheTakeBack)
{
    ToolRig rig;
    const QByteArray before = [&] {
        QFile f(rig.takePath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    rig.window->voiceTools().Command3_Click();
    rig.window->voiceTools().Command3_Click();
    QFile f(rig.takePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// A press that comes while a tool lets the window's events run is handled whole, box and all,
// before the tool goes on to its own end.
TEST(VoiceTools, APressAtAPendingEventsPointRunsWholeBeforeTheToolGoesOn)
{
    ToolRig rig;
    auto* norm = rig.control<QWidget>("norm");
    const QPointF at(norm->width() / 2.0, norm->height() / 2.0);
    QCoreApplication::postEvent(norm,
                                new QMouseEvent(QEvent::MouseButtonPress, at, norm->mapToGlobal(at),
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    rig.window->voiceTools().Cmdamp_Click();
    QStringList boxes;
    for (const ShownDialog& d : rig.dialogs.shown())
        boxes << d.text;
    EXPECT_EQ(boxes, (QStringList{QStringLiteral(" Normalize  effect - Ok ! "),
                                  QStringLiteral(" Amp minus effect - Ok ! ")}));
    int peak = 0;
    for (int v : fileSamples(rig.takePath))
        peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, 0.99 * 32768, 2) << "the take ends normalised: that press ran last";
    EXPECT_EQ(heldSamples(rig.window->NCT1()), fileSamples(rig.takePath));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(VoiceTools, NCT1sProgressMovesTheStripFourPixelsAPercent)
{
    ToolRig rig;
    for (int percent : {0, 1, 50, 100}) {
        emit rig.window->NCT1().Progress(percent);
        EXPECT_DOUBLE_EQ(rig.transport().ledWidth(), 4.0 * percent);
    }
}

TEST(VoiceTools, TheZoomButtonsZoomNct1)
{
    ToolRig rig;
    NCTWavPlayer& nct1 = rig.window->NCT1();
    const double whole = nct1.framesPerPixel();
    rig.window->voiceTools().Command4_Click();
    EXPECT_DOUBLE_EQ(nct1.framesPerPixel(), whole / 2);
    rig.window->voiceTools().Command5_Click();
    EXPECT_DOUBLE_EQ(nct1.framesPerPixel(), whole);
}

// A tool whose take file is missing or broken says why; the file is never overwritten, and NCT1
// and the take player then hold what it holds (nothing when it cannot be read). A broken file that
// can still be read is simply worked on.
TEST(VoiceTools, ABrokenOrMissingTakeIsToldAndLeavesFileNct1AndPlayerAgreeing)
{
    struct Breakage {
        QString name;
        QString copyFrom;  // empty: the take file is missing
    };
    std::vector<Breakage> breakages{{QStringLiteral("missing"), QString()}};
    if (!testDataDir().isEmpty()) {
        const QDir malformed(testDataPath(QStringLiteral("audio/malformed")));
        for (const QString& name : malformed.entryList(QDir::Files))
            breakages.push_back({name, malformed.filePath(name)});
    }
    for (const Breakage& b : breakages) {
        for (Tool tool :
             {&VoiceTools::Cmdamp_Click, &VoiceTools::Command3_Click, &VoiceTools::norm_Click}) {
            SCOPED_TRACE(b.name.toStdString());
            ToolRig rig;
            QFile::remove(rig.takePath);
            if (!b.copyFrom.isEmpty()) {
                ASSERT_TRUE(QFile::copy(b.copyFrom, rig.takePath));
            }
            const QByteArray bytesBefore = readBytes(rig.takePath);
            const bool readable = !fileSamples(rig.takePath).empty();
            (rig.window->voiceTools().*tool)();  // returns: a hang is the test run's time-out
            ASSERT_GE(rig.dialogs.shown().size(), 1u);
            const ShownDialog& box = rig.dialogs.shown()[0];
            for (const char* on : {"Command11", "Cmdamp", "Command3", "norm", "command9"})
                EXPECT_TRUE(rig.on(on)) << on;
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
            const std::vector<int> fileNow = fileSamples(rig.takePath);
            EXPECT_EQ(heldSamples(rig.window->NCT1()), fileNow);
            if (readable) {
                // Worked on; a take too short to play is refused by the take player, which says so.
                if (box.title == QStringLiteral("Couldn't load"))
                    EXPECT_EQ(rig.window->takePlayer().takeBuffer(), nullptr);
                else
                    EXPECT_EQ(box.icon, MsgIcon::Information) << box.text.toStdString();
                continue;
            }
            EXPECT_EQ(box.title, QStringLiteral(" Tunelarke "));
            EXPECT_TRUE(
                box.text.startsWith(QStringLiteral("Your recorded voice could not be changed.\r")))
                << box.text.toStdString();
            EXPECT_GT(box.text.size(), 45) << "the reason follows";
            EXPECT_EQ(box.icon, MsgIcon::Critical);
            EXPECT_EQ(readBytes(rig.takePath), bytesBefore) << "the broken file stays as it was";
            EXPECT_TRUE(fileNow.empty());
            EXPECT_EQ(rig.window->takePlayer().takeBuffer(), nullptr);
        }
    }
}

// A write the system refuses (as on a full disk) keeps the take file whole; NCT1 and the take
// player go back to it.
TEST(VoiceTools, ARefusedWriteKeepsTheTakeAndEverythingGoesBackToIt)
{
    for (Tool tool : {&VoiceTools::Command11_Click, &VoiceTools::Cmdamp_Click,
                      &VoiceTools::Command3_Click, &VoiceTools::norm_Click}) {
        ToolRig rig;
        const std::vector<int> before = fileSamples(rig.takePath);
        {
            FileSizeLimit limit(20000);
            ASSERT_TRUE(limit.applied());
            (rig.window->voiceTools().*tool)();
        }

        ASSERT_GE(rig.dialogs.shown().size(), 1u);
        EXPECT_TRUE(rig.dialogs.shown()[0].text.startsWith(
            QStringLiteral("Your recorded voice could not be changed.\r")));
        EXPECT_EQ(fileSamples(rig.takePath), before);
        EXPECT_EQ(heldSamples(rig.window->NCT1()), before);
        EXPECT_GT(playerLikeness(rig.window->takePlayer(), before), 0.999);
        for (const char* on : {"Command11", "Cmdamp", "Command3", "norm", "command9"})
            EXPECT_TRUE(rig.on(on)) << on;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// While a take records, on every road into a recording (Rec after a take was played and stopped,
// the auto help's recording straight after a load, a karaoke song), no voice tool answers: the four
// tools and the Back button are off, and each tool's command given all the same changes nothing
// and shows nothing. End then keeps the new take, not the old one.
TEST(VoiceTools, NoToolTouchesATakeBeingRecorded)
{
    enum class Road { RecAfterPlayAndStop, AutoHelpAfterLoad, KaraokeSong };
    const char* const tools[] = {"Command11", "Cmdamp", "Command3", "norm", "BSS15"};
    for (const Road road :
         {Road::RecAfterPlayAndStop, Road::AutoHelpAfterLoad, Road::KaraokeSong}) {
        SCOPED_TRACE(static_cast<int>(road));
        TransportRig rig(singingEngine());
        const SongKind kind = road == Road::KaraokeSong ? SongKind::Kar : SongKind::Wav;
        const QString song = writeMarkerSong(QDir(rig.dir.path()), kind, 8.0);
        rig.load(song);
        // A first short take, heard and stopped: the tools are on.
        runSteps({{0, [&] { rig.transport().RecordTake(); }},
                  {300, [&] { rig.transport().EndTake(); }},
                  {100, [&] { rig.transport().StopPlayback(); }}});
        const QString takePath = rig.window->transport().takePath;
        const std::size_t firstTake = fileSamples(takePath).size();
        ASSERT_GT(firstTake, 0u);
        for (const char* tool : {"Command11", "Cmdamp", "Command3", "norm"})
            ASSERT_TRUE(rig.on(tool)) << tool;

        bool capturing = false;
        std::vector<std::string> toolsOn;
        std::size_t boxesBefore = 0, boxesAfter = 0;
        QString label5;
        const auto startSecondTake = [&] {
            switch (road) {
            case Road::RecAfterPlayAndStop:
            case Road::KaraokeSong:
                rig.transport().RecordTake();
                break;
            case Road::AutoHelpAfterLoad:
                rig.control<QCheckBox>("Chk2")->setChecked(true);
                rig.load(song);  // records at once
                break;
            }
        };
        const auto pressEveryTool = [&] {
            capturing = waitUntil([&] { return rig.window->recorder().isCapturing(); });
            for (const char* tool : tools)
                if (rig.on(tool))
                    toolsOn.push_back(tool);
            boxesBefore = rig.dialogs.shown().size();
            VoiceTools& t = rig.window->voiceTools();
            t.Command11_Click();
            t.Cmdamp_Click();
            t.Command3_Click();  // also what Back gives
            t.norm_Click();
            boxesAfter = rig.dialogs.shown().size();
            label5 = rig.label5();
            capturing = capturing && rig.window->recorder().isCapturing();
        };
        runSteps({{0, startSecondTake},
                  {600, pressEveryTool},
                  {600, [&] { rig.transport().EndTake(); }},
                  {100, [&] { rig.transport().StopPlayback(); }}});
        EXPECT_TRUE(capturing) << "the recorder went on";
        EXPECT_TRUE(toolsOn.empty()) << toolsOn.front();
        EXPECT_EQ(boxesAfter, boxesBefore) << "no tool ran";
        EXPECT_NE(label5, QStringLiteral(" Stop."));
        EXPECT_GT(fileSamples(takePath).size(), firstTake + 44100 / 2) << "the new take was kept";
        for (const char* tool : tools)
            EXPECT_TRUE(rig.on(tool)) << tool << " is back once the take is stopped";
    }
}
