// Sound buffers: samples the engine plays, with their position, volume and effect chain.
#pragma once

#include "AudioEngine.h"
#include "WaveFormat.h"
#include "engine/fx/SoundResult.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace tunelarke
{

class SampleBlock;
class SoundEffect;

// What an effect of a buffer's chain is: flags (none are used) and the effect class text.
struct EffectDescription {
    std::uint32_t flags = 0;
    QString classText;
};

// A sound held in memory and played through the engine, with its own volume and an optional
// chain of effects: the take the singer hears back. Positions are in bytes of the buffer's
// format (16-bit PCM at 44100 Hz, the channels of its source), and the sound is kept so. Every call
// returns one of the SoundResult codes. UI thread only; the sound itself is rendered on the audio
// thread.
class SoundBuffer
{
  public:
    // Creation flags.
    static constexpr std::uint32_t kCtrlVolume = 128;
    static constexpr std::uint32_t kCtrlFx = 512;
    // Play flags.
    static constexpr std::uint32_t kPlayLooping = 1;
    // Status bits.
    static constexpr std::uint32_t kStatusPlaying = 1;
    static constexpr std::uint32_t kStatusLooping = 4;
    // A buffer that carries effects holds at least this much sound.
    static constexpr int kMinFxMs = 150;
    // Per-effect results of SetFX.
    enum FxResult : std::int32_t {
        FxPresent = 0,
        FxHardware = 1,
        FxSoftware = 2,
        FxUnallocated = 3,
        FxFailed = 4,
        FxUnknown = 5
    };

    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // A silent buffer of `bytes` bytes in `format` (PCM, 1 or 2 channels, 44100 Hz, 8 or 16 bits).
    static std::unique_ptr<SoundBuffer> CreateSoundBuffer(AudioEngine& engine, std::uint32_t flags,
                                                          std::int64_t bytes,
                                                          const WaveFormat& format,
                                                          std::int32_t* result);
    // A buffer holding a sound file (any PCM or float WAV, or another format the sound library
    // reads), converted to 16-bit PCM at 44100 Hz with the file's channels (1 or 2).
    static std::unique_ptr<SoundBuffer> CreateSoundBufferFromFile(AudioEngine& engine,
                                                                  const QString& path,
                                                                  std::uint32_t flags,
                                                                  std::int32_t* result);

    WaveFormat format() const { return m_format; }
    std::int64_t sizeBytes() const;

    // Plays from the current position; kPlayLooping plays it round and round. Playing starts
    // now, or at an engine frame with playAt (the same clock as the music and the recorder).
    std::int32_t Play(std::uint32_t flags);
    std::int32_t playAt(std::uint32_t flags, std::int64_t engineFrame);
    // Stops; the position stays where the sound had got to.
    std::int32_t Stop();
    std::int32_t SetCurrentPosition(std::int64_t bytes);
    // The byte the listener hears now.
    std::int32_t GetCurrentPosition(std::int64_t* playBytes) const;
    // Hundredths of a decibel: 0 full level, -10000 silence.
    std::int32_t SetVolume(std::int32_t hundredthsDb);
    std::int32_t GetVolume(std::int32_t* hundredthsDb) const;
    // kStatusPlaying while it plays (its effects' tail included), kStatusLooping as well when
    // looping.
    std::int32_t GetStatus(std::uint32_t* status);
    // True while it plays but the listener has heard the last of its own samples: only its
    // effects' tail still sounds. Never for a looping play.
    bool onlyTailSounds();

    // Replaces the chain of effects: one effect per description, in order, each reported in
    // results (FxSoftware: our effects run in software). A count of 0 removes every effect.
    // Refused while playing, and for a buffer made without kCtrlFx.
    std::int32_t SetFX(const std::vector<EffectDescription>& effects,
                       std::vector<std::int32_t>* results);
    // The effect of a class, by its rank among the chain's effects of that class, reached
    // through its interface text.
    std::int32_t GetObjectInPath(const QString& classText, int index, const QString& interfaceText,
                                 std::shared_ptr<SoundEffect>* effect) const;

    // Frames by which the chain holds the sound back (its look-aheads); playAt callers start that
    // much earlier to keep the sound where they place it. UI thread.
    std::int64_t signalDelayFrames() const;

    // Renders the whole buffer through its chain as it would play once, tail included, for
    // tools and tests (not while playing). Interleaved float frames at 44100 Hz.
    std::vector<float> renderOffline(std::size_t maxTailFrames);

  private:
    class Player;
    SoundBuffer(AudioEngine& engine, std::uint32_t flags, const WaveFormat& format,
                std::shared_ptr<SampleBlock> samples);
    void settle();  // takes note of a play that has ended

    AudioEngine& m_engine;
    EngineClient m_client;
    const std::uint32_t m_flags;
    const WaveFormat m_format;
    std::shared_ptr<Player> m_player;
    AudioEngine::SourceId m_source = 0;
    std::int64_t m_positionFrames = 0;  // while stopped
    std::int64_t m_startFrame = 0;      // where the running play started
    bool m_looping = false;
    std::int32_t m_volume = 0;
};

}  // namespace tunelarke
