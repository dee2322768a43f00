// The whole road a singer takes, through the real window on the private test sound server, every
// action a mouse press on a control found by its name or a drag of a slider: load a song, sing
// into the virtual microphone while the music plays, hear the take back with its effects, move the
// hall reverb, make the take louder, save the sung song, hear it, and choose the microphone again.
// What the program wrote is checked by its content: the take against what was sung, the saved
// song against the music alone (played offline by the program's own MIDI player, or the song file)
// and against the take as it plays through its effects. A second road per song kind measures that
// the voice sits in the saved song where it was sung against the music.
//
// The karaoke play loop nests: pressing a control may not return until the song ends. So each
// road is a script run from the event loop: each step waits, up to a generous time, for the state
// it needs, then acts, while the steps before it may still be running further down the stack.
#include "app/TakeTransport.h"
#include "engine/AudioEngine.h"
#include "engine/ClockedMusic.h"
#include "engine/EngineFactory.h"
#include "engine/RoundTrip.h"
#include "engine/SoundBuffer.h"
#include "engine/fx/WavesReverb.h"
#include "engine/midi/Sequencer.h"
#include "karaoke/Karaoke.h"
#include "karaoke/LyricPanel.h"
#include "platform/AppPaths.h"
#include "support/OfflineEngine.h"
#include "support/Sanitized.h"
#include "support/Signal.h"
#include "support/SongAnalysis.h"
#include "support/TakeFile.h"
#include "support/TestPulse.h"
#include "support/TestSources.h"
#include "support/TransportRig.h"
#include "support/WaveSamples.h"
#include "voice/SongSaver.h"
#include "voice/SyncWindow.h"
#include "voice/TakePlayer.h"
#include "voice/VoiceRecorder.h"
#include "voice/VoiceSync.h"
#include "widgets/DynaSlider.h"
#include "widgets/NCTWavPlayer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

constexpr int kRate = 44100;
constexpr double kSingSeconds = 5.0;
constexpr double kSaveSeconds = 5.0;
// The demo karaoke song's words begin 5.4 s in: the singer waits for them, and the song is saved
// long enough to hold them.
constexpr double kKaraokeSaveSeconds = 11.5;

// One step of a road: once `ready` holds (and at least `afterMs` after the step before acted), it
// acts; a step not ready within its time stops the road.
struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
    int afterMs = 0;
    int timeoutMs = 30000;
};

// Runs the steps from the event loop, polling every 20 ms with a fresh timer each time so that a
// step's action may block in a nested loop while the next steps go on. When a step is not ready
// in time, `rescue` unwinds whatever still plays. Answers what stalled, empty when the road ran.
std::string runRoad(const std::vector<Step>& steps, const std::function<void()>& rescue)
{
    QEventLoop loop;
    std::size_t next = 0;
    int running = 0;
    std::string stalled;
    QElapsedTimer sinceLast;
    sinceLast.start();
    std::function<void()> tick = [&] {
        if (!stalled.empty() || next >= steps.size()) {
            if (running == 0)
                loop.quit();
            else
                QTimer::singleShot(20, tick);
            return;
        }
        QTimer::singleShot(20, tick);
        const Step& step = steps[next];
        if (sinceLast.elapsed() < step.afterMs || !step.ready()) {
            if (sinceLast.elapsed() > step.afterMs + step.timeoutMs) {
                stalled = "stalled waiting to: " + step.what;
                rescue();
            }
            return;
        }
        const std::size_t index = next++;
        sinceLast.restart();
        ++running;
        step.act();
        --running;
        // The next step counts from the end of an action that returned before it began; from the
        // start of one that went on playing while the next steps ran.
        if (next == index + 1)
            sinceLast.restart();
    };
    QTimer::singleShot(0, tick);
    loop.exec();
    return stalled;
}

bool always()
{
    return true;
}

