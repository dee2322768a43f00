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
    EXPECT_FALSE(AppPaths::ensureProgramFolder());
    qputenv("XDG_DATA_HOME", saved);
}
