// The MP3 player: one song file streamed through the engine, with its rate, volume and balance.
#include "modDirectShow.h"

#include "engine/SoundStream.h"

#include <QDir>

#include <cmath>

namespace tunelarke
{

namespace
{

// The program's volume unit is 40 hundredths of a decibel; it goes down to -250 (-100 dB).
constexpr int kVolumeStep = 40;
constexpr int kLowestLevel = -250;

}  // namespace

modDirectShow::modDirectShow(AudioEngine& engine)
    : m_engine(engine), m_client(engine, "modDirectShow")
{
    // A song that has faded out leaves the mix as soon as the engine says it is silent.
    m_finished = m_engine.createEvent([this] { dropFaded(false); });
}

modDirectShow::~modDirectShow()
{
    TerminateEngine();
    dropFaded(true);
    if (m_finished)
        m_engine.destroyEvent(m_finished);
}

float modDirectShow::volumeGain(int hundredthsDb)
{
    return float(std::pow(10.0, hundredthsDb / 2000.0));
}

float modDirectShow::engineBalance(int hundredthsDb)
{
    // The engine's balance lowers one side linearly: -b keeps (1 - b) of the right.
    const float quieter = 1.0f - volumeGain(-std::abs(hundredthsDb));
    return hundredthsDb < 0 ? -quieter : quieter;
}

bool modDirectShow::TerminateEngine()
{
    fadeOutSource();
    dropFaded(false);
    if (m_offlineFeed) {
        m_engine.removeOfflineFeed(m_offlineFeed);
        m_offlineFeed = 0;
    }
    m_stream.reset();  // stops and joins its reader
    return true;
}

bool modDirectShow::LoadMP3(const QString& path)
{
    if (!TerminateEngine())
        return false;
    m_rate = 1.0;
    m_key = 0;
    m_volume = 0;
    m_balance = 0;
    SoundError why;
    std::shared_ptr<SoundStream> stream = SoundStream::open(path, &why, {.stretch = true});
    if (!stream) {
        m_loadError = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why.text);
        return false;
    }
    m_loadError.clear();
    stream->start();
    m_stream = stream;
    std::weak_ptr<SoundStream> feed = stream;
    m_offlineFeed = m_engine.addOfflineFeed([this, feed](std::size_t frames) {
        if (auto s = feed.lock(); s && m_sourceId)
            s->waitFor(frames);
    });
    return true;
}

bool modDirectShow::PlayMP3(std::int64_t startFrame)
{
    startFrame = startFrameFor(startFrame);
    dropFaded(false);
    if (!m_stream)
        return false;
    if (m_sourceId)
        return true;  // it runs already
    AudioEngine::SourceOptions options;
    options.gain = volumeGain(m_volume);
    options.balance = engineBalance(m_balance);
    options.startFrame = startFrame;
    options.finishedEvent = m_finished;
    m_voice = m_stream->voice();
    m_sourceId = m_engine.addSource(m_voice, options);
    if (!m_sourceId)
        m_voice.reset();
    return m_sourceId != 0;
}

bool modDirectShow::StopMP3()
{
    dropFaded(false);
    if (!m_stream)
        return false;
    fadeOutSource();
    return m_stream->rewind(nullptr);
}

bool modDirectShow::SetPlayBackSpeed(float rate)
{
    if (!std::isfinite(rate) || rate < float(SoundStream::kMinRate)
        || rate > float(SoundStream::kMaxRate))
        return false;
    if (!m_stream || rate == m_rate)
        return true;
    m_rate = rate;
    m_stream->setRate(rate);
    return startsAsSet();
}

bool modDirectShow::SetKey(int semitones)
{
    if (!SoundStream::takesKey(semitones))
        return false;
    if (!m_stream || semitones == m_key)
        return true;
    m_key = semitones;
    m_stream->setKey(semitones);
    return startsAsSet();
}

bool modDirectShow::startsAsSet()
{
    // A song that stands at its start is read again, so that it starts at its rate and in its key.
    return m_sourceId || m_stream->rewind(nullptr);
}

bool modDirectShow::SetPlayBackVolume(std::int32_t level)
{
    if (level < kLowestLevel || level > 0)
        return false;
    if (!m_stream)
        return true;
    m_volume = level * kVolumeStep;
    if (m_sourceId)
        m_engine.setGain(m_sourceId, volumeGain(m_volume));
    return true;
}

double modDirectShow::position() const
{
    if (!m_stream || !m_sourceId)
        return 0.0;
    return m_stream->filePosition(m_engine.heardPosition(m_sourceId));
}

std::uint64_t modDirectShow::underruns() const
{
    return m_stream ? m_stream->underruns() : 0;
}

std::int64_t modDirectShow::firstFrame() const
{
    return m_sourceId ? m_engine.firstFrameRendered(m_sourceId) : -1;
}

void modDirectShow::fadeOutSource()
{
    if (!m_sourceId)
        return;
    // The voice fades itself out and ends; the engine then counts it finished.
    m_voice->fadeOut();
    m_voice.reset();
    m_fading.push_back(m_sourceId);
    m_sourceId = 0;
}

void modDirectShow::dropFaded(bool all)
{
    std::erase_if(m_fading, [this, all](AudioEngine::SourceId id) {
        if (!all && !m_engine.isFinished(id) && m_fading.size() <= 4)
            return false;
        m_engine.removeSource(id);
        return true;
    });
}

}  // namespace tunelarke
