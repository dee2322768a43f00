// Playing a MIDI song on a FluidSynth synthesiser as an engine source.
#include "MidiPlayer.h"

#include "SoundFontBank.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <map>

namespace tunelarke
{

namespace
{

// Gives the synthesiser a system-exclusive event, without its F0 and F7 bytes.
void sendSysex(fluid_synth_t* synth, const MidiSong& song, const MidiSong::Event& e)
{
    std::uint32_t length = e.length;
    if (song.bytes[e.offset + length - 1] == 0xF7)
        --length;
    fluid_synth_sysex(synth, reinterpret_cast<const char*>(song.bytes.data() + e.offset),
                      static_cast<int>(length), nullptr, nullptr, nullptr, 0);
}

constexpr int kDrumChannel = 9;  // General MIDI channel 10
constexpr std::size_t kStep = MidiPlayer::kStep;
constexpr double kMsPerFrame = 1000.0 / AudioEngine::kSampleRate;
constexpr std::uint8_t kDefaultVolume = 100;  // a channel's volume before the song sets one

}  // namespace

bool MidiSong::isTuningMessage(const std::uint8_t* payload, std::size_t length)
{
    // Universal non-real-time (7E) or real-time (7F), any device, sub-ID 08: MIDI tuning.
    return length >= 3 && (payload[0] == 0x7E || payload[0] == 0x7F) && payload[2] == 0x08;
}

namespace
{

// Builds the seek snapshots: the last event of each kind of channel state at every snapshot time.
class SnapshotBuilder
{
  public:
    explicit SnapshotBuilder(MidiSong& song) : m_song(song) {}

    void run()
    {
        auto& events = m_song.events;
        std::size_t next = 0;
        std::size_t atLastSnapshot = 0;
        // Snapshot moments fall on the quarter-second grid; an empty stretch of the song is
        // skipped at once, so a song whose events are hours apart costs no more than its events.
        for (double at = 0.0;;) {
            for (; next < events.size() && events[next].ms < at; ++next)
                take(static_cast<std::uint32_t>(next));
            const std::size_t since = next - atLastSnapshot;
            const bool worthIt = since > 0 && since * MidiSong::kStatePerEvent >= m_last.size();
            if (m_song.snapshots.empty() || worthIt) {
                MidiSong::Snapshot snapshot;
                snapshot.ms = at;
                snapshot.firstEvent = static_cast<std::uint32_t>(next);
                snapshot.state.reserve(m_last.size());
                for (const auto& [key, index] : m_last)
                    snapshot.state.push_back(index);
                std::sort(snapshot.state.begin(), snapshot.state.end());
                m_song.snapshots.push_back(std::move(snapshot));
                atLastSnapshot = next;
            }
            if (next >= events.size())
                break;
            // The next grid moment after the next event.
            const double step = MidiSong::kSnapshotMs;
            at = std::max(at + step, (std::floor(events[next].ms / step) + 1.0) * step);
        }
    }

  private:
    void take(std::uint32_t index)
    {
        MidiSong::Event& e = m_song.events[index];
        const std::uint64_t ch = e.status & 0x0F;
        switch (e.status & 0xF0) {
        case 0xB0: {
            const int cc = e.data1;
            auto& c = m_channels[ch];
            if (cc == 0)
                c.bankMsb = e.data2;
            if (cc == 32)
                c.bankLsb = e.data2;
            if (cc == 101 || cc == 100) {
                c.nrpn = false;
                (cc == 101 ? c.rpnMsb : c.rpnLsb) = e.data2;
            }
            if (cc == 99 || cc == 98) {
                c.nrpn = true;
                (cc == 99 ? c.nrpnMsb : c.nrpnLsb) = e.data2;
            }
            std::uint64_t key = (ch << 56) | (1ull << 48) | std::uint64_t(cc);
            if (cc == 6 || cc == 38 || cc == 96 || cc == 97) {
                // A data entry belongs to the parameter chosen when it came.
                e.contextKind = c.nrpn ? 3 : 2;
                e.contextMsb = c.nrpn ? c.nrpnMsb : c.rpnMsb;
                e.contextLsb = c.nrpn ? c.nrpnLsb : c.rpnLsb;
                key |= (std::uint64_t(e.contextKind) << 32) | (std::uint64_t(e.contextMsb) << 24)
                       | (std::uint64_t(e.contextLsb) << 16);
            }
            m_last[key] = index;
            return;
        }
        case 0xC0: {
            auto& c = m_channels[ch];
            e.contextKind = 1;
            e.contextMsb = c.bankMsb;
            e.contextLsb = c.bankLsb;
            m_last[(ch << 56) | (2ull << 48)] = index;
            return;
        }
        case 0xD0:
            m_last[(ch << 56) | (3ull << 48)] = index;
            return;
        case 0xE0:
            m_last[(ch << 56) | (4ull << 48)] = index;
            return;
        default:
            break;
        }
        if (e.status == 0xF0 && e.length > 0) {
            // The same message again replaces the earlier one.
            std::uint64_t hash = 1469598103934665603ull;
            for (std::uint32_t i = 0; i < e.length; ++i)
                hash = (hash ^ m_song.bytes[e.offset + i]) * 1099511628211ull;
            m_last[(15ull << 60) | (hash >> 4)] = index;
        }
    }