// A press of the left mouse button on a control of the window, found by its name; shaped buttons
// act on the press, push buttons on the release.
void press(TransportRig& rig, const char* name)
{
    QWidget* control = rig.control<QWidget>(name);
    ASSERT_NE(control, nullptr) << name;
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

// Picks the entry of the recording input list that makes `wanted` the recording input: the list
// opened by a click, then a click on the row that reads as the input does. False when none does.
bool chooseInput(TransportRig& rig, const QString& wanted)
{
    QString text = QStringLiteral("Tunelarke output");
    for (const AudioDeviceInfo& device : rig.engine->devices())
        if (!device.isSink && device.name == wanted)
            text = device.description;
    auto* combo = rig.control<QComboBox>("Combo1");
    const int row = combo->findText(text);
    if (row < 0)
        return false;
    QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
    QAbstractItemView* view = combo->view();
    if (!waitUntil([&] { return view->isVisible(); }, 3000))
        return false;
    // A release too soon after the press that opened the list counts as part of that press.
    runFor(QApplication::doubleClickInterval() + 50);
    const QPoint at = view->visualRect(combo->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    waitUntil([&] { return !view->isVisible(); }, 3000);
    return rig.window->recordingInput().sourceName() == wanted;
}

// Drags a slider's thumb from its middle to near one end.
void drag(TransportRig& rig, const char* name, bool toTop)
{
    QWidget* slider = rig.control<QWidget>(name);
    ASSERT_NE(slider, nullptr) << name;
    const QPoint from = slider->rect().center();
    const QPoint to(from.x(), toTop ? 3 : slider->height() - 3);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(slider, from + (to - from) * i / 8);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
}

// The same low pass on both sides of a comparison through the server: its resampler's fraction of
// a sample of delay would otherwise count against the highest partials.
std::vector<float> lowPassed(std::vector<float> x)
{
    const double a = std::exp(-2.0 * std::numbers::pi * 4000.0 / kRate);
    double s1 = 0, s2 = 0;
    for (float& v : x) {
        s1 = (1 - a) * v + a * s1;
        s2 = (1 - a) * s1 + a * s2;
        v = static_cast<float>(s2);
    }
    return x;
}

// The normalised correlation of `reference` placed at `lag` inside `signal`, over their overlap.
double correlationAt(const std::vector<float>& signal, const std::vector<float>& reference,
                     long lag)
{
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const long at = lag + long(i);
        if (at < 0)
            continue;
        if (at >= long(signal.size()))
            break;
        const double x = signal[std::size_t(at)], y = reference[i];
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// The best correlation of `reference` placed anywhere inside `signal`, after it starts: placed
// first on both signals' averages over 8 samples by the reference's loudest second, then to the
// sample, measured over all of it.
Alignment bestCorrelation(const std::vector<float>& signal, const std::vector<float>& reference)
{
    constexpr std::size_t kStep = 8;
    const auto averaged = [](const std::vector<float>& x) {
        std::vector<float> out(x.size() / kStep);
        for (std::size_t i = 0; i < out.size(); ++i) {
            float sum = 0;
            for (std::size_t k = 0; k < kStep; ++k)
                sum += x[i * kStep + k];
            out[i] = sum / kStep;
        }
        return out;
    };
    const std::vector<float> coarseSignal = averaged(signal);
    const std::vector<float> coarseReference = averaged(reference);
    // The loudest second of the reference: a song's quiet intro repeats itself, a voice does not.
    const std::size_t window = std::min<std::size_t>(coarseReference.size(), kRate / kStep);
    std::size_t from = 0;
    double loudest = -1;
    for (std::size_t at = 0; at + window <= coarseReference.size(); at += window / 4) {
        const double level = rms(coarseReference.data() + at, window);
        if (level > loudest) {
            loudest = level;
            from = at;
        }
    }
    long coarse = 0;
    double bestXy = -1e300;
    for (long lag = 0; lag + long(from + window) <= long(coarseSignal.size()); ++lag) {
        double xy = 0;
        for (std::size_t i = from; i < from + window; ++i)
            xy += double(coarseSignal[std::size_t(lag) + i]) * coarseReference[i];
        if (xy > bestXy) {
            bestXy = xy;
            coarse = lag;
        }
    }
    Alignment best{coarse * long(kStep), -1.0};
    for (long lag = (coarse - 2) * long(kStep); lag <= (coarse + 2) * long(kStep); ++lag) {
        const double c = correlationAt(signal, reference, lag);
        if (c > best.correlation)
            best = {lag, c};
    }
    return best;
}

// The music of the MIDI road: a tune on the piano over a walking bass, ten seconds.
std::vector<std::uint8_t> tuneMidi()
{
    std::vector<Note> notes;
    unsigned state = 7;
    for (std::uint32_t at = 0; at + 250 <= 10000; at += 250) {
        state = state * 1664525u + 1013904223u;
        notes.push_back({0, 60 + int((state >> 16) % 24), at, 230});
        if (at % 500 == 0)
            notes.push_back({1, 36 + int((state >> 8) % 12), at, 480});
    }
    return song(notes, 10500, 500000, {{0, 0}, {1, 33}});
}

// The music alone as the program's own MIDI player plays it, offline: mono, `seconds` long.
std::vector<float> renderMidi(const QString& path, double seconds)
{
    OfflineEngine offline;
    std::vector<float> out;
    {
        Sequencer sequencer(*offline.engine, sharedSoundFont());
        std::uint32_t id = 0;
        if (sequencer.open(path, id) != 0)
            return {};
        sequencer.playFrom(id, 0);
        offline.renderMs(seconds * 1000);
        sequencer.close(id);
    }
    const auto [left, right] = offline.output();
    out.resize(left.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * (left[i] + right[i]);
    return out;
}

ReverbParameters hallOf(TransportRig& rig)
{
    ReverbParameters p{};
    SoundBuffer* take = rig.window->takePlayer().takeBuffer();
    std::shared_ptr<SoundEffect> effect;
    if (take
        && take->GetObjectInPath(QString::fromLatin1(WavesReverb::kClass), 0,
                                 QString::fromLatin1(WavesReverb::kInterface), &effect)
               == kSoundOk)
        if (auto reverb = std::dynamic_pointer_cast<WavesReverb>(effect))
            reverb->GetAllParameters(&p);
    return p;
}

// With TUNELARKE_ROAD_SHOTS_DIR set (scripts/render-main-window.sh sets it), the window at a stage
// of the road, for the README.
void shot(TransportRig& rig, const char* name)
{
    const QString folder = qEnvironmentVariable("TUNELARKE_ROAD_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    rig.window->repaint();
    rig.window->grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
}

// The song of each road and the input it is saved through.
struct Road {
    SongKind kind;
    bool ownOutput;  // saved through "Tunelarke output", else through the speakers' monitor
    // The key and speed the song is sung in, set with the Key control and the speed slider.
    int key = 0;
    int speedLevel = 50;  // the speed slider's level: 50 the song's own speed, 30 0.8, 100 1.5
};

void PrintTo(const Road& road, std::ostream* out)
{
    *out << kindName(road.kind);
    if (road.key != 0 || road.speedLevel != 50)
        *out << " in " << road.key << " at slider level " << road.speedLevel;
}

std::string roadName(const ::testing::TestParamInfo<Road>& info)
{
    std::string name = kindName(info.param.kind);
    if (info.param.key != 0 || info.param.speedLevel != 50)
        name += "InAnotherKeyAndSpeed";
    return name;
}

const auto kRoads = ::testing::Values(Road{SongKind::Kar, true}, Road{SongKind::Mid, false},
                                      Road{SongKind::Wav, true}, Road{SongKind::Mp3, false});

// The window shown on the test server, its song folder the temporary music folder.
struct RoadRig : TransportRig {
    QString musicFolder;

    RoadRig() : TransportRig(serverEngine())
    {
        // The desktop's music folder, as the save dialog finds it.
        musicFolder = dir.filePath(QStringLiteral("Music"));
        QDir().mkpath(musicFolder);
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QDir().mkpath(config);
        QFile dirs(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write(QStringLiteral("XDG_MUSIC_DIR=\"%1\"\n").arg(musicFolder).toUtf8());
        dirs.close();
        window->show();
    }
    ~RoadRig()
    {
        QFile::remove(QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                          .filePath(QStringLiteral("user-dirs.dirs")));
    }

    // Stops whatever a stalled road left playing, so that its nested loops return.
    void rescue()
    {
        dialogs.clear();
        if (window->NCT2().isRecording())
            window->songSaver().Cmdfinish_Click();
        transport().StopPlayback();
        window->NCT2().Stop();
    }
};

// Writes the song of a road: the demo karaoke song, or a generated song of the kind. Gives its
// path and its music alone.
QString roadSong(RoadRig& rig, SongKind kind, std::vector<float>* music)
{
    const QDir dir(rig.dir.path());
    const double seconds = 12.0;
    switch (kind) {
    case SongKind::Kar: {
        const QString demo = demoKaraokeSong();
        *music = demo.isEmpty() ? std::vector<float>{} : renderMidi(demo, 9.0);
        return demo;
    }
    case SongKind::Mid: {
        const QString path = dir.filePath(QStringLiteral("tune.mid"));
        if (!writeBytes(path, tuneMidi()))
            return {};
        *music = renderMidi(path, 9.0);
        return path;
    }
    // The backing tracks as soft as a MIDI song plays: through a monitor the server's resampler
    // leaves a little of the music behind when it is taken away, and the voice is soft.
    case SongKind::Wav: {
        const QString path = dir.filePath(QStringLiteral("backing.wav"));
        *music = voiceNoise(0.08, seconds, 31);
        return writeMono(path, *music) ? path : QString();
    }
    case SongKind::Mp3: {
        const QString path = dir.filePath(QStringLiteral("backing.mp3"));
        if (!writeMp3(path, voiceNoise(0.08, seconds, 32)))
            return {};
        *music = readMono(path);  // as the decoder gives it back
        return path;
    }
    default:
        return {};
    }
}

class SingerRoad : public ::testing::TestWithParam<Road>
{
};

}  // namespace

TEST_P(SingerRoad, LoadSingHearChangeSaveAndHearTheSungSong)
{
    REQUIRE_TEST_PULSE();
    const Road road = GetParam();
    const bool kar = road.kind == SongKind::Kar;
    RoadRig rig;
    ASSERT_TRUE(rig.engine && rig.engine->isReal());
    std::vector<float> music;
    const QString song = roadSong(rig, road.kind, &music);
    ASSERT_FALSE(song.isEmpty());
    ASSERT_GT(music.size(), std::size_t(8 * kRate)) << "the music alone was rendered";
    if (rig.window->recordingInput().sourceName() != testMic()) {
        ASSERT_TRUE(chooseInput(rig, testMic()));
    }
    // The karaoke road with the auto help on: its two boxes, then the recording starts by itself.
    rig.control<QCheckBox>("Chk2")->setChecked(kar);

    // Sung softly enough that the music stays the larger part of the saved song.
    const std::vector<float> voice = sungVowel(0.02, kSingSeconds, 5);
    MicFeed singer;
    QElapsedTimer clock;
    std::set<QString> wordsShown;
    // A word counts once the panel has printed it, while the take records.
    QObject::connect(&rig.window->Cl(), &Karaoke::Playing, [&](const QString& word) {
        if (!rig.window->recorder().isCapturing() || word.trimmed().isEmpty())
            return;
        QTimer::singleShot(0, [&, word] {
            if (rig.window->Picture1().printed().contains(word))
                wordsShown.insert(word.trimmed());
        });
    });
    std::vector<float> takeAsSung;
    std::vector<int> takeBeforeLouder;
    ReverbParameters hallBefore{}, hallAfter{};
    int revslideAfter = -1;
    SourceRecording monitor;
    std::vector<float> savedHeard;
    const QString takePath = rig.window->transport().takePath;
    const QString savedPath = QDir(rig.musicFolder).filePath(QStringLiteral("my song.wav"));
    const auto statusIs = [&](const char* text) {
        return [&rig, text] { return rig.status() == QString::fromLatin1(text); };
    };
    const auto shownWith = [&](const QString& text) {
        return [&rig, text] {
            for (const ShownDialog& d : rig.dialogs.shown())
                if (d.text == text)
                    return true;
            return false;
        };
    };

    std::vector<Step> steps;
    // 1. The song, through the open dialog.
    steps.push_back({"load the song", always, [&] {
                         if (kar) {
                             shot(rig, "road-1-start.png");
                             rig.dialogs.answerMessage(MsgAnswer::OK);
                         }
                         rig.dialogs.answerFile(song);
                         if (kar)
                             rig.dialogs.answerMessage(MsgAnswer::OK);
                         press(rig, "command6");
                     }});
    if (!kar)
        steps.push_back(
            {"record", [&] { return rig.on("command7"); }, [&] { press(rig, "command7"); }});
    // 2. The singer sings while the music plays.
    steps.push_back(
        {"sing when the words come",
         [&] { return rig.window->recorder().isCapturing() && (!kar || !wordsShown.empty()); },
         [&] {
             clock.start();
             ASSERT_TRUE(singer.playSignal(voice));
         }});
    // 3. Stop recording: the take loads and plays with its effects and the music.
    steps.push_back({"stop recording", [&] { return singer.finished(); },
                     [&] {
                         if (kar)
                             shot(rig, "road-2-singing.png");
                         press(rig, "command8");
                     },
                     500});
    // 4. The hall reverb moved while the take plays.
    steps.push_back({"move the hall reverb", [&] { return rig.litLamp() == "Picture9"; },
                     [&] {
                         takeAsSung = readMono(takePath);
                         hallBefore = hallOf(rig);
                         drag(rig, "revslide", true);
                         revslideAfter = rig.control<DynaSlider>("revslide")->value();
                         hallAfter = hallOf(rig);
                         if (kar)
                             shot(rig, "road-3-take-playing.png");
                     },
                     300});
    steps.push_back({"stop", always, [&] { press(rig, "command10"); }, 1000});
    // 5. Louder.
    steps.push_back({"make the take louder", statusIs("Stoped ! "), [&] {
                         takeBeforeLouder = fileSamples(takePath);
                         rig.dialogs.answerMessage(MsgAnswer::OK);
                         press(rig, "Command11");
                     }});
    // 6. Save through the chosen input: the song and the take play again meanwhile.
    steps.push_back({"start saving", shownWith(QStringLiteral(" Amplify effect - Ok ! ")),
                     [&] {
                         ASSERT_TRUE(chooseInput(rig, road.ownOutput ? AudioEngine::ownOutputName()
                                                                     : testSinkMonitor()));
                         if (road.ownOutput) {
                             EXPECT_EQ(rig.control<QComboBox>("Combo1")->currentText(),
                                       QStringLiteral("Tunelarke output"));
                         }
                         rig.dialogs.answerMessage(MsgAnswer::OK);
                         rig.dialogs.answerFile(
                             QDir(rig.musicFolder).filePath(QStringLiteral("my song")));
                         rig.dialogs.answerMessage(MsgAnswer::OK);
                         clock.restart();
                         press(rig, "Cmdstr");
                     },
                     300});
    steps.push_back({"finish saving", [&] { return rig.window->NCT2().isRecording(); },
                     [&] {
                         if (kar)
                             shot(rig, "road-4-saving.png");
                         press(rig, "Cmdfinish");
                     },
                     int((kar ? kKaraokeSaveSeconds : kSaveSeconds) * 1000)});
    // 7. The saved song, heard.
    steps.push_back({"play the saved song", statusIs("Song was saved ."),
                     [&] {
                         if (kar)
                             shot(rig, "road-5-saved.png");
                         ASSERT_TRUE(monitor.start(testSinkMonitor()));
                         press(rig, "Command13");
                     },
                     300});
    steps.push_back({"hear it to its end", [&] { return !rig.window->NCT2().isPlaying(); },
                     [&] { savedHeard = monitor.stop(300); }, 1000});
    // 8. The microphone again, for the next song.
    steps.push_back(
        {"choose the microphone again", always, [&] { ASSERT_TRUE(chooseInput(rig, testMic())); }});
    EXPECT_EQ(runRoad(steps, [&] { rig.rescue(); }), "");

    // The boxes of the road, in order.
    QStringList boxes;
    for (const ShownDialog& d : rig.dialogs.shown())
        boxes << (d.kind == ShownDialog::Kind::Message
                      ? d.text.left(24)
                      : QStringLiteral("[file] ") + d.request.title);
    QStringList expected;
    if (kar)
        expected << QStringLiteral(" Step 1: Select a song t");
    expected << boxes.value(kar ? 1 : 0);  // the open dialog, whatever its title
    if (kar)
        expected << QStringLiteral("Once you press the Ok bu");
    expected << QStringLiteral(" Amplify effect - Ok ! ")
             << QStringLiteral("When the song finish to ") << QStringLiteral("[file] save as")
             << QStringLiteral("Song was saved.  * If yo");
    EXPECT_EQ(boxes, expected);
    for (const ShownDialog& d : rig.dialogs.shown())
        if (d.kind == ShownDialog::Kind::Save) {
            EXPECT_EQ(d.request.initialFolder, rig.musicFolder) << "saving opens the music folder";
        }
    EXPECT_EQ(rig.window->recordingInput().sourceName(), testMic());
    if (kar) {
        EXPECT_GE(wordsShown.size(), 3u) << "the lyric panel showed the words while recording";
    }

    // The take: one channel, 44100 Hz, 16-bit, holding what was sung.
    WaveContent take;
    QString error;
    ASSERT_TRUE(take.load(takePath, &error)) << error.toStdString();
    EXPECT_EQ(take.channels(), 1);
    EXPECT_EQ(take.rate(), kRate);
    EXPECT_EQ(le16(readBytes(takePath), 34), 16u);
    ASSERT_GT(takeAsSung.size(), voice.size());
    const Alignment sung = bestCorrelation(takeAsSung, voice);
    const long sungAt = sung.lag;
    EXPECT_GT(sung.correlation, 0.9) << "the take holds the voice sung: " << [&] {
        // Where each second of the voice lies in the take, and what the recorder filled.
        std::string where;
        const long lag = sungAt;
        for (std::size_t at = 0; at + kRate <= voice.size(); at += kRate)
            where += std::to_string(find(takeAsSung, voice, at, 8820, lag + 4410) - lag) + " ";
        return "lag " + std::to_string(lag) + ", each second's shift: " + where + ", holes filled "
               + std::to_string(rig.window->recorder().gaps()) + " ("
               + std::to_string(rig.window->recorder().lostFrames()) + " frames)";
    }();
    // The hall reverb followed its slider; louder is 2.5 times, clipped.
    EXPECT_NE(hallAfter.reverbMix, hallBefore.reverbMix);
    EXPECT_EQ(hallAfter.reverbMix, float(-revslideAfter));
    EXPECT_LE(largestDifference(fileSamples(takePath), scaledPcm16(takeBeforeLouder, 2.5)), 1);

    // The saved song: two channels at 44100 Hz, the music and the voice in it.
    WaveContent saved;
    ASSERT_TRUE(saved.load(savedPath, &error)) << error.toStdString();
    EXPECT_EQ(saved.channels(), 2);
    EXPECT_EQ(saved.rate(), kRate);
    const std::vector<float> got = mono(saved);
    ASSERT_GT(got.size(), std::size_t(3.5 * kRate));
    const long musicAt = find(got, music, std::size_t(1.5 * kRate), 17640, 2 * kRate);
    const Fit musicFit = fitBlocks(got, music, musicAt, 882);
    EXPECT_GT(musicFit.correlation, 0.5)
        << "the music is in the saved song: at " << musicAt << ", the song's level " << rms(got)
        << ", without the music " << rms(musicFit.rest);
    SoundBuffer* takeBuffer = rig.window->takePlayer().takeBuffer();
    ASSERT_NE(takeBuffer, nullptr);
    const std::vector<float> played = firstChannelAsPlayed(*takeBuffer);
    ASSERT_GT(played.size(), std::size_t(kRate));
    const auto sungFrom = std::size_t(std::max(0L, extent(played, 0.02f).first)) + 8820;
    const long voiceAt = find(musicFit.rest, played, sungFrom, 17640, 2 * kRate);
    const double voiceLikeness = fitBlocks(musicFit.rest, played, voiceAt, 882).correlation;
    EXPECT_GT(voiceLikeness, 0.8) << "the voice, as played with its effects, is in the saved song: "
                                  <<
        [&] {
            // Where each second of the voice lies in the saved song, less the music.
            std::string where;
            for (std::size_t at = sungFrom; at + kRate <= played.size(); at += kRate)
                where +=
                    std::to_string(find(musicFit.rest, played, at, 8820, voiceAt + 4410) - voiceAt)
                    + " ";
            return "at " + std::to_string(voiceAt) + ", each second's shift: " + where
                   + ", music at " + std::to_string(musicAt) + " fitting "
                   + std::to_string(musicFit.correlation);
        }();

    // And what was heard when it played is the saved song.
    ASSERT_GT(savedHeard.size(), got.size() / 2);
    // Block by block: the server may fill a moment its monitor missed with silence.
    const std::vector<float> heard = lowPassed(savedHeard), file = lowPassed(got);
    EXPECT_GT(fitBlocks(heard, file, bestCorrelation(heard, file).lag, 882).correlation, 0.9)
        << "the saved song was heard";
}

INSTANTIATE_TEST_SUITE_P(EverySongKind, SingerRoad, kRoads, roadName);

// The voice in the saved song where it was sung: the recording input hears the program's output as
// a microphone in the room would, a click is played into the room at a moment the program does
// not know, and the distance from the song's marker to the click must be the same in the saved
// song as in the take.
class SingerRoadTiming : public ::testing::TestWithParam<Road>
{
};

// Marker to click in the take and in the saved song, on a road where `input` hears the program's
// output and a click is played into the room at a moment the program does not know; the song is
// saved through `saveInput`. The status line's text just after the recording started goes to
// *recordingStatus when asked for.
struct Timing {
    std::optional<double> sung, inSaved;
    std::int64_t takeDelta = 0;
    QString recordingStatus;
};

Timing timedRoad(RoadRig& rig, const Road& road, const QString& input, const QString& saveInput)
{
    const SongKind kind = road.kind;
    Timing timing;
    if (!chooseInput(rig, input)) {
        ADD_FAILURE() << "no input " << input.toStdString();
        return timing;
    }
    rig.control<DynaSlider>("sldvol")->setValue(2000);  // the voice 20 dB under the music
    constexpr int kMarkerMs = 400;
    const QString song = writeMarkerSong(QDir(rig.dir.path()), kind, 3.0, kMarkerMs);
    if (song.isEmpty()) {
        ADD_FAILURE() << "no song";
        return timing;
    }
    MicFeed room(testSink());
    const QString savedPath = rig.dir.filePath(QStringLiteral("timed.wav"));
    QFile::remove(savedPath);
    std::vector<Step> steps{
        {"load the song", always,
         [&] {
             rig.dialogs.answerFile(song);
             press(rig, "command6");
         }},
        {"key and speed", [&] { return rig.on("command7"); },
         [&] {
             for (int i = 0; i < std::abs(road.key); ++i)
                 press(rig, road.key > 0 ? "KeyUp" : "KeyDown");
             auto* speed = rig.control<DynaSlider>("Dynmp3");
             speed->setLevel(road.speedLevel);
             emit speed->Change(speed->value());
         }},
        {"record", [&] { return rig.on("command7"); }, [&] { press(rig, "command7"); }},
        // After the marker has sounded, however late a busy machine started the music.
        {"click in the room",
         [&] {
             const ClockedMusic* music = rig.transport().music();
             const std::int64_t start = music ? music->firstFrame() : -1;
             return rig.window->recorder().isCapturing() && start >= 0
                    && rig.engine->heardFrame() >= start + std::int64_t(kMarkerMs + 200) * 441 / 10;
         },
         [&] {
             timing.recordingStatus = rig.status();
             ASSERT_TRUE(room.playSignal(sine(kClickHz, 0.5, 0.03)));
         },
         250},
        {"stop recording", always, [&] { press(rig, "command8"); }, 900},
        {"stop", [&] { return rig.litLamp() == "Picture9"; }, [&] { press(rig, "command10"); },
         300},
        {"start saving", [&] { return rig.status() == QStringLiteral("Stoped ! "); },
         [&] {
             ASSERT_TRUE(chooseInput(rig, saveInput));
             rig.dialogs.answerMessage(MsgAnswer::OK);
             rig.dialogs.answerFile(savedPath);
             press(rig, "Cmdstr");
         }},
        {"finish saving", [&] { return rig.window->NCT2().isRecording(); },
         [&] { press(rig, "Cmdfinish"); }, 2500},
        {"saved", [&] { return rig.status() == QStringLiteral("Song was saved ."); }, [] {}},
    };
    EXPECT_EQ(runRoad(steps, [&] { rig.rescue(); }), "");
    // The music's marker moved with the key.
    const double markerHz = kMarkerHz * std::pow(2.0, road.key / 12.0);
    timing.sung = markerToClickMs(readMono(rig.window->transport().takePath), markerHz);
    timing.inSaved = markerToClickMs(readMono(savedPath), markerHz);
    timing.takeDelta = rig.window->transport().takeDelta;
    return timing;
}

TEST_P(SingerRoadTiming, TheVoiceSitsInTheSavedSongWhereItWasSung)
{
    REQUIRE_TEST_PULSE();
    const Road road = GetParam();
    RoadRig rig;
    ASSERT_TRUE(rig.engine && rig.engine->isReal());
    const Timing t = timedRoad(rig, road, testRoom(),
                               road.ownOutput ? AudioEngine::ownOutputName() : testSinkMonitor());
    ASSERT_TRUE(t.sung) << "the take holds the marker and the click as the room heard them";
    ASSERT_TRUE(t.inSaved) << "the saved song holds the music's marker and the take's click";
    // Within a millisecond, for every kind and in any key and speed. On PipeWire the room's input
    // hands the monitor's sound on one graph cycle later than it says (256 frames at 48 kHz), so
    // the take, and the voice in the saved song with it, sit that much later. Under the
    // sanitizers sound arrives later and less evenly: there it is a singer's 20 ms.
    const double unreportedMs = testServerIsPipeWire() ? 256 * 1000.0 / 48000 : 0.0;
    EXPECT_NEAR(*t.inSaved - *t.sung, unreportedMs, kSanitized ? 20.0 : 1.0)
        << "take offset " << t.takeDelta;
}

INSTANTIATE_TEST_SUITE_P(EverySongKind, SingerRoadTiming, kRoads, roadName);
// Recordings sung in another key at another speed go through the stretcher: the voice stays on
// the beat there too.
INSTANTIATE_TEST_SUITE_P(Stretched, SingerRoadTiming,
                         ::testing::Values(Road{SongKind::Wav, true, -3, 30},
                                           Road{SongKind::Mp3, false, 4, 100}),
                         roadName);

// A headset that adds latency of its own, as Bluetooth ones do (150–250 ms) and no server reports:
// a loopback from the output's monitor into the microphone's feed, with that latency.
class AddedLatency
{
  public:
    explicit AddedLatency(int ms)
    {
        if (testServerIsPipeWire()) {
            // PipeWire's own loopback holds the delay it is given for as long as it runs; the
            // pulse loopback module there starts again at another delay whenever a stream comes
            // or goes.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"),
                       qEnvironmentVariable("TUNELARKE_TEST_PIPEWIRE_DIR"));
            m_loopback.setProcessEnvironment(env);
            m_loopback.start(QStringLiteral("pw-loopback"),
                             {QStringLiteral("--delay=%1").arg(ms / 1000.0),
                              QStringLiteral("--capture=") + testSink(),
                              QStringLiteral("--capture-props=stream.capture.sink=true"),
                              QStringLiteral("--playback=") + testMicFeed()});
            if (!m_loopback.waitForStarted(5000))
                return;
            // Running once the server lists its recording of the output.
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 5000 && m_loopback.state() == QProcess::Running) {
                QProcess pactl;
                pactl.start(QStringLiteral("pactl"),
                            {QStringLiteral("list"), QStringLiteral("source-outputs")});
                if (pactl.waitForFinished(2000)
                    && pactl.readAllStandardOutput().contains("pw-loopback")) {
                    m_running = true;
                    break;
                }
                QThread::msleep(50);
            }
            return;
        }
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("load-module"), QStringLiteral("module-loopback"),
                     QStringLiteral("source=") + testSinkMonitor(),
                     QStringLiteral("sink=") + testMicFeed(),
                     QStringLiteral("latency_msec=%1").arg(ms),
                     // Held where it was put: left to adapt, its delay would wander while it is
                     // measured.
                     QStringLiteral("adjust_time=0")});
        if (pactl.waitForFinished(10000) && pactl.exitCode() == 0)
            m_module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
        m_running = !m_module.isEmpty();
    }
    ~AddedLatency()
    {
        if (!m_module.isEmpty())
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
        if (m_loopback.state() != QProcess::NotRunning) {
            m_loopback.terminate();
            if (!m_loopback.waitForFinished(3000))
                m_loopback.kill();
            m_loopback.waitForFinished(3000);
        }
    }
    bool ok() const { return m_running; }

  private:
    QString m_module;
    QProcess m_loopback;
    bool m_running = false;
};

// Presses "Try again" in the Sync window (unless `first`) and waits for the measurement's end.
const RoundTripResult& measureInWindow(SyncWindow& sync, bool first)
{
    if (!first) {
        auto* again = sync.findChild<QPushButton*>(QStringLiteral("again"));
        EXPECT_TRUE(again && again->isEnabled());
        if (again)
            QTest::mouseClick(again, Qt::LeftButton);
    }
    EXPECT_TRUE(waitUntil([&] { return !sync.measuring(); }, 15000));
    return sync.result();
}

// How far apart measurements of one path may lie for the singer not to hear it: a millisecond is
// far below what a voice against its music can be heard off by. (The precision itself, a tenth of
// a millisecond on a quiet machine, is measured by bench/voice_sync.sh.)
constexpr double kRepeatMs = 1.0;

// The measurements of the Sync window one after the other (Try again between them), each one
// required to succeed.
std::vector<double> measureRuns(SyncWindow& sync, int runs)
{
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const RoundTripResult& r = measureInWindow(sync, run == 0);
        EXPECT_TRUE(r.ok()) << "run " << run << ": " << r.why.toStdString() << " (" << r.firstFrames
                            << ", " << r.secondFrames << ")";
        if (!r.ok())
            break;
        ms.push_back(r.ms());
    }
    return ms;
}

