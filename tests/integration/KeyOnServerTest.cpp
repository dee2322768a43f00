// The "Key" control on the test sound server: a song of each kind put in another key with the
// control is sung over, heard back and saved through the program's own output, and the saved
// song's music sounds at the new pitch.
#include "app/SourceList.h"
#include "app/TakeTransport.h"
#include "engine/AudioEngine.h"
#include "song/SongFactory.h"
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/TestPulse.h"
#include "support/TestSources.h"
#include "support/TransportRig.h"
#include "voice/SongSaver.h"
#include "widgets/WaveContent.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

struct Case {
    SongKind kind;
    int key;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << kindName(c.kind) << " in " << c.key;
}

class KeyOnServer : public ::testing::TestWithParam<Case>
{
};

// A song of one A (440 Hz) of `kind`, six seconds long: a tone for the recordings, a flute for
// the MIDI songs.
QString writeASong(const QDir& dir, SongKind kind)
{
    const std::vector<std::uint8_t> midi = song({{0, 69, 0, 6000}}, 6000, 500000, {{0, 73}});
    switch (kind) {
    case SongKind::Kar:
    case SongKind::Mid: {
        const QString path =
            dir.filePath(kind == SongKind::Kar ? QStringLiteral("a.kar") : QStringLiteral("a.mid"));
        return writeBytes(path, midi) ? path : QString();
    }
    case SongKind::Rmi: {
        const QString path = dir.filePath(QStringLiteral("a.rmi"));
        return writeBytes(path, rmid(midi)) ? path : QString();
    }
    case SongKind::Wav: {
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        return writeMono(path, sine(440.0, 0.4, 6.0)) ? path : QString();
    }
    case SongKind::Mp3: {
        const QString path = dir.filePath(QStringLiteral("a.mp3"));
        return writeMp3(path, sine(440.0, 0.4, 6.0)) ? path : QString();
    }
    case SongKind::None:
        break;
    }
    return {};
}

}  // namespace

TEST_P(KeyOnServer, TheSongIsSungHeardAndSavedInTheKeySet)
{
    REQUIRE_TEST_PULSE();
    const Case c = GetParam();
    TransportRig rig(serverEngine());
    ASSERT_TRUE(rig.engine && rig.engine->isReal());
    rig.window->recordingInput().setSourceName(testMic());
    rig.load(writeASong(QDir(rig.dir.path()), c.kind));
    auto* step = rig.control<QPushButton>(c.key > 0 ? "KeyUp" : "KeyDown");
    for (int i = 0; i < std::abs(c.key); ++i)
        step->click();
    ASSERT_EQ(rig.window->loadedSong().current()->key(), c.key);

    const QString saved = rig.dir.filePath(QStringLiteral("sung.wav"));
    runSteps({
        {0, [&] { rig.transport().RecordTake(); }},
        {800, [&] { rig.transport().EndTake(); }},
        {300, [&] { rig.transport().StopPlayback(); }},
        {100,
         [&] {
             auto* combo = rig.control<QComboBox>("Combo1");
             for (int i = 0; i < combo->count(); ++i) {
                 combo->setCurrentIndex(i);
                 rig.window->sources().Combo1_Click();
                 if (rig.window->recordingInput().sourceName() == AudioEngine::ownOutputName())
                     break;
             }
             ASSERT_EQ(rig.window->recordingInput().sourceName(), AudioEngine::ownOutputName());
             rig.dialogs.answerFile(saved);
             rig.window->songSaver().Cmdstr_Click();
         }},
        {2500, [&] { rig.window->songSaver().Cmdfinish_Click(); }},
    });

    ASSERT_TRUE(QFileInfo::exists(saved));
    const std::vector<float> got = readMono(saved);
    const auto [first, last] = extent(got, 0.02f);
    ASSERT_GE(first, 0) << "the music is in the saved song";
    ASSERT_GT(last - first, 44100) << "a second of it at least";
    // The middle of what was saved, away from the note's attack and the end of the saving.
    const std::size_t from = std::size_t(first) + 11025;
    const std::size_t span = std::size_t(last - first) - 22050;
    const double expected = 440.0 * std::pow(2.0, c.key / 12.0);
    if (c.kind == SongKind::Wav || c.kind == SongKind::Mp3) {
        // A tone: its pitch to a cent.
        const double heard = medianFrequency(got.data() + from, span, 9);
        EXPECT_NEAR(1200.0 * std::log2(heard / expected), 0.0, 1.0) << heard << " Hz";
    } else {
        // A flute's note, with its overtones: far stronger at the new pitch than at its own
        // and than a semitone either side.
        const double at = toneAmplitude(got.data() + from, span, expected);
        for (const double other :
             {440.0, expected * std::pow(2.0, 1.0 / 12.0), expected * std::pow(2.0, -1.0 / 12.0)})
            EXPECT_GT(at, 5.0 * toneAmplitude(got.data() + from, span, other))
                << "at " << expected << " Hz against " << other << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, KeyOnServer,
                         ::testing::Values(Case{SongKind::Kar, 3}, Case{SongKind::Mid, -5},
                                           Case{SongKind::Rmi, 12}, Case{SongKind::Wav, 3},
                                           Case{SongKind::Mp3, -6}),
                         [](const auto& info) { return std::string(kindName(info.param.kind)); });
