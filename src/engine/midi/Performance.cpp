// The music performance: the one song player for recordings and MIDI songs, on the engine clock.
#include "Performance.h"

#include "MidiFile.h"
#include "MidiPlayer.h"
#include "SoundFontBank.h"
#include "engine/SoundStream.h"

#include "engine/FileAccess.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tunelarke
{

// What the songs' sources share with the performance: the ends they saw, for the UI to fetch,
// and the event that tells it.
struct Performance::Channel {
    // Filled by the audio thread in Source::render and emptied by the UI in GetNotificationPMsg.
    // When 64 ends are waiting, a further push fails and no event is signalled for it.
    SpscRing<int> ends{64};  // options, pushed by the audio thread
    std::atomic<int> handle{0};
    std::atomic<bool> enabled{false};
};

// A song in the engine: the MIDI player or the stream, and the watch for its end. Audio thread
// while in the engine.
class Performance::Source final : public AudioSource
{
  public:
    // `midi` is the same object as `inner` for a MIDI song and null for a recording. It is a plain
    // pointer because `inner` already keeps the player alive.
    Source(std::shared_ptr<AudioSource> inner, MidiPlayer* midi, std::shared_ptr<Channel> channel,
           AudioEngine& engine)
        : m_inner(std::move(inner)), m_midi(midi), m_channel(std::move(channel)), m_engine(engine)
    {
    }

    // A song ends in one of two ways: a source that gives fewer frames than asked has run out,
    // while the MIDI player is asked whether it played to its end. The second question is valid
    // only after its render, so the render comes first.
    std::size_t render(float* out, std::size_t frames) override  // real-time
    {
        const std::size_t got = m_inner->render(out, frames);
        // Once set, `ended` stays set, so a source reports its end at most once. A relaxed load is
        // enough because only this thread writes the flag.
        if (!ended.load(std::memory_order_relaxed)
            && (got < frames || (m_midi && m_midi->playedToEnd()))) {
            ended.store(true, std::memory_order_release);
            // The end is recorded even when nobody is told of it. The option is pushed before the
            // event is signalled, so the UI finds it there when it wakes.
            if (!stopped.load(std::memory_order_acquire)
                && m_channel->enabled.load(std::memory_order_acquire)
                && m_channel->ends.push(SegmentEnd))
                m_engine.signalEvent(m_channel->handle.load(std::memory_order_acquire));
        }
        return got;
    }

    std::atomic<bool> ended{false};
    std::atomic<bool> stopped{false};  // set by the UI: a stop is no end

  private:
    std::shared_ptr<AudioSource> m_inner;
    MidiPlayer* m_midi;
    std::shared_ptr<Channel> m_channel;
    AudioEngine& m_engine;
};

Performance::Performance(AudioEngine& engine, SoundFontBank& soundFont)
    : m_engine(engine), m_client(engine, "Performance"), m_soundFont(soundFont),
      m_channel(std::make_shared<Channel>())
{
}

Performance::~Performance()
{
    // CloseDown may move the current song to the fading list, so the loop after it takes those
    // sources out as well, without waiting for their fades.
    CloseDown();
    for (const auto& [id, source] : m_fading)
        m_engine.removeSource(id);
}

// Turns hundredths of a decibel into a linear gain, with kFileLevel as full level. The divisor is
// 2000 because 20 dB is a factor of ten in amplitude: 2000 below kFileLevel gives 0.1, 600 below
// gives about 0.5.
float Performance::volumeGain(int hundredthsDb)
{
    if (hundredthsDb >= kFileLevel)
        return 1.0f;
    if (hundredthsDb <= -20000)
        return 0.0f;
    return static_cast<float>(std::pow(10.0, (hundredthsDb - kFileLevel) / 2000.0));
}

// Decides by the first bytes of the file, not by its name. A MIDI song is parsed here and kept in
// the segment; a recording leaves only its path, to be opened again at each play.
std::shared_ptr<const Segment> Performance::LoadSegment(const QString& path, SoundError* error)
{
    const auto fail = [error](int number, const QString& why) {
        setSoundError(error, number, why);
        return nullptr;
    };
    const auto notSoundOrMidi = [&] {
        return fail(kErrNotSound, QStringLiteral("it is not a sound or MIDI file"));
    };
    // Nothing but a regular file is opened: a pipe would hold the window until a writer came.
    SoundError why;
    const int fd = openRegularFile(path, &why);
    if (fd < 0)
        return fail(why.number, why.text);
    QByteArray head(12, '\0');
    const ssize_t got = ::read(fd, head.data(), 12);
    ::close(fd);
    // A failed read gives -1 and so an empty head, which matches neither MIDI form; the file then
    // goes on to the recording branch.
    head.resize(got > 0 ? got : 0);
    // A RIFF file counts as MIDI only with RMID in bytes 8 to 11; other RIFF files, such as WAVE,
    // are tried as recordings.
    const bool midi = head.startsWith("MThd")
                      || (head.startsWith("RIFF") && head.size() == 12 && head.mid(8, 4) == "RMID");
    auto segment = std::make_shared<Segment>();
    segment->path = path;
    if (midi) {
        const MidiFile song = MidiFile::load(path);
        if (song.status() == MidiFile::Status::NotMidi)
            return notSoundOrMidi();
        if (!song.ok())
            return fail(song.status() == MidiFile::Status::Damaged ? kErrDamagedSound
                                                                   : kErrFileUnreadable,
                        song.error());
        if (!m_soundFont.waitReady())
            return fail(kErrNoSoundFont,
                        QStringLiteral("no General MIDI SoundFont is installed (%1)")
                            .arg(m_soundFont.error()));
        segment->kind = Segment::Kind::Midi;
        segment->song = MidiSong::fromFile(song);
        return segment;
    }
    // Opened only to learn whether it can be played; the stream is dropped at once.
    if (!SoundStream::open(path, &why))
        return why.number == kErrNotSound ? notSoundOrMidi() : fail(why.number, why.text);
    segment->kind = Segment::Kind::Sound;
    return segment;
}

// A closed performance or a null segment is refused with the current song untouched. Past that
// check the old song is already on its way out, so a later failure leaves nothing playing.
bool Performance::PlaySegmentEx(const std::shared_ptr<const Segment>& segment, std::uint32_t,
                                std::int64_t startFrame)
{
    startFrame = startFrameFor(startFrame);
    if (m_closed || !segment)
        return false;
    removeSource(true);
    std::shared_ptr<AudioSource> inner;
    if (segment->kind == Segment::Kind::Midi) {
        auto player = std::make_shared<MidiPlayer>(segment->song, m_soundFont, m_engine);
        if (!player->ok())
            return false;
        // Speed and transposition belong to the performance and outlast a song, so each new player
        // is given them before it starts.
        player->setSpeed(m_tempo);
        player->setTranspose(m_transpose);
        player->play();
        m_midi = player;
        inner = player;
    } else {
        // At its own speed and key the file is played as it is, sample for sample; in another,
        // through the stretcher.
        const bool stretch = m_soundRate != 1.0 || m_soundKey != 0;
        std::shared_ptr<SoundStream> stream = SoundStream::open(
            segment->path, nullptr, {.stretch = stretch, .rate = m_soundRate, .key = m_soundKey});
        if (!stream)
            return false;
        stream->start();
        m_stream = stream;
        // The feed holds the stream weakly: it does not prolong the stream's life, and does
        // nothing once the stream is gone.
        std::weak_ptr<SoundStream> feed = stream;
        m_offlineFeed = m_engine.addOfflineFeed([feed](std::size_t frames) {
            if (auto s = feed.lock())
                s->waitFor(frames);
        });
        inner = stream->voice();
    }
    m_source = std::make_shared<Source>(inner, m_midi.get(), m_channel, m_engine);
    AudioEngine::SourceOptions options;
    options.gain = volumeGain(m_volume);
    options.startFrame = startFrame;
    m_sourceId = m_engine.addSource(m_source, options);
    if (!m_sourceId) {
        // Also lets go of the player or stream and the offline feed set up above.
        removeSource(false);
        return false;
    }
    if (m_channel->enabled.load(std::memory_order_relaxed)) {
        // Start messages go straight into the UI's own list; the ring is left to the audio thread,
        // its single producer.
        m_messages.push_back({kSegmentNotification, SegmentStart});
        m_engine.signalEvent(m_channel->handle.load());
    }
    return true;
}

void Performance::removeSource(bool fade)
{
    // Sources that faded out before are gone from the mix by now, or are taken out.
    std::erase_if(m_fading, [this](const auto& f) {
        // A source stays only while it is unfinished and the list holds no more than two, so songs
        // started in quick succession cannot pile up in the mix.
        if (!m_engine.isFinished(f.first) && m_fading.size() <= 2)
            return false;
        m_engine.removeSource(f.first);
        return true;
    });
    if (m_offlineFeed) {
        m_engine.removeOfflineFeed(m_offlineFeed);
        m_offlineFeed = 0;
    }
    if (m_sourceId) {
        // Set before the fade, because the source goes on rendering during it and may reach the
        // song's end, which must not be reported after a stop.
        m_source->stopped.store(true, std::memory_order_release);
        if (fade && !m_source->ended.load(std::memory_order_acquire)) {
            // Out through the mix's smoothed gain, then silent: no click.
            m_engine.setGain(m_sourceId, 0.0f);
            m_engine.setStopFrame(m_sourceId, m_engine.engineFrame() + kStopFadeFrames);
            // The list keeps the id, so that the source can be taken out later, and a reference to
            // the source while it fades.
            m_fading.emplace_back(m_sourceId, m_source);
        } else {
            m_engine.removeSource(m_sourceId);
        }
    }
    m_sourceId = 0;
    m_source.reset();
    m_midi.reset();
    m_stream.reset();
}

// Both arguments are ignored. A song that has already ended gets no abort message, and one
// replaced by PlaySegmentEx gets none either, since that calls removeSource directly.
void Performance::StopEx(std::int64_t, std::uint32_t)
{
    if (!m_sourceId)
        return;
    if (m_channel->enabled.load(std::memory_order_relaxed)
        && !m_source->ended.load(std::memory_order_acquire)) {
        m_messages.push_back({kSegmentNotification, SegmentAbort});
        m_engine.signalEvent(m_channel->handle.load());
    }
    removeSource(true);
}

// The level is kept for later songs too; PlaySegmentEx gives it to each new source.
void Performance::SetMasterVolume(int hundredthsDb)
{
    m_volume = hundredthsDb;
    if (m_sourceId)
        m_engine.setGain(m_sourceId, volumeGain(hundredthsDb));
}

void Performance::SetMasterTempo(double factor)
{
    m_tempo = factor >= 0.05 ? std::min(factor, 100.0) : 0.05;  // not a number counts as slowest
    if (m_midi)
        m_midi->setSpeed(m_tempo);
}

void Performance::SendTransposePMSG(int semitones)
{
    m_transpose = semitones;
    if (m_midi)
        m_midi->setTranspose(semitones);
}

// A rate the stream does not take changes nothing. An accepted one is remembered even when no
// recording is playing, for the next one started.
bool Performance::SetSoundRate(double rate)
{
    if (!SoundStream::takesRate(rate))
        return false;
    m_soundRate = rate;
    if (m_stream)
        m_stream->setRate(rate);
    return true;
}

bool Performance::SetSoundKey(int semitones)
{
    if (!SoundStream::takesKey(semitones))
        return false;
    m_soundKey = semitones;
    if (m_stream)
        m_stream->setKey(semitones);
    return true;
}

// Takes only control changes: 176 is the MIDI status for them with the channel bits zero, as the
// channel comes separately. Returns false when no MIDI song is loaded; data outside 0 to 127 is
// clamped, so 200 is sent as 127.
bool Performance::SendMIDIPMSG(int channel, int status, int data1, int data2)
{
    if (channel < 0 || channel > 15 || status != 176 || !m_midi)
        return false;
    m_midi->sendControlChange(channel, std::clamp(data1, 0, 127), std::clamp(data2, 0, 127));
    return true;
}

void Performance::SetNotificationHandle(int eventId)
{
    m_channel->handle.store(eventId, std::memory_order_release);
}

void Performance::AddNotificationType(int type)
{
    if (type != kSegmentNotification)
        return;
    m_channel->enabled.store(true, std::memory_order_release);
}

void Performance::RemoveNotificationType(int type)
{
    if (type != kSegmentNotification)
        return;
    // Messages already queued stay and can still be fetched.
    m_channel->enabled.store(false, std::memory_order_release);
}

// Hands out one message per call, oldest in the list first, so a caller repeats it until it
// returns false. Ends seen by the audio thread are moved into the list first.
bool Performance::GetNotificationPMsg(NotificationMsg* message)
{
    int option = 0;
    while (m_channel->ends.pop(option))
        m_messages.push_back({kSegmentNotification, option});
    // With a null `message` nothing is taken from the list, so no message is lost.
    if (m_messages.empty() || !message)
        return false;
    *message = m_messages.front();
    m_messages.pop_front();
    return true;
}

// Later calls do nothing. The song's stop is not announced with an abort, and PlaySegmentEx
// refuses every song afterwards.
void Performance::CloseDown()
{
    if (m_closed)
        return;
    removeSource(true);
    m_channel->enabled.store(false, std::memory_order_release);
    m_channel->handle.store(0, std::memory_order_release);
    m_closed = true;
}

std::int64_t Performance::firstFrame() const
{
    if (!m_sourceId)
        return -1;
    const std::int64_t first = m_engine.firstFrameRendered(m_sourceId);
    // A MIDI song may give silence before it sounds, so the player works out the frame from the
    // first one mixed; a recording counts from that first frame itself.
    return m_midi ? m_midi->soundedAt(first) : first;
}

bool Performance::isPlaying() const
{
    // A song that played to its end keeps its source id until it is stopped or replaced, so the id
    // alone does not tell.
    return m_sourceId && !m_source->ended.load(std::memory_order_acquire);
}

// Counts for recordings only; 0 while a MIDI song or nothing is loaded.
std::uint64_t Performance::underruns() const
{
    return m_stream ? m_stream->underruns() : 0;
}

}  // namespace tunelarke