    struct Channel {
        std::uint8_t bankMsb = 0, bankLsb = 0;
        std::uint8_t rpnMsb = 127, rpnLsb = 127, nrpnMsb = 127, nrpnLsb = 127;
        bool nrpn = false;
    };
    MidiSong& m_song;
    std::array<Channel, 16> m_channels{};
    std::map<std::uint64_t, std::uint32_t> m_last;
};

}  // namespace

std::shared_ptr<const MidiSong> MidiSong::fromFile(const MidiFile& file)
{
    auto song = std::make_shared<MidiSong>();
    song->tempoMap = file.tempoMap();
    song->bytes = file.bytes();
    const std::vector<MidiEvent> events = file.playOrder();
    song->events.reserve(events.size());
    for (const MidiEvent& e : events) {
        if (e.isMeta() && e.type != 0x2F)
            continue;  // only the end of track matters for playing: it sets the length
        Event out;
        out.ms = song->tempoMap.msAt(static_cast<double>(e.tick));
        out.status = e.status;
        out.type = e.type;
        out.data1 = e.data1;
        out.data2 = e.data2;
        out.offset = e.offset;
        out.length = e.length;
        if (out.status == 0xF0 && out.length > 0
            && isTuningMessage(song->bytes.data() + out.offset, out.length))
            song->tuningMessages.push_back(static_cast<std::uint32_t>(song->events.size()));
        song->events.push_back(out);
    }
    song->lengthMs = song->tempoMap.msAt(static_cast<double>(file.lastTick()));
    // The song ends where its last sound ends: a broken running status or junk after the last
    // note would otherwise play minutes of silence. The notes' release keeps its time.
    const double lastNoteMs = song->tempoMap.msAt(static_cast<double>(file.lastSoundTick()));
    if (song->lengthMs > lastNoteMs + kSoundTailMs) {
        song->lengthMs = lastNoteMs + kSoundTailMs;
        const auto after = std::find_if(song->events.begin(), song->events.end(),
                                        [&](const Event& e) { return e.ms > song->lengthMs; });
        song->events.erase(after, song->events.end());
        std::erase_if(song->tuningMessages,
                      [&](std::uint32_t i) { return i >= song->events.size(); });
    }
    SnapshotBuilder(*song).run();
    return song;
}

MidiPlayer::MidiPlayer(std::shared_ptr<const MidiSong> song, SoundFontBank& bank,
                       AudioEngine& engine, AudioEngine::EventId endEvent)
    : m_song(std::move(song)), m_engine(engine), m_client(engine, "MidiPlayer"),
      m_endEvent(endEvent)
{
    sem_init(&m_wake, 0, 0);
    m_channelGain.fill(1.0f);
    m_songVolume.fill(kDefaultVolume);
    for (auto& value : m_injected)
        value.store(-1, std::memory_order_relaxed);
    m_settings = new_fluid_settings();
    fluid_settings_setnum(m_settings, "synth.sample-rate", AudioEngine::kSampleRate);
    // Every call comes from one thread at a time: the synthesiser's own lock is not needed.
    fluid_settings_setint(m_settings, "synth.threadsafe-api", 0);
    fluid_settings_setint(m_settings, "synth.cpu-cores", 1);
    fluid_settings_setnum(m_settings, "synth.gain", 0.3);
    m_synth = SoundFontBank::newSynth(m_settings);
    // The song's tunings are set up now, before it plays: the synthesiser allocates for them.
    for (const std::uint32_t index : m_song->tuningMessages)
        if (m_synth)
            sendSysex(m_synth, *m_song, m_song->events[index]);
    if (m_synth && !bank.attachTo(m_synth)) {
        delete_fluid_synth(m_synth);
        m_synth = nullptr;
    }
    if (!m_synth)
        return;
    if (m_engine.freewheeling())
        m_offlineFeed = m_engine.addOfflineFeed([this](std::size_t frames) { produce(frames); });
    else {
        m_threaded = true;
        m_renderer = std::thread([this] { renderLoop(); });
    }
}

MidiPlayer::~MidiPlayer()
{
    if (m_renderer.joinable()) {
        m_stopRenderer.store(true, std::memory_order_release);
        sem_post(&m_wake);
        m_renderer.join();
    }
    sem_destroy(&m_wake);
    if (m_offlineFeed)
        m_engine.removeOfflineFeed(m_offlineFeed);
    if (m_synth)
        delete_fluid_synth(m_synth);
    if (m_settings)
        delete_fluid_settings(m_settings);
}

// --- UI side ---

void MidiPlayer::send(const Command& c)
{
    // Never dropped: what the queue cannot take waits here, in order, for the next chance.
    m_pending.push_back(c);
    ++m_sent;
    flushPending();
}

void MidiPlayer::flushPending() const
{
    if (m_pending.empty())
        return;
    std::size_t taken = 0;
    while (taken < m_pending.size() && m_commands.push(m_pending[taken]))
        ++taken;
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(taken));
    if (taken > 0)
        wakeRenderer();
}

