/*
 * Resolves test file paths; an empty environment variable counts as unset and falls back to the
 * built-in folder.
 */
#include "TestData.h"

#include <QDir>
#include <QFileInfo>

namespace tunelarke::test
{

QString testDataDir()
{
    QString dir = qEnvironmentVariable("TUNELARKE_TESTDATA");
    if (dir.isEmpty())
        dir = QStringLiteral(TUNELARKE_TESTDATA_DEFAULT);
    return QFileInfo(dir).isDir() ? QDir::cleanPath(dir) : QString();
}

QString testDataPath(const QString& relative)
{
    // Without a test folder this resolves against the current directory, so check testDataDir()
    // first.
    return QDir(testDataDir()).filePath(relative);
}

QString sourceDataPath(const QString& relative)
{
    return QDir(QStringLiteral(TUNELARKE_SOURCE_DATA_DIR)).filePath(relative);
}

}  // namespace tunelarke::test
