// The SoundFont the synthesisers play, loaded once in the background.
#pragma once

#include "engine/Mutex.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_sfont_t fluid_sfont_t;

namespace tunelarke
{

// The General MIDI SoundFont, loaded once for the whole program on a thread of its own and shared
// by every synthesiser: each one gets a light stand-in that hands out the loaded instruments.
// The program creates one bank and keeps it for as long as any synthesiser lives.
class SoundFontBank
{
  public:
    // Starts loading `path` (defaultPath() when empty) in the background. UI thread.
    explicit SoundFontBank(const QString& path = QString());
    ~SoundFontBank();
    SoundFontBank(const SoundFontBank&) = delete;
    SoundFontBank& operator=(const SoundFontBank&) = delete;

    // /usr/share/sounds/sf2/default-GM.sf2 when it exists, otherwise TimGM6mb; empty when neither.
    // UI thread.
    static QString defaultPath();

    QString path() const { return m_path; }  // UI thread
    // Waits for the load to end; true when the SoundFont is there. Any thread.
    bool waitReady();
    bool isLoaded() const { return m_state.load() == State::Loaded; }  // UI thread
    // Why the load failed ("" while loading or after success). UI thread.
    QString error();

    // Makes a synthesiser with `settings`. Every synthesiser of the program is made here: the
    // library's one-time set-up is finished before any thread gets one. Any thread but the audio
    // thread.
    static fluid_synth_t* newSynth(fluid_settings_t* settings);

    // Gives `synth` the shared instruments. False when the SoundFont is not loaded. Not for the
    // audio thread; call before the synth plays.
    bool attachTo(fluid_synth_t* synth);

  private:
    enum class State { Loading, Loaded, Failed };
    void load();

    QString m_path;
    std::thread m_loader;
    Mutex m_lock;  // guards m_error and the wait; never taken by the audio thread
    std::condition_variable_any m_done;
    std::atomic<State> m_state{State::Loading};
    QString m_error;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_owner = nullptr;  // the silent synth that owns the loaded SoundFont
    fluid_sfont_t* m_sfont = nullptr;
};

}  // namespace tunelarke