void MidiPlayer::wakeRenderer() const
{
    if (!m_threaded)
        return;
    sem_post(&m_wake);
}

void MidiPlayer::play()
{
    m_uiState = State::Playing;
    Command c{Op::Play};
    c.epoch = ++m_playEpoch;
    // From now on the audio thread gives nothing rendered for an earlier play.
    m_epochWanted.store(c.epoch, std::memory_order_release);
    send(c);
}

void MidiPlayer::pause()
{
    m_uiState = State::Paused;
    send(Command{Op::Pause});
}

void MidiPlayer::stop()
{
    m_uiState = State::Stopped;
    send(Command{Op::Pause});
}

void MidiPlayer::seek(double ms)
{
    Command c{Op::Seek};
    c.number = std::clamp(ms, 0.0, lengthMs());
    m_seekTarget = c.number;
    send(c);
    m_seekSent = m_sent;
}

void MidiPlayer::setSpeed(double factor)
{
    if (!(factor > 0.0))
        return;
    m_speed = factor;
    Command c{Op::Speed};
    c.number = factor;
    send(c);
}

void MidiPlayer::setTranspose(int semitones)
{
    Command c{Op::Transpose};
    c.number = std::clamp(semitones, -127, 127);
    send(c);
}

void MidiPlayer::setChannelGain(int channel, float gain)
{
    if (channel < 0 || channel > 15)
        return;
    Command c{Op::ChannelGain};
    c.channel = static_cast<std::uint8_t>(channel);
    c.number = std::clamp(gain, 0.0f, 1.0f);
    send(c);
}

void MidiPlayer::setChannelMute(int channel, bool muted)
{
    if (channel < 0 || channel > 15)
        return;
    Command c{Op::ChannelMute};
    c.channel = static_cast<std::uint8_t>(channel);
    c.value = muted ? 1 : 0;
    send(c);
}

void MidiPlayer::sendControlChange(int channel, int controller, int value)
{
    if (channel < 0 || channel > 15 || controller < 0 || controller > 127)
        return;
    m_injected[std::size_t(channel * 128 + controller)].store(
        static_cast<std::int16_t>(std::clamp(value, 0, 127)), std::memory_order_release);
    m_injectedPending.store(true, std::memory_order_release);
    wakeRenderer();
}

