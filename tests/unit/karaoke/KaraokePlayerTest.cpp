// The karaoke player's commands that need no sound: error messages, lengths, volume, tempo.
#include "engine/AudioEngine.h"
#include "engine/NullBackend.h"
#include "engine/midi/MidiPlayer.h"
#include "engine/midi/Sequencer.h"
#include "karaoke/Karaoke.h"
#include "platform/ScriptedDialogs.h"
#include "support/OfflineEngine.h"
#include "support/SharedSoundFont.h"
#include "support/SmfBuilder.h"
#include "support/TestData.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Members are built in this order and destroyed in reverse. The sequencer is handed the engine,
// and the song is handed the sequencer and the dialogs, so the song must stay last: moved up, it
// would be built from objects that do not exist yet.
struct Rig {
    std::unique_ptr<AudioEngine> engine = test::silentEngine();
    Sequencer sequencer{*engine, sharedSoundFont()};
    ScriptedDialogs dialogs;
    Karaoke song{sequencer, dialogs};
};

}  // namespace

TEST(KaraokePlayer, ErrorCodesBecomeTheirMessages)
{
    // The comparison is exact, so accents and closing full stops count. Several codes may share
    // one text, as 277 and 8 do, while 289, 320 and even 0 give the unknown-error message.
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {275, "Arquivo não encontrado."},
        {296, "Arquivo inválido."},
        {263, "Dispositivo de som inválido."},
        {266, "Não foi possível carregar o driver de som."},
        {277, "Erro interno."},
        {8, "Erro interno."},
        {289, "Erro desconhecido."},
        {320, "Erro desconhecido."},
        {0, "Erro desconhecido."},
        {11, "Par6ametro inválido."},
        {280, "Erros mútiplos."},
        {305, "Extra carateres."},
        {288, "Device locked , please restart Tunelarke"},
        {264, "Sem memória"},
        {7, "Sem memória."},
        {340, "Erro no dispositivo de som"},
        {2, "Erro no dispositivo de som."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Karaoke::MciErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(KaraokePlayer, MusicTimeLengthShowsMinutesAndSeconds)
{
    // 83500 ms is 83 whole seconds, 1 minute and 23 seconds; the last 500 ms are dropped.
    EXPECT_EQ(Karaoke::formatTimeLength(83500), QStringLiteral("00:01:23"));
    EXPECT_EQ(Karaoke::formatTimeLength(0), QStringLiteral("00:00:00"));
    // 100 minutes stay in the middle field, which grows to three digits instead of carrying into
    // the first.
    EXPECT_EQ(Karaoke::formatTimeLength(6000000), QStringLiteral("00:100:00"));
    // One millisecond short of a minute still shows 59 seconds: the time is cut down, not rounded.
    EXPECT_EQ(Karaoke::formatTimeLength(59999), QStringLiteral("00:00:59"));
}

TEST(KaraokePlayer, MusicVolumeIsKeptWithinItsRangeOnBothChannels)
{
    Rig r;
    // The range runs from 5000 to 65535. Values outside it move to the nearer end, and the lower
    // bound itself passes unchanged.
    const struct {
        int asked, set;
    } cases[] = {{-6000, 5000}, {81000, 65535}, {30000, 30000}, {5000, 5000}};
    for (const auto& c : cases) {
        // SetMusicVolume writes the value it really set back into its argument, so it needs a
        // variable and not the const case.
        int level = c.asked;
        r.song.SetMusicVolume(level);
        EXPECT_EQ(level, c.set);
        // The same level sits in the low and the high 16 bits, one half a channel: 5000 gives 5000
        // * 65536 + 5000 = 327685000. The cast keeps the sum unsigned, since 65535 * 65536 does
        // not fit an int.
        EXPECT_EQ(r.sequencer.midiOutVolume(), static_cast<std::uint32_t>(c.set) * 65536u + c.set);
        EXPECT_EQ(r.song.GetMusicVolume(), c.set);
    }
}

TEST(KaraokePlayer, OpeningAMissingFileSaysSoAndFails)
{
    Rig r;
    QTemporaryDir dir;
    std::vector<int> statuses;
    // Connected before OpenDevice because the statuses are sent during that call.
    QObject::connect(&r.song, &Karaoke::StatusChange, [&](int s) { statuses.push_back(s); });
    EXPECT_FALSE(r.song.OpenDevice(dir.filePath(QStringLiteral("gone.kar"))));
    ASSERT_EQ(r.dialogs.shown().size(), 1u);
    const ShownDialog& box = r.dialogs.shown()[0];
    // The song's name and the real reason, after the sequencer's own words.
    EXPECT_EQ(box.text, QStringLiteral("\"gone.kar\": Arquivo não encontrado.\rTunelarke cannot "
                                       "play it: it does not exist."));
    EXPECT_EQ(box.title, QString());
    EXPECT_EQ(box.buttons, MsgButtons::OK);
    EXPECT_EQ(box.icon, MsgIcon::Information);
    EXPECT_EQ(r.song.LastError(), 275u);
    EXPECT_EQ(statuses, std::vector<int>{525});  // from closing the previous song only

    // Commands to the device that never opened fail as a closed device does; Play says so on the
    // status line rather than in a box.
    QString status;
    QObject::connect(&r.song, &Karaoke::statusText, [&](const QString& t) { status = t; });
    r.song.Play();
    EXPECT_EQ(status, QStringLiteral("Mci device error - Please restart Tunelarke."));
    // The failed Play replaces the 275 left by OpenDevice: LastError holds the latest failure, not
    // the first.
    EXPECT_EQ(r.song.LastError(), 263u);
    EXPECT_FALSE(r.song.IsPlaying());
    EXPECT_EQ(r.dialogs.shown().size(), 1u);
}

TEST(KaraokePlayer, AFastSongReportsAtMost200ButKeepsItsOwnSpeed)
{
    // A minute is 60000000 µs, so 250000 a quarter is 240 quarters a minute, reported as 200, and
    // 500000 is 120, reported as it is.
    const struct {
        std::uint32_t tempo;  // µs a quarter
        int velocity;
    } cases[] = {{250000, 200}, {500000, 120}};
    for (const auto& c : cases) {
        Rig r;
        QTemporaryDir dir;
        // One note lasting 480 ticks at 480 ticks a quarter makes the song exactly one quarter
        // long. MusicLength must then equal the tempo in milliseconds, 250 or 500.
        TrackBuilder t;
        t.meta(0, 0x58, {4, 2, 24, 8})
            .tempo(0, c.tempo)
            .event(0, {0x90, 60, 100})
            .event(480, {0x80, 60, 0})
            .endOfTrack();
        const QString path = dir.filePath(QStringLiteral("fast.mid"));
        writeBytes(path, smf(0, 480, {t}));
        std::vector<int> statuses;
        QObject::connect(&r.song, &Karaoke::StatusChange, [&](int s) { statuses.push_back(s); });
        ASSERT_TRUE(r.song.OpenDevice(path));
        EXPECT_EQ(r.song.Velocity(), c.velocity);
        // The limit touches only the reported number; a player slowed to match it would have a
        // speed below 1.0.
        EXPECT_EQ(r.sequencer.player(1)->speed(), 1.0);
        EXPECT_EQ(r.song.MusicLength(), static_cast<int>(c.tempo / 1000));
        // 530 follows the closing status only when the open succeeds; the missing file above stops
        // at 525.
        EXPECT_EQ(statuses, (std::vector<int>{525, 530}));
        EXPECT_TRUE(r.dialogs.shown().empty());
    }
}

TEST(KaraokePlayer, TheDemoSongIsReadyToSing)
{
    Rig r;
    ASSERT_TRUE(
        r.song.OpenDevice(sourceDataPath(QStringLiteral("songs/Twinkle_Twinkle_Little_Star.kar"))));
    EXPECT_TRUE(r.dialogs.shown().empty());
    EXPECT_TRUE(r.song.IsLyric());
    EXPECT_EQ(r.song.QuarterNote(), QStringLiteral("4/4"));
    ASSERT_TRUE(r.song.Titles().has_value());
    EXPECT_EQ(r.song.Titles()->value(0), QStringLiteral("Twinkle Twinkle Little Star"));
    EXPECT_EQ(r.song.LyricLines().size(), 7);
    EXPECT_EQ(r.song.LyricLines().value(1), QStringLiteral("Twinkle, twinkle, little star,"));
    EXPECT_EQ(r.song.LyricLines().value(6), QStringLiteral("How I wonder what you are!"));
    EXPECT_EQ(r.song.Velocity(), 100);
    // Every sung word falls due within the music.
    EXPECT_LE(r.song.LyricWords().back().Time, r.song.MusicLength());
    EXPECT_GT(r.song.MusicLength(), 30000);
}
