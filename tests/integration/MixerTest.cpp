// The mixer lines and the master level on the private test sound server, checked with pactl: the
// speakers' volume on the cubic scale at both ends and beyond, mutes, the microphone as the
// recording input names it, the program's own stream heard 18 dB down at half, the lines the server
// has not, and the master level slider starting at, following and writing the default output.
// Every test puts back each volume, mute and default it changed.
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureStream.h"
#include "music/LevelControls.h"
#include "music/clsVolume.h"
#include "platform/RecordingInput.h"
#include "platform/ScriptedDialogs.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/TestPulse.h"
#include "support/TestSources.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

QString pactl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The first channel's volume in percent in a pactl volume line, -1 when there is none.
int percentIn(const QString& text)
{
    const auto m = QRegularExpression(QStringLiteral("(\\d+)%")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

int sinkPercent(const QString& sink = QStringLiteral("@DEFAULT_SINK@"))
{
    return percentIn(pactl({QStringLiteral("get-sink-volume"), sink}));
}

int sourcePercent(const QString& source)
{
    return percentIn(pactl({QStringLiteral("get-source-volume"), source}));
}

bool sinkMuted()
{
    return pactl({QStringLiteral("get-sink-mute"), QStringLiteral("@DEFAULT_SINK@")})
        .contains(QStringLiteral("yes"));
}

// Every volume and mute the server lists (devices and streams), for checks that nothing changed.
QString allVolumes()
{
    QString out;
    for (const char* what : {"sinks", "sources", "sink-inputs"})
        for (const QString& line :
             pactl({QStringLiteral("list"), QString::fromLatin1(what)}).split(u'\n'))
            if (line.contains(QStringLiteral("Volume:")) || line.contains(QStringLiteral("Mute:")))
                out += line.trimmed() + u'\n';
    return out;
}

// Puts back the default devices, the volume and mute of every device, and the output of every
// stream as they were (a new default output takes the streams of the old one along).
struct ServerGuard {
    QString defaultSink = pactl({QStringLiteral("get-default-sink")}).trimmed();
    std::vector<std::pair<QString, QString>> streams;  // sink input, its sink
    QString defaultSource = pactl({QStringLiteral("get-default-source")}).trimmed();
    std::map<QString, std::pair<int, QString>> sinks, sources;  // name: percent, mute

    ServerGuard()
    {
        for (const QString& line :
             pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
                 .split(u'\n')) {
            const QStringList f = line.split(u'\t');
            if (f.size() >= 2)
                streams.emplace_back(f[0], f[1]);
        }
        for (auto [kind, into] : {std::pair{"sink", &sinks}, std::pair{"source", &sources}})
            for (const QString& line : pactl({QStringLiteral("list"), QStringLiteral("short"),
                                              QString::fromLatin1(kind) + u's'})
                                           .split(u'\n')) {
                const QStringList f = line.split(u'\t');
                if (f.size() < 2)
                    continue;
                const QString k = QString::fromLatin1(kind);
                (*into)[f[1]] = {
                    percentIn(
                        pactl({QStringLiteral("get-") + k + QStringLiteral("-volume"), f[1]})),
                    pactl({QStringLiteral("get-") + k + QStringLiteral("-mute"), f[1]})
                            .contains(QStringLiteral("yes"))
                        ? QStringLiteral("1")
                        : QStringLiteral("0")};
            }
    }
    ~ServerGuard()
    {
        pactl({QStringLiteral("set-default-sink"), defaultSink});
        pactl({QStringLiteral("set-default-source"), defaultSource});
        for (const auto& [input, sink] : streams)
            pactl({QStringLiteral("move-sink-input"), input, sink});
        for (const auto& [name, state] : sinks) {
            pactl({QStringLiteral("set-sink-volume"), name, QString::number(state.first) + u'%'});
            pactl({QStringLiteral("set-sink-mute"), name, state.second});
        }
        for (const auto& [name, state] : sources) {
            pactl({QStringLiteral("set-source-volume"), name, QString::number(state.first) + u'%'});
            pactl({QStringLiteral("set-source-mute"), name, state.second});
        }
    }
};

// The mixer over an engine on the test server, and the server put back as it was after.
struct MixerRig {
    ServerGuard guard;
    MonitoredEngine server;
    RecordingInput input;
    ScriptedDialogs dialogs;
    std::unique_ptr<clsVolume> mixer;

    MixerRig()
    {
        if (server.ok())
            mixer = std::make_unique<clsVolume>(*server.engine, input, dialogs);
    }
    bool ok() const { return mixer && mixer->mixerFound(); }
};

// Lets the engine's reports and events arrive until `done`, for at most 2 s.
bool settle(const std::function<bool()>& done)
{
    return waitUntil(done, 2000);
}

}  // namespace

TEST(MixerOnServer, TheSpeakersVolumeOnTheServersPercentScale)
{
    REQUIRE_TEST_PULSE();
    MixerRig r;
    ASSERT_TRUE(r.ok());
    clsVolume& mixer = *r.mixer;
    EXPECT_TRUE(r.dialogs.shown().empty());
    EXPECT_EQ(mixer.MinWaveVolume(), 0);
    EXPECT_EQ(mixer.MaxWaveVolume(), 65535);

    struct Row {
        int written, percent, readBack;
    };
    for (const Row row : {Row{65535, 100, 65535}, Row{32768, 50, 32768}, Row{0, 0, 0},
                          Row{65550, 100, 65535}, Row{-5, 0, 0}}) {
        SCOPED_TRACE(row.written);
        mixer.setWaveVolume(row.written);
        EXPECT_TRUE(settle([&] { return std::abs(mixer.WaveVolume() - row.readBack) <= 1; }))
            << "read back " << mixer.WaveVolume();
        EXPECT_EQ(sinkPercent(), row.percent);
    }
    mixer.setWaveMute(1);
    EXPECT_TRUE(settle([&] { return mixer.WaveMute() == 1; }));
    EXPECT_TRUE(sinkMuted());
    mixer.setWaveMute(0);
    EXPECT_TRUE(settle([&] { return mixer.WaveMute() == 0; }));
    EXPECT_FALSE(sinkMuted());
}

TEST(MixerOnServer, TheMicrophoneIsTheRecordingInput)
{
    REQUIRE_TEST_PULSE();
    MixerRig r;
    ASSERT_TRUE(r.ok());
    clsVolume& mixer = *r.mixer;
    const int micBefore = sourcePercent(testMic());

    r.input.setSourceName(testSinkMonitor());
    mixer.setMicroVolume(32768);
    EXPECT_TRUE(settle([&] { return sourcePercent(testSinkMonitor()) == 50; }));
    EXPECT_TRUE(settle([&] { return std::abs(mixer.MicroVolume() - 32768) <= 1; }));
    EXPECT_EQ(sourcePercent(testMic()), micBefore) << "the default input is left alone";

    r.input.setSourceName(QString());
    mixer.setMicroVolume(32768);
    EXPECT_TRUE(settle([&] { return sourcePercent(testMic()) == 50; }));
    mixer.setMicroMute(1);
    EXPECT_TRUE(settle([&] { return mixer.MicroMute() == 1; }));
}

// Half way on the cubic scale is an eighth of the amplitude: a tone heard 18 dB down.
TEST(MixerOnServer, TheProgramsOwnStreamAtHalfIsEighteenDecibelsDown)
{
    REQUIRE_TEST_PULSE();
    MixerRig r;
    ASSERT_TRUE(r.ok());
    clsVolume& mixer = *r.mixer;
    const AudioEngine::SourceId tone =
        r.server.engine->addSource(std::make_shared<ToneSource>(1000.0, 0.5f));
    ASSERT_NE(tone, 0);
    const auto levelAt = [&](int volume) {
        mixer.setWaveInVolume(volume);
        settle([&] { return std::abs(mixer.WaveInVolume() - volume) <= 1; });
        collectCapture(*r.server.monitor, 300);
        const std::vector<float> heard = collectCapture(*r.server.monitor, 600).first;
        return heard.size() > 8820 ? medianRms(heard.data(), heard.size()) : 0.0;
    };
    EXPECT_EQ(
        measureUntilItHolds([&] {
            const double full = levelAt(65535);
            const double half = levelAt(32768);
            const QString inputs = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
            const int ours = inputs.indexOf(QStringLiteral("application.name = \"Tunelarke\""));
            const int volumeAt = inputs.lastIndexOf(QStringLiteral("Volume:"), ours);
            if (ours < 0 || volumeAt < 0 || percentIn(inputs.mid(volumeAt)) != 50)
                return std::string("pactl does not show the program's stream at 50 %");
            const double down = toDb(half / full);
            if (full <= 0.0 || std::abs(down + 18.1) > 0.5)
                return "half is " + std::to_string(down) + " dB";
            return std::string();
        }),
        "");
    r.server.engine->removeSource(tone);
    // The server keeps a stream's volume for the program's next stream: it goes back to full.
    mixer.setWaveInVolume(65535);
    EXPECT_TRUE(settle([&] { return mixer.WaveInVolume() == 65535; }));
}

TEST(MixerOnServer, LinesTheServerHasNotAreNotFound)
{
    REQUIRE_TEST_PULSE();
    MixerRig r;
    ASSERT_TRUE(r.ok());
    clsVolume& mixer = *r.mixer;
    const QString before = allVolumes();
    mixer.setLineInVolume(1000);
    mixer.setCD_Volume(1000);
    mixer.setMIDIVolume(1000);
    mixer.setLineInMute(1);
    mixer.setCD_Mute(1);
    mixer.setMIDIMute(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(allVolumes(), before);
    for (const int v :
         {mixer.LineInVolume(), mixer.CD_Volume(), mixer.MIDIVolume(), mixer.LineInMute(),
          mixer.CD_Mute(), mixer.MIDIMute(), mixer.MinLineInVolume(), mixer.MaxLineInVolume(),
          mixer.MinCDVolume(), mixer.MaxCDVolume(), mixer.MinMidVolume(), mixer.MaxMidVolume()})
        EXPECT_EQ(v, 0);
}

// The master level starts where the speakers stand, writes ten mixer steps a level, follows a
// change made elsewhere without writing it back, and follows a new default output.
TEST(MixerOnServer, TheMasterLevelFollowsTheSpeakers)
{
    REQUIRE_TEST_PULSE();
    ServerGuard guard;
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
           QStringLiteral("40%")});
    MonitoredEngine server;
    ASSERT_TRUE(server.ok());
    ScriptedDialogs dialogs;
    frmsing window(*server.engine, sharedSoundFont(), dialogs);
    auto& sldwav = *window.findChild<DynaSlider*>(QStringLiteral("sldwav"));
    auto& led15 = *window.findChild<NumberDisplay*>(QStringLiteral("LED15"));
    EXPECT_EQ(sldwav.level(), 2621);
    EXPECT_EQ(NumberDisplay::format(led15.Value()), QStringLiteral("40"));

    const auto move = [&](int level) {
        sldwav.setLevel(level);
        emit sldwav.Change(sldwav.value());
    };
    move(6555);
    EXPECT_TRUE(settle([] { return sinkPercent() == 100; })) << sinkPercent();
    EXPECT_EQ(NumberDisplay::format(led15.Value()), QStringLiteral("100"));
    move(3277);
    EXPECT_TRUE(settle([] { return sinkPercent() == 50; })) << sinkPercent();
    EXPECT_TRUE(settle([&] { return std::abs(window.mixer().WaveVolume() - 32770) <= 10; }));
    EXPECT_EQ(sldwav.level(), 3277) << "its own write does not move it";

    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
           QStringLiteral("30%")});
    EXPECT_TRUE(settle([&] { return std::abs(sldwav.level() - 1966) <= 1; })) << sldwav.level();
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(sinkPercent(), 30) << "nothing is written back";

    const QString first = pactl({QStringLiteral("get-default-sink")}).trimmed();
    pactl({QStringLiteral("set-default-sink"), testMicFeed()});
    ASSERT_TRUE(settle([&] {
        for (const AudioDeviceInfo& d : server.engine->devices())
            if (d.isSink && d.isDefault)
                return d.name == testMicFeed();
        return false;
    }));
    const int firstPercent = sinkPercent(first);
    move(3277);
    EXPECT_TRUE(settle([] { return sinkPercent(testMicFeed()) == 50; }))
        << sinkPercent(testMicFeed());
    EXPECT_EQ(sinkPercent(first), firstPercent);
}
