// Where the program's files go: the user's data folder and the installed data.
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tunelarke
{

QString AppPaths::programFolder()
{
    // GenericDataLocation follows XDG_DATA_HOME and falls back to ~/.local/share.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("Tunelarke"));
}

bool AppPaths::ensureProgramFolder(bool* created)
{
    const QString folder = programFolder();
    if (created)
        *created = !QFileInfo(folder).isDir();
    return QDir().mkpath(folder);
}

int AppPaths::copyDemoSongs()
{
    const QDir songs(QDir(sharedDataFolder()).filePath(QStringLiteral("songs")));
    const QDir target(programFolder());
    int copied = 0;
    for (const QFileInfo& song : songs.entryInfoList(QDir::Files | QDir::Readable)) {
        const QString to = target.filePath(song.fileName());
        // QFile::copy never replaces a file that exists: a song of the singer's own stays.
        if (!QFileInfo::exists(to) && QFile::copy(song.filePath(), to))
            ++copied;
    }
    return copied;
}

QString AppPaths::takeFile()
{
    return QDir(programFolder()).filePath(QStringLiteral("1.wav"));
}

QString AppPaths::settingsFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Tunelarke/tunelarke.conf"));
}

QString AppPaths::sharedDataFolder()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // Installed: <prefix>/bin/tunelarke and <prefix>/share/tunelarke, wherever the prefix is.
    const QString installed = QDir(appDir).filePath(QStringLiteral(TUNELARKE_DATA_FROM_BIN));
    if (QFileInfo(installed).isDir())
        return QDir::cleanPath(installed);
#ifdef TUNELARKE_SOURCE_DATA_DIR
    // Run from the build folder.
    if (QFileInfo(QStringLiteral(TUNELARKE_SOURCE_DATA_DIR)).isDir())
        return QStringLiteral(TUNELARKE_SOURCE_DATA_DIR);
#endif
    return QDir::cleanPath(installed);
}

}  // namespace tunelarke