void MidiPlayer::setOutputGain(float left, float right)
{
    m_left.store(std::max(0.0f, left), std::memory_order_relaxed);
    m_right.store(std::max(0.0f, right), std::memory_order_relaxed);
}

MidiPlayer::State MidiPlayer::state() const
{
    flushPending();
    if (m_uiState == State::Playing && m_done.load(std::memory_order_acquire) >= m_sent
        && m_endedEpoch.load(std::memory_order_acquire) == m_playEpoch)
        return State::Stopped;  // the song played to its end
    return m_uiState;
}

double MidiPlayer::positionMs() const
{
    flushPending();
    if (m_done.load(std::memory_order_acquire) < m_seekSent)
        return m_seekTarget;  // the audio thread has not taken the seek yet
    const double rendered = m_renderedMs.load(std::memory_order_acquire);
    if (!m_audioPlaying.load(std::memory_order_acquire))
        return rendered;
    // What is still on its way to the speakers has not been heard; nor has anything from before
    // the last start.
    const std::int64_t notHeard = m_engine.engineFrame() - m_engine.heardFrame();
    const std::int64_t played = m_playedFrames.load(std::memory_order_acquire);
    const double lag = static_cast<double>(std::min(notHeard, played)) * kMsPerFrame * m_speed;
    return std::max(0.0, rendered - lag);
}

std::int64_t MidiPlayer::soundedAt(std::int64_t firstMixed) const
{
    const std::int64_t leadIn = leadInFrames();
    return firstMixed < 0 || leadIn < 0 ? -1 : firstMixed + leadIn;
}

std::int64_t MidiPlayer::leadInFrames() const
{
    flushPending();
    if (m_publishedLeadInEpoch.load(std::memory_order_acquire) != m_playEpoch)
        return -1;
    return m_publishedLeadIn.load(std::memory_order_relaxed);
}

// --- Render thread ---

