// Sound buffers: the samples, their player in the engine, their effect chain.
#include "SoundBuffer.h"

#include "SoundFile.h"
#include "fx/EffectChain.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace tunelarke
{

// Plays a block of 16-bit samples through an effect chain as a source of the engine, and keeps the
// position, volume and loop state that outlive a single play. The UI side owns the source id:
// non-zero means the player is in the engine, zero means its state and its chain may be changed.
// The audio thread pulls blocks from the player, which publishes its read position and end through
// atomics. A play that runs out is noticed only when a later call asks the engine, so most calls
// begin by settling that. The player hands the chain whole engine blocks, hence the two block
// limits must be equal.
static_assert(EffectChain::kMaxBlock == AudioEngine::kMaxBlock);

namespace
{

// Amplitude is 10^(dB/20), and the input is in hundredths of a decibel, so the divisor is 2000:
// -2000 gives 0.1 and 0 gives 1. The bottom of the range is cut to a true zero, where the formula
// would leave 0.00001.
float volumeToGain(std::int32_t hundredthsDb)
{
    return hundredthsDb <= -10000 ? 0.0f
                                  : static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

}  // namespace

// The buffer's sound as the engine plays it: the samples from the current position, through the
// chain, then, once they end, the chain's tail. Audio thread while it is in the engine; the UI
// touches it only while it is not.
class SoundBuffer::Player final : public AudioSource
{
  public:
    Player(std::shared_ptr<SampleBlock> samples, int channels)
        : m_samples(std::move(samples)), m_channels(channels),
          m_frames(static_cast<std::int64_t>(m_samples->size()) / channels),
          m_scratch(AudioEngine::kMaxBlock * std::size_t(channels))
    {
    }

    std::int64_t frames() const { return m_frames; }
    // Frames of the buffer read so far (the next one to play).
    std::int64_t position() const { return m_position.load(std::memory_order_acquire); }
    // True from the moment a block needs a frame past the last sample. A block that ends exactly
    // on the last sample leaves it false until the next one.
    bool inTail() const { return m_inTail.load(std::memory_order_acquire); }

    // UI thread, while not in the engine.
    void start(std::int64_t position, bool looping)
    {
        // A position equal to the length is allowed: a play without looping then goes straight to
        // the tail, and a looping one wraps to the top.
        m_position.store(std::clamp<std::int64_t>(position, 0, m_frames),
                         std::memory_order_release);
        m_looping = looping;
        m_inTail.store(false, std::memory_order_release);
        // Clears what the previous play left in the effects, so that its tail does not sound into
        // this one.
        m_chain.reset();
    }
    EffectChain& chain() { return m_chain; }

    // Fills `out` with stereo frames and returns how many of them carry sound. `frames` must not
    // exceed kMaxBlock, the size of the scratch block. A return below `frames` means the sound and
    // its tail are over, which renderOffline() also relies on.
    std::size_t render(float* out, std::size_t frames) override  // real-time
    {
        const std::size_t channels = std::size_t(m_channels);
        const std::int16_t* data = m_samples->data();
        std::int64_t pos = m_position.load(std::memory_order_relaxed);
        // The buffer's own sound, round and round when looping.
        std::size_t n = 0;
        // Each turn copies one unbroken run of samples. With 100 frames looping, the position at
        // 90 and 30 frames wanted, the first turn takes 10, the second wraps to 0 and takes 20,
        // and the position ends at 20.
        while (n < frames && !m_inTail.load(std::memory_order_relaxed)) {
            if (pos >= m_frames) {
                // Without the length check an empty looping buffer would wrap for ever on the
                // audio thread.
                if (m_looping && m_frames > 0) {
                    pos = 0;
                    continue;
                }
                m_inTail.store(true, std::memory_order_release);
                break;
            }
            const std::size_t take = std::min<std::size_t>(frames - n, std::size_t(m_frames - pos));
            // Dividing by 32768 maps the 16-bit range onto -1 up to just below 1: -32768 becomes
            // exactly -1.
            std::transform(data + std::size_t(pos) * channels,
                           data + (std::size_t(pos) + take) * channels,
                           m_scratch.data() + n * channels,
                           [](std::int16_t v) { return float(v) * (1.0f / 32768.0f); });
            n += take;
            pos += std::int64_t(take);
        }
        m_position.store(pos, std::memory_order_release);
        // After the end: silence into the chain, for as long as its tail sounds.
        const std::size_t produced = m_chain.render(m_scratch.data(), n, frames, m_channels);
        // The output is stereo whatever the buffer holds: a mono sample goes to both sides, and
        // frames past `produced` are zeroed, so no stale scratch data is heard.
        for (std::size_t i = 0; i < frames; ++i) {
            const float left = m_scratch[i * channels];
            out[2 * i] = i < produced ? left : 0.0f;
            out[2 * i + 1] =
                i < produced ? (channels == 2 ? m_scratch[i * channels + 1] : left) : 0.0f;
        }
        return produced;
    }

  private:
    // Declared before m_frames, whose initialiser reads the size of this block; members are
    // initialised in declaration order.
    std::shared_ptr<SampleBlock> m_samples;
    const int m_channels;
    const std::int64_t m_frames;
    std::vector<float> m_scratch;
    EffectChain m_chain;
    std::atomic<std::int64_t> m_position{0};
    std::atomic<bool> m_inTail{false};
    // Not atomic: it is written only by start(), while the player is out of the engine.
    bool m_looping = false;
};

SoundBuffer::SoundBuffer(AudioEngine& engine, std::uint32_t flags, const WaveFormat& format,
                         std::shared_ptr<SampleBlock> samples)
    : m_engine(engine), m_client(engine, "SoundBuffer"), m_flags(flags), m_format(format),
      m_player(std::make_shared<Player>(std::move(samples), format.channels))
{
}

SoundBuffer::~SoundBuffer()
{
    if (m_source)
        m_engine.removeSource(m_source);
}

std::unique_ptr<SoundBuffer> SoundBuffer::CreateSoundBuffer(AudioEngine& engine,
                                                            std::uint32_t flags, std::int64_t bytes,
                                                            const WaveFormat& format,
                                                            std::int32_t* result)
{
    const auto fail = [result](std::int32_t code) {
        if (result)
            *result = code;
        return nullptr;
    };
    // Channels and bits are checked before the alignment, so the alignment is at least 1 by the
    // time it divides below. 16-bit stereo must say 4.
    if (format.formatTag != 1 || format.channels < 1 || format.channels > 2
        || format.samplesPerSec != std::uint32_t(AudioEngine::kSampleRate)
        || (format.bitsPerSample != 8 && format.bitsPerSample != 16)
        || format.blockAlign != format.channels * format.bitsPerSample / 8 || bytes <= 0)
        return fail(kSoundInvalidParam);
    const std::int64_t frames = bytes / format.blockAlign;
    // Compared in frames times 1000 to avoid rounding: 150 ms is 6615 frames, so 26460 bytes of
    // 16-bit stereo pass and 26456 do not.
    if ((flags & kCtrlFx) && frames * 1000 < std::int64_t(kMinFxMs) * AudioEngine::kSampleRate)
        return fail(kSoundBufferTooSmall);
    try {
        auto samples = std::make_shared<SampleBlock>(std::size_t(frames) * format.channels);
        // Set before the last allocation; if that one throws, the handler overwrites it with the
        // failure code.
        if (result)
            *result = kSoundOk;
        return std::unique_ptr<SoundBuffer>(
            new SoundBuffer(engine, flags, format, std::move(samples)));
    } catch (const std::bad_alloc&) {
        return fail(kSoundOutOfMemory);
    }
}

std::unique_ptr<SoundBuffer> SoundBuffer::CreateSoundBufferFromFile(AudioEngine& engine,
                                                                    const QString& path,
                                                                    std::uint32_t flags,
                                                                    std::int32_t* result)
{
    const auto fail = [result](std::int32_t code) {
        if (result)
            *result = code;
        return nullptr;
    };
    try {
        SoundData16 sound;
        if (!readSoundFile16(path, &sound, nullptr) || sound.channels < 1 || sound.channels > 2
            || sound.frames() == 0)
            return fail(kSoundFail);
        if ((flags & kCtrlFx)
            && sound.frames() * 1000 < std::size_t(kMinFxMs) * AudioEngine::kSampleRate)
            return fail(kSoundBufferTooSmall);
        const WaveFormat format =
            WaveFormat::pcm(std::uint16_t(sound.channels), AudioEngine::kSampleRate, 16);
        auto samples = std::make_shared<SampleBlock>(std::move(sound.samples));
        if (result)
            *result = kSoundOk;
        return std::unique_ptr<SoundBuffer>(
            new SoundBuffer(engine, flags, format, std::move(samples)));
    } catch (const std::bad_alloc&) {
        return fail(kSoundFail);  // a sound too large for memory cannot be loaded
    }
}

std::int64_t SoundBuffer::sizeBytes() const
{
    return m_player->frames() * m_format.blockAlign;
}

std::int32_t SoundBuffer::Play(std::uint32_t flags)
{
    return playAt(flags, 0);
}

// While a play is running the call changes nothing: new flags and a new start frame are ignored,
// and it still returns kSoundOk.
std::int32_t SoundBuffer::playAt(std::uint32_t flags, std::int64_t engineFrame)
{
    settle();
    if (m_source)
        return kSoundOk;  // already playing
    m_looping = (flags & kPlayLooping) != 0;
    // Kept for the length of the play, because the engine's heard position counts from the start
    // of the source and not from the top of the buffer.
    m_startFrame = m_positionFrames;
    m_player->start(m_positionFrames, m_looping);
    AudioEngine::SourceOptions options;
    options.gain = volumeToGain(m_volume);
    options.startFrame = engineFrame;
    m_source = m_engine.addSource(m_player, options);
    return m_source ? kSoundOk : kSoundOutOfMemory;
}

std::int32_t SoundBuffer::Stop()
{
    settle();
    if (!m_source)
        return kSoundOk;
    m_engine.removeSource(m_source);
    m_source = 0;
    // In the tail no samples are left to resume from, so the next play starts from the top.
    m_positionFrames = m_player->inTail() ? 0 : m_player->position();
    return kSoundOk;
}

// Without this a finished play would keep its source id, and the next Play() would take it for one
// still running.
void SoundBuffer::settle()
{
    if (m_source && m_engine.isFinished(m_source)) {
        m_engine.removeSource(m_source);
        m_source = 0;
        m_positionFrames = 0;  // a play that ran to its end starts again from the top
    }
}

std::int32_t SoundBuffer::SetCurrentPosition(std::int64_t bytes)
{
    if (bytes < 0 || bytes > sizeBytes())
        return kSoundInvalidParam;
    const std::int64_t frame = bytes / m_format.blockAlign;
    if (m_source) {
        // Moving while playing: the play goes on from there.
        const bool looping = m_looping;
        Stop();
        m_positionFrames = frame;
        return Play(looping ? kPlayLooping : 0);
    }
    m_positionFrames = frame;
    return kSoundOk;
}

std::int32_t SoundBuffer::GetCurrentPosition(std::int64_t* playBytes) const
{
    if (!playBytes)
        return kSoundInvalidParam;
    std::int64_t frame = m_positionFrames;
    if (m_source) {
        if (m_engine.isFinished(m_source)) {
            frame = 0;
        } else {
            frame = m_startFrame + std::max<std::int64_t>(0, m_engine.heardPosition(m_source));
            const std::int64_t size = m_player->frames();
            // Started at 900 of 1000 frames with 250 heard, the sum is 1150: a looping play
            // reports 150, any other stops at 1000 while its tail sounds.
            frame = m_looping && size > 0 ? frame % size : std::min(frame, size);
        }
    }
    *playBytes = frame * m_format.blockAlign;
    return kSoundOk;
}

std::int32_t SoundBuffer::SetVolume(std::int32_t hundredthsDb)
{
    if (!(m_flags & kCtrlVolume))
        return kSoundControlUnavailable;
    if (hundredthsDb > 0 || hundredthsDb < -10000)
        return kSoundInvalidParam;
    m_volume = hundredthsDb;
    if (m_source)
        m_engine.setGain(m_source, volumeToGain(hundredthsDb));
    return kSoundOk;
}

std::int32_t SoundBuffer::GetVolume(std::int32_t* hundredthsDb) const
{
    if (!(m_flags & kCtrlVolume))
        return kSoundControlUnavailable;
    if (!hundredthsDb)
        return kSoundInvalidParam;
    *hundredthsDb = m_volume;
    return kSoundOk;
}

bool SoundBuffer::onlyTailSounds()
{
    settle();
    if (!m_source || m_looping)
        return false;
    // Compares what has been heard, not what the player has read, since rendering runs ahead of
    // the listener.
    return m_startFrame + m_engine.heardPosition(m_source) >= m_player->frames();
}

std::int32_t SoundBuffer::GetStatus(std::uint32_t* status)
{
    if (!status)
        return kSoundInvalidParam;
    settle();
    *status = m_source ? (kStatusPlaying | (m_looping ? kStatusLooping : 0u)) : 0u;
    return kSoundOk;
}

// The new chain is built aside and handed over only when every class is known, so a refusal leaves
// the old effects in place. With known, unknown, known the results are FxUnallocated, FxUnknown,
// FxUnallocated.
std::int32_t SoundBuffer::SetFX(const std::vector<EffectDescription>& effects,
                                std::vector<std::int32_t>* results)
{
    if (!(m_flags & kCtrlFx))
        return kSoundControlUnavailable;
    settle();
    if (m_source)
        return kSoundInvalidCall;  // effects change only while the buffer is silent
    std::vector<std::shared_ptr<SoundEffect>> chain;
    std::vector<std::int32_t> codes;
    bool unknown = false;
    for (const EffectDescription& d : effects) {
        std::shared_ptr<SoundEffect> effect = createSoundEffect(d.classText);
        if (!effect) {
            unknown = true;
            codes.push_back(FxUnknown);
            continue;
        }
        effect->prepare(AudioEngine::kSampleRate, m_format.channels, AudioEngine::kMaxBlock);
        codes.push_back(FxSoftware);
        chain.push_back(std::move(effect));
    }
    if (unknown) {
        // Nothing changes: the effects that were fine are not allocated either.
        for (std::int32_t& c : codes)
            if (c == FxSoftware)
                c = FxUnallocated;
    }
    if (results)
        *results = codes;
    if (unknown)
        return kSoundClassNotRegistered;
    m_player->chain().setEffects(std::move(chain));
    return kSoundOk;
}

std::int64_t SoundBuffer::signalDelayFrames() const
{
    std::int64_t frames = 0;
    // The effects run one after another, so their delays add up.
    for (const auto& e : m_player->chain().effects())
        frames += e->signalDelayFrames();
    return frames;
}

std::int32_t SoundBuffer::GetObjectInPath(const QString& classText, int index,
                                          const QString& interfaceText,
                                          std::shared_ptr<SoundEffect>* effect) const
{
    if (!effect || index < 0)
        return kSoundInvalidParam;
    int rank = 0;
    for (const auto& e : m_player->chain().effects()) {
        if (e->classText() != classText)
            continue;
        // Counts only effects of the wanted class: in a chain A, B, A, index 1 of A is the third
        // effect.
        if (rank++ != index)
            continue;
        if (e->interfaceText() != interfaceText)
            return kSoundNoInterface;
        *effect = e;
        return kSoundOk;
    }
    return kSoundObjectNotFound;
}

// Borrows the same player the engine uses, so it returns nothing while a play is running. It
// starts at the current position, which it leaves unchanged, and never loops.
std::vector<float> SoundBuffer::renderOffline(std::size_t maxTailFrames)
{
    settle();
    std::vector<float> out;
    if (m_source)
        return out;
    m_player->start(m_positionFrames, false);
    const auto channels = std::size_t(m_format.channels);
    // Bounds the output for a chain whose tail goes on: 1000 frames with 500 of tail give at most
    // 1500. The vector is cut to what was really rendered at the end.
    const std::size_t limit = std::size_t(m_player->frames()) + maxTailFrames;
    std::vector<float> block(AudioEngine::kMaxBlock * 2);
    out.resize(limit * channels);
    std::size_t frames = 0;
    while (frames < limit) {
        const std::size_t want = std::min<std::size_t>(AudioEngine::kMaxBlock, limit - frames);
        const std::size_t got = m_player->render(block.data(), want);
        float* dst = out.data() + frames * channels;
        if (channels == 2)
            std::copy_n(block.data(), got * 2, dst);
        else
            for (std::size_t i = 0; i < got; ++i)
                dst[i] = block[2 * i];
        frames += got;
        if (got < want)
            break;
    }
    out.resize(frames * channels);
    return out;
}

}  // namespace tunelarke