std::string listed(const std::vector<double>& ms)
{
    std::string out = "measured (ms):";
    for (double v : ms)
        out += " " + std::to_string(v);
    return out;
}

double spread(const std::vector<double>& ms)
{
    const auto [low, high] = std::minmax_element(ms.begin(), ms.end());
    return ms.empty() ? 0.0 : *high - *low;
}

// Measured on a path that adds nothing the server does not report (an input that hears the
// output's monitor through the server), the delay is found next to nothing, the same every time.
// On PipeWire that input hands the monitor's sound on one graph cycle later (256 frames at 48 kHz,
// 5.3 ms) and does not report it: a take recorded through it sits that much late, and that is
// what is measured. Under the sanitizers every callback runs several times slower and sound
// arrives later and less evenly: there the measurements must still succeed, but how exact they
// are counts on the normal build.
TEST(VoiceSyncOnServer, APathThatAddsNothingIsMeasuredAsNothing)
{
    REQUIRE_TEST_PULSE();
    RoadRig rig;
    ASSERT_TRUE(rig.engine && rig.engine->isReal());
    ASSERT_TRUE(chooseInput(rig, testRoom()));
    press(rig, "cmdSync");
    SyncWindow* sync = rig.window->syncWindow();
    ASSERT_NE(sync, nullptr);
    const std::vector<double> ms = measureRuns(*sync, 5);
    ASSERT_EQ(ms.size(), 5u);
    if (!kSanitized) {
        EXPECT_LE(spread(ms), kRepeatMs) << listed(ms);
        const double unreportedMs = testServerIsPipeWire() ? 256 * 1000.0 / 48000 : 0.0;
        for (double v : ms)
            EXPECT_NEAR(v, unreportedMs, 1.0) << listed(ms);
    }
    QTest::mouseClick(sync->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    EXPECT_EQ(rig.window->voiceSync().framesNow(), 0);
}

// The singer's headset adds 150 ms. The saved song has the voice that much late against the music
// until the Sync window has measured the headset; then the voice sits on the beat.
TEST(VoiceSyncOnServer, TheSyncWindowFindsTheHeadsetsDelayAndTheVoiceIsOnTheBeat)
{
    REQUIRE_TEST_PULSE();
    QFile::remove(AppPaths::settingsFile());
    AddedLatency headset(150);
    ASSERT_TRUE(headset.ok()) << "the loopback with the headset's delay";
    RoadRig rig;
    ASSERT_TRUE(rig.engine && rig.engine->isReal());

    const Timing without =
        timedRoad(rig, Road{SongKind::Wav, true}, testMic(), AudioEngine::ownOutputName());
    EXPECT_EQ(without.recordingStatus, QStringLiteral("Recording..."));
    ASSERT_TRUE(without.sung && without.inSaved);
    const double lateMs = *without.inSaved - *without.sung;

    ASSERT_TRUE(chooseInput(rig, testMic()));  // the song was saved through the program's output
    press(rig, "cmdSync");
    SyncWindow* sync = rig.window->syncWindow();
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->isVisible());
    // PipeWire's loopback holds its delay: five measurements in a row find the same, and it is
    // what the saved song showed. The loopback module of PulseAudio drifts by about 0.3 ms each
    // second (the two null sinks it joins keep time apart), so there the one measurement made
    // straight after the road is held to what the road showed a few seconds before.
    const bool steadyHeadset = testServerIsPipeWire();
    const std::vector<double> ms = measureRuns(*sync, steadyHeadset ? 5 : 1);
    ASSERT_EQ(ms.size(), steadyHeadset ? 5u : 1u);
    const RoundTripResult& r = sync->result();
    EXPECT_GE(r.ms(), 140.0);
    if (steadyHeadset && !kSanitized) {
        EXPECT_LE(spread(ms), kRepeatMs) << listed(ms);
        for (double v : ms)
            EXPECT_NEAR(v, lateMs, 1.0) << listed(ms) << "; the saved song showed " << lateMs;
    } else {
        EXPECT_NEAR(r.ms(), lateMs, 5.0);
    }

    QTest::mouseClick(sync->findChild<QPushButton*>(QStringLiteral("useIt")), Qt::LeftButton);
    EXPECT_FALSE(sync->isVisible());
    const std::int64_t kept = rig.window->voiceSync().framesNow();
    EXPECT_EQ(kept, std::llround(r.frames));

    const Timing with =
        timedRoad(rig, Road{SongKind::Wav, true}, testMic(), AudioEngine::ownOutputName());
    EXPECT_EQ(with.recordingStatus, VoiceSync::statusText(kept));
    ASSERT_TRUE(with.sung && with.inSaved);
    EXPECT_NEAR(*with.inSaved, *with.sung, 5.0)
        << "take offset " << with.takeDelta << "; without the measurement " << lateMs << " ms late";
    QFile::remove(AppPaths::settingsFile());
}
