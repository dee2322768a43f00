// The sequencer: MIDI files played on the engine, with the sequencer's error codes.
#include "Sequencer.h"

#include "MidiFile.h"
#include "MidiPlayer.h"
#include "SoundFontBank.h"

#include <cmath>

namespace tunelarke
{

Sequencer::Sequencer(AudioEngine& engine, SoundFontBank& bank)
    : m_engine(engine), m_client(engine, "Sequencer"), m_bank(bank)
{
}

Sequencer::~Sequencer()
{
    // close() erases the entry it is given, so the loop takes the first device afresh each time
    // instead of holding an iterator across the erase.
    while (!m_devices.empty())
        close(m_devices.begin()->first);
}

// A command runs only when the id is found; otherwise it is skipped and the caller's output
// arguments keep the values they had. Commands return std::uint32_t explicitly, since a bare
// enumerator would give the lambda another return type.
template <typename Command> std::uint32_t Sequencer::withDevice(std::uint32_t id, Command command)
{
    Device* d = device(id);
    return d ? command(*d) : std::uint32_t(InvalidDevice);
}

Sequencer::Device* Sequencer::device(std::uint32_t id)
{
    const auto it = m_devices.find(id);
    return it == m_devices.end() ? nullptr : &it->second;
}

MidiPlayer* Sequencer::player(std::uint32_t id)
{
    Device* d = device(id);
    return d ? d->player.get() : nullptr;
}

std::uint32_t Sequencer::open(const QString& path, std::uint32_t& deviceId)
{
    // The file is judged before the SoundFont is waited for, so a missing or damaged file is
    // answered without waiting for the bank.
    const MidiFile file = MidiFile::load(path);
    m_openError = file.error();
    switch (file.status()) {
    case MidiFile::Status::Ok:
        break;
    case MidiFile::Status::NotFound:
        return FileNotFound;
    case MidiFile::Status::NotMidi:
    case MidiFile::Status::Damaged:
        return InvalidFile;
    case MidiFile::Status::ReadError:
        return InternalError;
    }
    // This blocks the calling thread while the bank's background load is still running; once that
    // has ended it returns at once.
    if (!m_bank.waitReady()) {
        m_openError = QStringLiteral("no General MIDI SoundFont is installed");
        return CannotLoadDriver;
    }
    auto player = std::make_shared<MidiPlayer>(MidiSong::fromFile(file), m_bank, m_engine);
    if (!player->ok())
        return CannotLoadDriver;
    // Volume and transposition are set before the player joins the mix, so it is never rendered
    // with other values.
    applyVolume(*player);
    player->setTranspose(m_transpose);
    const AudioEngine::SourceId source = m_engine.addSource(player);
    if (source == 0)
        return InternalError;

    Device d;
    d.player = std::move(player);
    d.source = source;
    // The first tempo is never zero, because TempoMap skips zero tempos and otherwise holds
    // 500000, which gives 120 here. 350000 gives 171.43, kept as 171.
    d.songBpm = static_cast<std::uint32_t>(std::lround(60000000.0 / file.tempoMap().firstTempo()));
    // The id is written only on success. Ids count up from 1, and closing a device does not give
    // its id back.
    deviceId = m_nextId++;
    m_devices.emplace(deviceId, std::move(d));
    return Ok;
}

std::uint32_t Sequencer::close(std::uint32_t id)
{
    return withDevice(id, [&](Device& d) {
        // The source leaves the engine first, because the erase destroys the device and `d` must
        // not be used after it.
        m_engine.removeSource(d.source);
        m_devices.erase(id);
        return std::uint32_t(Ok);
    });
}

std::uint32_t Sequencer::setTimeFormatMilliseconds(std::uint32_t id)
{
    // Nothing is stored: lengths and positions are in milliseconds anyway, so only the id is
    // checked.
    return device(id) ? Ok : InvalidDevice;
}

std::uint32_t Sequencer::length(std::uint32_t id, std::uint32_t& ms)
{
    return withDevice(id, [&](Device& d) {
        ms = static_cast<std::uint32_t>(std::lround(d.player->lengthMs()));
        return std::uint32_t(Ok);
    });
}

std::uint32_t Sequencer::position(std::uint32_t id, std::uint32_t& ms)
{
    return withDevice(id, [&](Device& d) {
        ms = static_cast<std::uint32_t>(std::lround(d.player->positionMs()));
        return std::uint32_t(Ok);
    });
}

std::uint32_t Sequencer::mode(std::uint32_t id, std::uint32_t& mode)
{
    return withDevice(id, [&](Device& d) {
        switch (d.player->state()) {
        case MidiPlayer::State::Playing:
            mode = Playing;
            break;
        case MidiPlayer::State::Paused:
            mode = Paused;
            break;
        case MidiPlayer::State::Stopped:
            mode = Stopped;
            break;
        }
        return std::uint32_t(Ok);
    });
}

std::uint32_t Sequencer::tempo(std::uint32_t id, std::uint32_t& bpm)
{
    return withDevice(id, [&](Device& d) {
        // A song of 120 BPM at speed 1.5 reports 180.
        bpm = static_cast<std::uint32_t>(std::lround(d.songBpm * d.player->speed()));
        return std::uint32_t(Ok);
    });
}

std::uint32_t Sequencer::setTempo(std::uint32_t id, std::uint32_t bpm)
{
    return withDevice(id, [&](Device& d) {
        // The second test also guards the division below.
        if (bpm == 0 || d.songBpm == 0)
            return std::uint32_t(InternalError);
        // Dividing by the rounded figure makes the round trip exact: for 171.43 BPM kept as 171,
        // setting 171 gives speed 1.0, and 342 gives 2.0.
        d.player->setSpeed(static_cast<double>(bpm) / d.songBpm);
        return std::uint32_t(Ok);
    });
}

std::uint32_t Sequencer::play(std::uint32_t id, std::int64_t startFrame)
{
    return withDevice(id, [&](Device& d) {
        // The player comes back into the mix at the start frame with the play command waiting, so
        // the command takes effect in the very block its first frame is rendered in: that frame
        // is where the song's position sounded.
        m_engine.removeSource(d.source);
        d.player->play();
        AudioEngine::SourceOptions options;
        options.startFrame = startFrame;
        // Each play gets a new source id, which firstFrame() then asks about. If the engine
        // refuses, the id stays 0 and firstFrame() answers -1, while the device remains open.
        d.source = m_engine.addSource(d.player, options);
        return std::uint32_t(d.source != 0 ? Ok : InternalError);
    });
}

std::int64_t Sequencer::firstFrame(std::uint32_t id) const
{
    const auto found = m_devices.find(id);
    if (found == m_devices.end() || found->second.source == 0)
        return -1;
    return found->second.player->soundedAt(m_engine.firstFrameRendered(found->second.source));
}

std::uint32_t Sequencer::playFrom(std::uint32_t id, std::uint32_t ms)
{
    // Unlike play(), this keeps the source already in the mix and takes no start frame.
    return withDevice(id, [&](Device& d) {
        d.player->seek(ms);
        d.player->play();
        return std::uint32_t(Ok);
    });
}

std::uint32_t Sequencer::pause(std::uint32_t id)
{
    return withDevice(id, [&](Device& d) {
        d.player->pause();
        return std::uint32_t(Ok);
    });
}

std::uint32_t Sequencer::stop(std::uint32_t id)
{
    return withDevice(id, [&](Device& d) {
        d.player->stop();
        return std::uint32_t(Ok);
    });
}

std::uint32_t Sequencer::seekToStart(std::uint32_t id)
{
    return withDevice(id, [&](Device& d) {
        d.player->stop();
        d.player->seek(0.0);
        return std::uint32_t(Ok);
    });
}

std::uint32_t Sequencer::seekToEnd(std::uint32_t id)
{
    return withDevice(id, [&](Device& d) {
        d.player->stop();
        d.player->seek(d.player->lengthMs());
        return std::uint32_t(Ok);
    });
}

void Sequencer::setMidiOutVolume(std::uint32_t volume)
{
    m_volume = volume;
    for (auto& [id, d] : m_devices)
        applyVolume(*d.player);
}

void Sequencer::setTranspose(int semitones)
{
    m_transpose = semitones;
    for (auto& [id, d] : m_devices)
        d.player->setTranspose(semitones);
}

void Sequencer::applyVolume(MidiPlayer& player) const
{
    // The volume is unsigned, so the shift brings in no sign bits. 0x8000FFFF gives left 65535 /
    // 65535 = 1.0 and right 32768 / 65535, about 0.5; the initial 0xFFFFFFFF is full level on both
    // sides.
    player.setOutputGain((m_volume & 0xFFFF) / 65535.0f, (m_volume >> 16) / 65535.0f);
}

}  // namespace tunelarke
