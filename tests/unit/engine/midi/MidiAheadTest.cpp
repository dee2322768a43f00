// The MIDI player on an engine that runs on its own clock: the song is rendered ahead on the
// player's thread, and what the player says about when it sounded is what the engine mixed.
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "engine/midi/MidiPlayer.h"
#include "support/OfflineEngine.h"
#include "support/SharedSoundFont.h"
#include "support/SmfBuilder.h"
#include "support/TestSources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Passes the player's sound on and keeps the left channel, from the first frame mixed.
class Recorder final : public AudioSource
{
  public:
    Recorder(std::shared_ptr<MidiPlayer> player, std::size_t capacity)
        : m_player(std::move(player)), m_kept(capacity)
    {
    }
    std::size_t render(float* out, std::size_t frames) override  // real-time
    {
        const std::size_t got = m_player->render(out, frames);
        std::size_t at = m_frames.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < got && at < m_kept.size(); ++i)
            m_kept[at++] = out[2 * i];
        m_frames.store(at, std::memory_order_release);
        return got;
    }
    std::size_t frames() const { return m_frames.load(std::memory_order_acquire); }
    const std::vector<float>& kept() const { return m_kept; }

  private:
    std::shared_ptr<MidiPlayer> m_player;
    std::vector<float> m_kept;
    std::atomic<std::size_t> m_frames{0};
};

std::size_t firstSound(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (std::fabs(x[i]) > 1e-4f)
            return i;
    return to;
}

}  // namespace

// The song starts in the first block the render thread has ready; the frames of silence before
// it are counted, and they are exactly the silence the engine mixed. After a pause, a play given
// while the released notes still ring is heard without waiting for what was rendered ahead.
TEST(MidiPlayerAhead, SaysHowLongItsSongTookToSoundAndAPlayComesBeforeWhatWasRenderedAhead)
{
    NullBackendOptions options;
    options.realtime = true;
    auto engine = createNullEngine(options);
    // A loud organ chord at the very start, held for three seconds.
    const auto song = MidiSong::fromFile(MidiFile::parse(test::song(
        {{0, 60, 0, 3000}, {0, 64, 0, 3000}, {0, 67, 0, 3000}}, 3000, 500000, {{0, 16}})));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto player = std::make_shared<MidiPlayer>(song, sharedSoundFont(), *engine);
        ASSERT_TRUE(player->ok());
        auto recorder = std::make_shared<Recorder>(player, 3 * 44100);
        player->play();
        const auto id = engine->addSource(recorder);
        ASSERT_TRUE(waitUntil([&] { return player->leadInFrames() >= 0; }));
        const auto leadIn = static_cast<std::size_t>(player->leadInFrames());
        ASSERT_TRUE(waitUntil([&] { return recorder->frames() > leadIn + 4410; }));
        // Silent for the lead-in it reported, and sounding in the first block after it.
        const std::size_t sounds = firstSound(recorder->kept(), 0, leadIn + 4410);
        EXPECT_GE(sounds, leadIn);
        EXPECT_LT(sounds, leadIn + MidiPlayer::kStep);

        // The chord is released and rings on; a play from the start must not wait behind the
        // ring's lead of release.
        player->pause();
        ASSERT_TRUE(waitUntil([&] { return recorder->frames() > leadIn + 13230; }));
        player->seek(0.0);
        const std::size_t given = recorder->frames();
        player->play();
        ASSERT_TRUE(waitUntil([&] { return player->leadInFrames() >= 0; }));
        ASSERT_TRUE(waitUntil([&] { return recorder->frames() > given + 8820; }));
        engine->removeSource(id);
        const std::vector<float>& x = recorder->kept();
        // The attack of the chord again: the first block louder than anything just before.
        double before = 0.0;
        for (std::size_t i = given - 441; i < given; ++i)
            before = std::max(before, double(std::fabs(x[i])));
        std::size_t attack = given;
        while (attack < given + 8820 && std::fabs(x[attack]) <= 2.0 * before + 1e-3)
            ++attack;
        // Within the block in flight when it was given, the next one, and the lead-in it reported;
        // the ring ahead held 1024 frames and more of the release.
        EXPECT_LE(attack,
                  given + 2 * 256 + std::size_t(player->leadInFrames()) + MidiPlayer::kStep);
    }
}

// When the engine asks for sound that the render side has not rendered yet, the player gives
// silence for it and counts an underrun, and once blocks come again it skips as many frames:
// the song stays where the engine's clock says it is, for the words and the voice on it.
TEST(MidiPlayerAhead, AStretchNothingWasReadyForIsSkippedSoTheSongKeepsToTheClock)
{
    OfflineEngine offline;
    const auto song = MidiSong::fromFile(
        MidiFile::parse(test::song({{0, 60, 0, 5000}}, 5000, 500000, {{0, 16}})));
    auto player = std::make_shared<MidiPlayer>(song, sharedSoundFont(), *offline.engine);
    ASSERT_TRUE(player->ok());
    const auto id = offline.engine->addSource(player);
    player->play();
    offline.renderMs(300);
    const double before = player->positionMs();
    // Six blocks asked for outside the engine's offline feed: what was ready (less than two
    // blocks) plays, then nothing is rendered for the rest.
    float block[2 * 256];
    for (int i = 0; i < 6; ++i) {
        player->render(block, 256);
        if (i >= 2) {
            for (const float x : block)
                ASSERT_EQ(x, 0.0f) << "block " << i;
        }
    }
    EXPECT_GE(player->underruns(), 4u);
    offline.renderMs(100);
    // Every frame asked for counts on the song's clock, heard or skipped.
    EXPECT_NEAR(player->positionMs() - before, 100.0 + 6 * 256 * 1000.0 / 44100, 1.5);
    offline.engine->removeSource(id);
}

// Each dry ring makes the render side keep more ready, up to its limit and never past it, and the
// song keeps to the clock at the largest lead too.
TEST(MidiPlayerAhead, DryRingsGrowTheLeadUpToItsLimit)
{
    OfflineEngine offline;
    const auto song = MidiSong::fromFile(
        MidiFile::parse(test::song({{0, 60, 0, 20000}}, 20000, 500000, {{0, 16}})));
    auto player = std::make_shared<MidiPlayer>(song, sharedSoundFont(), *offline.engine);
    ASSERT_TRUE(player->ok());
    const auto id = offline.engine->addSource(player);
    player->play();
    offline.renderMs(100);
    EXPECT_EQ(player->leadFrames(), MidiPlayer::kLeadFrames);
    float block[2 * 256];
    std::size_t lead = player->leadFrames();
    for (int dry = 0; dry < 10; ++dry) {
        const double before = player->positionMs();
        // Blocks asked for outside the offline feed, until the ring is dry.
        const std::uint64_t underruns = player->underruns();
        while (player->underruns() == underruns)
            player->render(block, 256);
        offline.renderMs(50);
        EXPECT_GE(player->leadFrames(), lead);
        EXPECT_LE(player->leadFrames(), MidiPlayer::kMaxLeadFrames);
        lead = player->leadFrames();
        EXPECT_GT(player->positionMs() - before, 50.0) << "every frame asked for counts";
    }
    EXPECT_EQ(player->leadFrames(), MidiPlayer::kMaxLeadFrames);
    offline.engine->removeSource(id);
}
