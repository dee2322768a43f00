/*
 * Checks where the program's data folder lies, that it can be created, and that demo songs are
 * copied into it. Each test points XDG_DATA_HOME at a temporary place before asking for a path and
 * sets the saved value again at its end, since the environment is shared by the whole process.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tunelarke;

TEST(AppPaths, ProgramFolderFollowsXdgDataHomeAndIsCreated)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());

    const QString folder = AppPaths::programFolder();
    EXPECT_EQ(folder, QDir(home.path()).filePath(QStringLiteral("Tunelarke")));
    // Asking for the path creates nothing; only ensureProgramFolder does.
    EXPECT_FALSE(QFileInfo(folder).exists());
    EXPECT_TRUE(AppPaths::ensureProgramFolder());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(AppPaths::ensureProgramFolder());  // already there: still fine
    EXPECT_EQ(AppPaths::takeFile(), QDir(folder).filePath(QStringLiteral("1.wav")));

    qputenv("XDG_DATA_HOME", saved);
}

TEST(AppPaths, AnUnwritableHomeIsReportedNotIgnored)
{
    QTemporaryDir home;
    // A plain file where the data folder should be: the folder cannot be made.
    const QString blocker = home.filePath(QStringLiteral("data"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", blocker.toUtf8());
    // The folder would have to lie beneath a plain file, which fails whatever the user's
    // permissions are.
    EXPECT_FALSE(AppPaths::ensureProgramFolder());
    qputenv("XDG_DATA_HOME", saved);
}

TEST(AppPaths, TheDemoSongsAreCopiedWithoutReplacingTheSingersOwn)
{
    const QDir songs(QDir(AppPaths::sharedDataFolder()).filePath(QStringLiteral("songs")));
    const QStringList demo = songs.entryList(QDir::Files);
    ASSERT_FALSE(demo.isEmpty());
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // The folder must exist first, because opening a QFile for writing does not create its parent
    // folders.
    ASSERT_TRUE(AppPaths::ensureProgramFolder());
    const QString own = QDir(AppPaths::programFolder()).filePath(demo.first());
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the singer's own");
    f.close();

    // One demo name is already taken by the singer's file, so one copy fewer is made and counted.
    EXPECT_EQ(AppPaths::copyDemoSongs(), demo.size() - 1);
    for (const QString& name : demo)
        EXPECT_TRUE(QFileInfo::exists(QDir(AppPaths::programFolder()).filePath(name)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the singer's own"));
    qputenv("XDG_DATA_HOME", saved);
}
