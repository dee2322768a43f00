// The music switch on the private test sound server: a MIDI song heard on the sink's monitor
// falls silent when the music is switched off and comes back at its level when switched on.
#include "app/TakeTransport.h"
#include "engine/EngineFactory.h"
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/TestPulse.h"
#include "support/TransportRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Eight seconds of a held organ chord: a steady level to measure.
QString writeOrganSong(const QDir& dir)
{
    TrackBuilder conductor;
    conductor.tempo(0, 500000).endOfTrack(8000);
    TrackBuilder notes;
    notes.event(0, {0xC0, 19})
        .event(0, {0x90, 60, 100})
        .event(0, {0x90, 64, 100})
        .event(0, {0x90, 67, 100})
        .event(8000, {0x80, 60, 0})
        .event(0, {0x80, 64, 0})
        .event(0, {0x80, 67, 0})
        .endOfTrack(0);
    const QString path = dir.filePath(QStringLiteral("organ.mid"));
    return writeBytes(path, smf(1, kDivision, {conductor, notes})) ? path : QString();
}

// The level of what the monitor hears over `ms`, in dB of full scale.
double levelDb(int ms)
{
    SourceRecording monitor;
    if (!monitor.start(testSinkMonitor()))
        return 0.0;
    runFor(ms);
    const std::vector<float> heard = monitor.stop(0);
    // The last half, past the start of the recording and the switch's glide.
    const std::size_t from = heard.size() / 2;
    return 20.0 * std::log10(std::max(1e-9, rms(heard.data() + from, heard.size() - from)));
}

}  // namespace

TEST(SideCommandsOnServer, MusicOffSilencesAMidiSongAndOnBringsItBackAtItsLevel)
{
    REQUIRE_TEST_PULSE();
    SoundError error;
    TransportRig rig(createPulseEngine(&error));
    ASSERT_TRUE(rig.engine && rig.engine->isReal()) << error.text.toStdString();
    rig.window->recordingInput().setSourceName(testMic());
    const QString song = writeOrganSong(QDir(rig.dir.path()));
    ASSERT_FALSE(song.isEmpty());
    rig.load(song);
    rig.transport().RecordTake();  // the music plays at the default playback level
    runFor(500);
    const double on = levelDb(1200);
    ASSERT_GT(on, -40.0) << "the song is heard";
    emit rig.control<ShapedButton>("BSS6")->Pressed();
    const double off = levelDb(1200);
    emit rig.control<ShapedButton>("BSS6")->Pressed();
    const double again = levelDb(1200);
    rig.transport().EndTake();
    rig.transport().StopPlayback();
    EXPECT_LE(off, on - 40.0) << "on " << on << " dB, off " << off << " dB";
    EXPECT_NEAR(again, on, 1.0);
}
