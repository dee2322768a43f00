#pragma once

#include "app/Program.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Shell.h"
#include "support/SharedSoundFont.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tunelarke::test
{

// The program as a test starts it: scripted boxes, a recording shell, a folder of its own for the
// running-copy check (with a key no other test process uses), the shared SoundFont and the engine
// `makeEngine` makes, counted. start() is left to the test.
struct ProgramRig {
    using EngineMaker = std::function<std::unique_ptr<AudioEngine>(StartError*)>;

    ScriptedDialogs dialogs;
    RecordingShell shell;
    QTemporaryDir dir;
    int enginesMade = 0;
    std::unique_ptr<Program> program;

    explicit ProgramRig(EngineMaker makeEngine, InitFailure failure = {}, bool splash = true)
    {
        program =
            std::make_unique<Program>(options(std::move(makeEngine), std::move(failure), splash));
    }

    StartOptions options(EngineMaker makeEngine, InitFailure failure = {}, bool splash = true)
    {
        StartOptions o;
        o.dialogs = &dialogs;
        o.shell = &shell;
        o.instanceFolder = dir.path();
        o.instanceKey =
            QStringLiteral("tunelarke-test-") + QString::number(QCoreApplication::applicationPid());
        o.makeEngine = [this, make = std::move(makeEngine)](StartError* error) {
            ++enginesMade;
            return make(error);
        };
        o.initFailure = std::move(failure);
        o.soundFont = &sharedSoundFont();
        o.showSplash = splash;
        return o;
    }

    frmsing& window() { return *program->window(); }
    template <typename T> T* control(const char* name)
    {
        return program->window()->findChild<T*>(QString::fromLatin1(name));
    }
};

}  // namespace tunelarke::test
