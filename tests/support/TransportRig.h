#pragma once

#include "app/TakeTransport.h"
#include "app/frmsing.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "platform/AppPaths.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SongKind.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/TestPulse.h"
#include "support/TestSources.h"
#include "voice/VoiceRecorder.h"
#include "widgets/Lamp.h"
#include "widgets/ShapedButton.h"
#include "widgets/StatusLine.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tunelarke::test
{

// A song of each kind, written by the test: `seconds` long, with one sharp marker `markerMs` into
// it (a 1046.5 Hz tone burst in the sound files, a short high piano C6 in the MIDI songs) and
// nothing else. The karaoke song carries a word a quarter second so that its play wait follows it.
inline constexpr double kMarkerHz = 1046.5;

inline std::vector<float> markerSong(double seconds, int markerMs)
{
    std::vector<float> samples(static_cast<std::size_t>(seconds * 44100), 0.0f);
    const std::vector<float> burst = sine(kMarkerHz, 0.5, 0.06);
    const std::size_t at = static_cast<std::size_t>(markerMs) * 441 / 10;
    for (std::size_t i = 0; i < burst.size() && at + i < samples.size(); ++i)
        samples[at + i] = burst[i];
    return samples;
}

inline std::vector<std::uint8_t> markerMidi(std::uint32_t lengthMs, std::uint32_t markerMs,
                                            bool lyrics)
{
    TrackBuilder conductor;
    conductor.meta(0, 0x58, {4, 2, 24, 8}).tempo(0, 500000).endOfTrack(lengthMs);
    TrackBuilder notes;
    notes.event(0, {0xC0, 0})
        .event(0, {0xB0, 91, 0})
        .event(0, {0xB0, 93, 0})
        .event(markerMs, {0x90, 84, 120})
        .event(120, {0x80, 84, 0})
        .endOfTrack(lengthMs - markerMs - 120);
    if (!lyrics)
        return smf(1, kDivision, {conductor, notes});
    TrackBuilder words;
    words.text(0, 0x03, "Words");
    std::uint32_t now = 0;
    for (int w = 0; now + 250 < lengthMs; ++w) {
        words.text(w == 0 ? 0 : 250, 0x01, w % 4 == 0 ? "/la " : "la ");
        now += w == 0 ? 0 : 250;
    }
    words.endOfTrack(lengthMs - now);
    return smf(1, kDivision, {conductor, words, notes});
}

// Writes the marker song of `kind` into `dir`; for None, a file of no kind. Returns its path.
inline QString writeMarkerSong(const QDir& dir, SongKind kind, double seconds = 4.0,
                               int markerMs = 1000)
{
    const auto lengthMs = static_cast<std::uint32_t>(seconds * 1000);
    const auto markerAt = static_cast<std::uint32_t>(markerMs);
    switch (kind) {
    case SongKind::Kar: {
        const QString path = dir.filePath(QStringLiteral("marker.kar"));
        return writeBytes(path, markerMidi(lengthMs, markerAt, true)) ? path : QString();
    }
    case SongKind::Mid: {
        const QString path = dir.filePath(QStringLiteral("marker.mid"));
        return writeBytes(path, markerMidi(lengthMs, markerAt, false)) ? path : QString();
    }
    case SongKind::Rmi: {
        const QString path = dir.filePath(QStringLiteral("marker.rmi"));
        return writeBytes(path, rmid(markerMidi(lengthMs, markerAt, false))) ? path : QString();
    }
    case SongKind::Wav: {
        const QString path = dir.filePath(QStringLiteral("marker.wav"));
        return writeMono(path, markerSong(seconds, markerMs)) ? path : QString();
    }
    case SongKind::Mp3: {
        const QString path = dir.filePath(QStringLiteral("marker.mp3"));
        return writeMp3(path, markerSong(seconds, markerMs)) ? path : QString();
    }
    case SongKind::None: {
        const QString path = dir.filePath(QStringLiteral("marker.ogg"));
        return writeMono(path, markerSong(seconds, markerMs)) ? path : QString();
    }
    }
    return {};
}

inline const char* kindName(SongKind kind)
{
    switch (kind) {
    case SongKind::Kar:
        return "Kar";
    case SongKind::Mid:
        return "Mid";
    case SongKind::Rmi:
        return "Rmi";
    case SongKind::Wav:
        return "Wav";
    case SongKind::Mp3:
        return "Mp3";
    case SongKind::None:
        return "None";
    }
    return "?";
}

// A real-time null engine whose microphone hears a voice, over and over.
inline std::unique_ptr<AudioEngine> singingNullEngine()
{
    NullBackendOptions options;
    options.captureSignal = voiceNoise(0.3, 2.0, 3);
    options.loopCapture = true;
    return createNullEngine(options);
}

// The main window on a given engine with scripted boxes and the auto help off, driven through its
// transport; its controls by name, as the transport sees them.
struct TransportRig {
    std::unique_ptr<AudioEngine> engine;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    std::unique_ptr<frmsing> window;

    // The window asks `shell` for the desktop's services (its own when none is given).
    explicit TransportRig(std::unique_ptr<AudioEngine> e, Shell* shell = nullptr)
        : engine(std::move(e))
    {
        AppPaths::ensureProgramFolder();
        WindowOptions options;
        options.shell = shell;
        window = std::make_unique<frmsing>(*engine, sharedSoundFont(), dialogs, options);
        control<QCheckBox>("Chk2")->setChecked(false);
    }
    ~TransportRig() { window.reset(); }

    TakeTransport& transport() { return window->takeTransport(); }
    // Waits until all that `feed` plays is in the take being recorded, however late a busy
    // machine fed it to the microphone: the feed has played out, and a fifth of a second more of
    // the take has been written since. False on a time-out.
    bool feedIsInTheTake(const MicFeed& feed)
    {
        if (!waitUntil([&] { return feed.finished(); }, 30000))
            return false;
        const std::int64_t fedAt = window->recorder().bytesWritten();
        return waitUntil(
            [&] { return window->recorder().bytesWritten() >= fedAt + 2 * 44100 / 5; });
    }
    template <typename T> T* control(const char* name)
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    // Whether a control answers: a shaped button by its ButtonEnabled, another by its enabled.
    bool on(const char* name)
    {
        if (auto* shaped = control<ShapedButton>(name))
            return shaped->ButtonEnabled();
        return control<QWidget>(name)->isEnabled();
    }
    // The lit lamp under the transport buttons ("Picture6" … "Picture9"), or "" for none; several
    // lit at once give them all, joined.
    std::string litLamp()
    {
        std::string lit;
        for (const char* lamp : {"Picture6", "Picture7", "Picture8", "Picture9"})
            if (control<Lamp>(lamp)->isLit())
                lit += (lit.empty() ? "" : "+") + std::string(lamp);
        return lit;
    }
    QString status() { return window->status().text(); }
    QString label5() { return control<QLabel>("Label5")->text(); }
    void load(const QString& path)
    {
        dialogs.answerFile(path);
        transport().LoadSong();
    }
};

// Runs steps one after another from the event loop, each `ms` after the one before began, so that
// a step may block in a play wait while the next ones run inside it. Returns when the last step
// has run and every step has returned.
inline void runSteps(const std::vector<std::pair<int, std::function<void()>>>& steps)
{
    QEventLoop loop;
    std::size_t next = 0;
    int running = 0;
    bool allStarted = false;
    std::function<void()> runNext = [&] {
        const std::size_t index = next++;
        if (index + 1 < steps.size())
            QTimer::singleShot(steps[index + 1].first, runNext);
        else
            allStarted = true;
        ++running;
        steps[index].second();
        --running;
        if (allStarted && running == 0)
            loop.quit();
    };
    if (steps.empty())
        return;
    QTimer::singleShot(steps.front().first, runNext);
    loop.exec();
}

// The demo karaoke song, put into the program's folder as a first start does; empty when it is
// not there.
inline QString demoKaraokeSong()
{
    if (!AppPaths::ensureProgramFolder())
        return {};
    AppPaths::copyDemoSongs();
    const QString demo =
        QDir(AppPaths::programFolder()).filePath(QStringLiteral("Twinkle_Twinkle_Little_Star.kar"));
    return QFileInfo::exists(demo) ? demo : QString();
}

// Lets events run for `ms` milliseconds.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace tunelarke::test