void MidiPlayer::renderLoop()
{
    while (!m_stopRenderer.load(std::memory_order_acquire)) {
        m_wakePosted.store(false, std::memory_order_relaxed);
        produce(m_lead.load(std::memory_order_relaxed));
        // At rest only a command wakes it. Otherwise the audio thread wakes it once it has taken
        // a good part of the ring, which it tops up then; the timeout is only a safety net.
        if (m_resting && !m_mustRender) {
            while (sem_wait(&m_wake) != 0 && errno == EINTR) {
            }
        } else {
            // On the steady clock: a change of the wall clock must not stretch the wait.
            timespec until{};
            clock_gettime(CLOCK_MONOTONIC, &until);
            until.tv_nsec += 10 * 1000 * 1000;
            if (until.tv_nsec >= 1000 * 1000 * 1000) {
                until.tv_nsec -= 1000 * 1000 * 1000;
                ++until.tv_sec;
            }
            while (sem_clockwait(&m_wake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
            }
        }
    }
}

std::size_t MidiPlayer::readyFrames() const
{
    const std::int64_t consumed = m_consumed.load(std::memory_order_acquire);
    return static_cast<std::size_t>(
        std::max<std::int64_t>(0, m_produced - std::max(consumed, m_epochProduced)));
}

void MidiPlayer::produce(std::size_t frames)
{
    Command c;
    while (m_commands.pop(c)) {
        apply(c);
        ++m_applied;
        m_mustRender = true;
    }
    if (m_injectedPending.exchange(false, std::memory_order_acq_rel)) {
        for (std::size_t i = 0; i < m_injected.size(); ++i) {
            const std::int16_t value = m_injected[i].exchange(-1, std::memory_order_acq_rel);
            if (value >= 0)
                fluid_synth_cc(m_synth, int(i / 128), int(i % 128), value);
        }
        m_mustRender = true;
    }
    // The audio thread found nothing ready while the song played: keep more ready from now on.
    const std::uint64_t underruns = m_underruns.load(std::memory_order_relaxed);
    if (underruns != m_underrunsSeen) {
        m_underrunsSeen = underruns;
        m_lead.store(std::min(kMaxLeadFrames, m_lead.load(std::memory_order_relaxed) + 512),
                     std::memory_order_relaxed);
    }
    // What the audio thread still has to skip comes on top.
    const auto owed = static_cast<std::size_t>(m_owedNow.load(std::memory_order_relaxed));
    const std::size_t want = std::min(frames + owed, m_blocks.capacity() * kStep);
    while ((m_mustRender || !m_resting) && readyFrames() < want && m_blocks.writable() > 0)
        renderBlock();
}

void MidiPlayer::renderBlock()
{
    Block& b = m_block;
    b.epoch = m_epoch;
    b.done = m_applied;
    b.msFrom = m_songMs;
    b.sinceStart = m_framesSinceStart;
    b.playingFrom = m_playing;
    b.ends = false;
    if (m_playing) {
        const auto& events = m_song->events;
        const double end = m_songMs + kStep * kMsPerFrame * m_speedNow;
        while (m_cursor < events.size() && events[m_cursor].ms < end)
            dispatch(events[m_cursor++]);
        m_songMs = end;
        m_framesSinceStart += static_cast<std::int64_t>(kStep);
        if (m_cursor >= events.size() && m_songMs >= m_song->lengthMs) {
            m_songMs = m_song->lengthMs;
            m_playing = false;
            releaseAll();
            b.ends = true;
        }
    }
    // Rendered also when stopped, so that released notes and reverb fade out.
    fluid_synth_write_float(m_synth, static_cast<int>(kStep), b.samples.data(), 0, 2,
                            b.samples.data(), 1, 2);
    b.msTo = m_songMs;
    b.playing = m_playing;
    float peak = 0.0f;
    for (const float x : b.samples)
        peak = std::max(peak, std::fabs(x));
    // Stopped, silent and with nothing left sounding: nothing to render until a command comes.
    b.idleAfter = !m_playing && peak < 1e-7f && fluid_synth_get_active_voice_count(m_synth) == 0;
    m_resting = b.idleAfter;
    m_mustRender = false;
    m_blocks.push(b);
    m_produced += static_cast<std::int64_t>(kStep);
}

void MidiPlayer::releaseAll()
{
    for (int ch = 0; ch < 16; ++ch)
        fluid_synth_cc(m_synth, ch, 64, 0);  // a held sustain pedal would keep notes sounding
    fluid_synth_all_notes_off(m_synth, -1);
}

void MidiPlayer::sendVolume(int channel)
{
    const int volume =
        m_channelMuted[channel]
            ? 0
            : static_cast<int>(std::lround(m_songVolume[channel] * m_channelGain[channel]));
    fluid_synth_cc(m_synth, channel, 7, volume);
}

void MidiPlayer::dispatch(const MidiSong::Event& e)
{
    const int ch = e.status & 0x0F;
    switch (e.status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0: {
        const int key = e.data1 + (ch == kDrumChannel ? 0 : m_transpose);
        if (key < 0 || key > 127)
            return;  // transposed out of the keyboard
        if ((e.status & 0xF0) == 0xA0)
            fluid_synth_key_pressure(m_synth, ch, key, e.data2);
        else if ((e.status & 0xF0) == 0x90 && e.data2 > 0)
            fluid_synth_noteon(m_synth, ch, key, e.data2);
        else
            fluid_synth_noteoff(m_synth, ch, key);
        return;
    }
    case 0xB0:
        if (e.data1 == 7) {
            m_songVolume[ch] = e.data2;
            sendVolume(ch);
        } else {
            fluid_synth_cc(m_synth, ch, e.data1, e.data2);
        }
        return;
    case 0xC0:
        fluid_synth_program_change(m_synth, ch, e.data1);
        return;
    case 0xD0:
        fluid_synth_channel_pressure(m_synth, ch, e.data1);
        return;
    case 0xE0:
        fluid_synth_pitch_bend(m_synth, ch, e.data1 | (e.data2 << 7));
        return;
    default:
        break;
    }
    // Tunings were set up when the player was made: here they would allocate.
    if (e.status == 0xF0 && e.length > 0
        && !MidiSong::isTuningMessage(m_song->bytes.data() + e.offset, e.length))
        sendSysex(m_synth, *m_song, e);
}

void MidiPlayer::replayState(const MidiSong::Event& e)
{
    const int ch = e.status & 0x0F;
    if (e.contextKind == 1) {
        fluid_synth_cc(m_synth, ch, 0, e.contextMsb);
        fluid_synth_cc(m_synth, ch, 32, e.contextLsb);
    } else if (e.contextKind == 2 || e.contextKind == 3) {
        const bool nrpn = e.contextKind == 3;
        fluid_synth_cc(m_synth, ch, nrpn ? 99 : 101, e.contextMsb);
        fluid_synth_cc(m_synth, ch, nrpn ? 98 : 100, e.contextLsb);
    }
    dispatch(e);
}

void MidiPlayer::seekTo(double ms)
{
    releaseAll();
    // Back to a fresh synthesiser's channels, then the programs, controllers and bends in force
    // at the last snapshot before the new position, then the song's own events from there on:
    // at most a quarter of a second of them, however long the song.
    fluid_synth_program_reset(m_synth);
    for (int ch = 0; ch < 16; ++ch) {
        fluid_synth_cc(m_synth, ch, 121, 0);
        fluid_synth_pitch_bend(m_synth, ch, 8192);
        m_songVolume[ch] = kDefaultVolume;
        sendVolume(ch);
    }
    const auto& events = m_song->events;
    m_cursor = static_cast<std::size_t>(
        std::lower_bound(events.begin(), events.end(), ms,
                         [](const MidiSong::Event& e, double t) { return e.ms < t; })
        - events.begin());
    std::size_t from = 0;
    if (!m_song->snapshots.empty()) {
        // The last snapshot at or before the new position.
        const auto& snapshots = m_song->snapshots;
        const auto after =
            std::upper_bound(snapshots.begin(), snapshots.end(), ms,
                             [](double t, const MidiSong::Snapshot& s) { return t < s.ms; });
        const MidiSong::Snapshot& snapshot =
            after == snapshots.begin() ? snapshots.front() : *(after - 1);
        for (const std::uint32_t index : snapshot.state)
            replayState(events[index]);
        // The bank and parameter chosen last, which the replay above may have changed.
        for (const std::uint32_t index : snapshot.state) {
            const MidiSong::Event& e = events[index];
            const int cc = e.data1;
            if ((e.status & 0xF0) == 0xB0 && (cc == 0 || cc == 32 || (cc >= 98 && cc <= 101)))
                dispatch(e);
        }
        from = std::min<std::size_t>(snapshot.firstEvent, m_cursor);
    }
    for (std::size_t i = from; i < m_cursor; ++i) {
        const MidiSong::Event& e = events[i];
        const std::uint8_t kind = e.status & 0xF0;
        if (kind != 0x80 && kind != 0x90 && kind != 0xA0)
            dispatch(e);
    }
    m_songMs = ms;
    m_framesSinceStart = 0;
}

void MidiPlayer::apply(const Command& c)
{
    switch (c.op) {
    case Op::Play:
        m_epoch = c.epoch;
        m_playing = true;
        m_framesSinceStart = 0;
        m_epochProduced = m_produced;  // what was rendered before is for an earlier play
        break;
    case Op::Pause:
        m_playing = false;
        releaseAll();
        break;
    case Op::Seek:
        seekTo(c.number);
        break;
    case Op::Speed:
        m_speedNow = c.number;
        break;
    case Op::Transpose: {
        const int semitones = static_cast<int>(c.number);
        if (semitones != m_transpose) {
            // Notes already sounding would never get their note-off at the new pitch.
            for (int ch = 0; ch < 16; ++ch)
                if (ch != kDrumChannel)
                    fluid_synth_all_notes_off(m_synth, ch);
            m_transpose = semitones;
        }
        break;
    }
    case Op::ChannelGain:
        m_channelGain[c.channel] = static_cast<float>(c.number);
        sendVolume(c.channel);
        break;
    case Op::ChannelMute:
        m_channelMuted[c.channel] = c.value != 0;
        sendVolume(c.channel);
        break;
    }
}

// --- Audio thread ---

bool MidiPlayer::takeBlock(std::uint64_t wanted)  // real-time
{
    // Popped aside first: a block dropped must not take the place of the one copied last, whose
    // position is what the UI sees.
    Block next;
    while (m_blocks.pop(next)) {
        m_consumed.fetch_add(static_cast<std::int64_t>(kStep), std::memory_order_acq_rel);
        if (next.epoch < wanted)
            continue;  // rendered for an earlier play
        m_taken = next;
        m_hasTaken = true;
        m_takenAt = 0;
        m_done.store(m_taken.done, std::memory_order_release);
        if (m_taken.ends) {
            m_endedEpoch.store(m_taken.epoch, std::memory_order_release);
            m_engine.signalEvent(m_endEvent);
        }
        return true;
    }
    return false;
}

void MidiPlayer::publishPosition()  // real-time
{
    if (!m_hasTaken)
        return;
    const Block& b = m_taken;
    const double share = static_cast<double>(m_takenAt) / kStep;
    m_renderedMs.store(b.msFrom + (b.msTo - b.msFrom) * share, std::memory_order_release);
    m_playedFrames.store(b.sinceStart + (b.playingFrom ? std::int64_t(m_takenAt) : 0),
                         std::memory_order_release);
    m_audioPlaying.store(m_takenAt == kStep ? b.playing : b.playingFrom, std::memory_order_release);
}

std::size_t MidiPlayer::render(float* out, std::size_t frames)  // real-time
{
    if (!m_synth) {
        std::fill(out, out + 2 * frames, 0.0f);
        return frames;
    }
    const std::uint64_t wanted = m_epochWanted.load(std::memory_order_acquire);
    if (wanted != m_leadInEpoch) {
        // A play was given: until its first block is here the player gives silence, and counts
        // it, so that the frame the song started at can be told.
        m_leadInEpoch = wanted;
        m_leadIn = 0;
        m_leadInDone = false;
        m_owed = 0;
    }
    if (m_hasTaken && m_taken.epoch < wanted)
        m_takenAt = kStep;  // the rest of this block belongs to an earlier play
    for (std::size_t done = 0; done < frames;) {
        if (m_takenAt == kStep) {
            if (!takeBlock(wanted)) {
                const std::size_t missing = frames - done;
                std::fill(out + 2 * done, out + 2 * frames, 0.0f);
                if (!m_leadInDone) {
                    m_leadIn += static_cast<std::int64_t>(missing);
                } else if (m_hasTaken && !m_taken.idleAfter) {
                    // Nothing ready while the song plays: the song keeps its place on the
                    // engine's clock by skipping as much when the render thread catches up.
                    m_owed += static_cast<std::int64_t>(missing);
                    m_underruns.fetch_add(1, std::memory_order_relaxed);
                }
                break;
            }
            if (!m_leadInDone) {
                m_leadInDone = true;
                m_publishedLeadIn.store(m_leadIn, std::memory_order_relaxed);
                m_publishedLeadInEpoch.store(wanted, std::memory_order_release);
            }
            const std::size_t skip = static_cast<std::size_t>(
                std::min<std::int64_t>(m_owed, static_cast<std::int64_t>(kStep)));
            m_takenAt = skip;
            m_owed -= static_cast<std::int64_t>(skip);
            continue;
        }
        const std::size_t n = std::min(kStep - m_takenAt, frames - done);
        std::copy_n(m_taken.samples.data() + 2 * m_takenAt, 2 * n, out + 2 * done);
        m_takenAt += n;
        done += n;
    }
    publishPosition();
    m_owedNow.store(m_owed, std::memory_order_relaxed);
    // A quarter of the lead taken since the render thread last looked: time to top it up.
    const std::size_t lead = m_lead.load(std::memory_order_relaxed);
    if (m_threaded && m_hasTaken && !m_taken.idleAfter
        && m_blocks.readable() * kStep < lead - lead / 4
        && !m_wakePosted.exchange(true, std::memory_order_acq_rel))
        sem_post(&m_wake);

    const float left = m_left.load(std::memory_order_relaxed);
    const float right = m_right.load(std::memory_order_relaxed);
    if (m_firstBlock) {
        // The level set before playing holds from the first frame; later changes glide.
        m_leftNow = left;
        m_rightNow = right;
        m_firstBlock = false;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        glideStep(m_leftNow, left, AudioEngine::kGainSmoothing);
        glideStep(m_rightNow, right, AudioEngine::kGainSmoothing);
        out[2 * i] *= m_leftNow;
        out[2 * i + 1] *= m_rightNow;
    }
    return frames;
}

}  // namespace tunelarke
