#pragma once

#include "app/frmsing.h"
#include "platform/ScriptedDialogs.h"
#include "support/OfflineEngine.h"
#include "support/SharedSoundFont.h"

#include <QTemporaryDir>

namespace tunelarke::test
{

// The main window on an offline engine with scripted dialogs and a folder for the files a test
// makes, with its controls found by name.
struct WindowRig {
    OfflineEngine offline;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    frmsing window{*offline.engine, sharedSoundFont(), dialogs};

    template <typename T> T& control(const char* name)
    {
        return *window.findChild<T*>(QString::fromLatin1(name));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

}  // namespace tunelarke::test
