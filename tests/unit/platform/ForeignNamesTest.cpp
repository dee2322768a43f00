// Songs whose names are not UTF-8: found by their bytes, reached through readable links.
#include "platform/ForeignNames.h"

#include "engine/FileAccess.h"
#include "platform/SongKind.h"
#include "support/RawNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// Keeps the order of the entries, so comparing the result with a list checks the listing's order
// as well as its names.
QStringList shownNames(const QList<ForeignNames::Entry>& entries)
{
    QStringList out;
    for (const ForeignNames::Entry& e : entries)
        out << e.shown;
    return out;
}

}  // namespace

TEST(ForeignNames, ListsTheSongsWhoseNamesAreNotUtf8ByTheirLatin1Reading)
{
    RawScratch dir;
    // In Latin-1 these bytes read ç and ã. They are not valid UTF-8: E7 opens a three-byte
    // sequence, and E3 cannot continue it.
    ASSERT_TRUE(writeRawName(dir.path(), "Can\xe7\xe3o.kar", "song"));
    ASSERT_TRUE(writeRawName(dir.path(), "VOC\xca.MID", "loud"));  // the pattern's case aside
    ASSERT_TRUE(
        writeRawName(dir.path(), "Can\xc3\xa7\xc3\xa3o.kar", "x"));  // UTF-8: the dialog lists it
    ASSERT_TRUE(writeRawName(dir.path(), "notas\xe0.txt", "x"));     // not a song
    // This folder and the pipe below have foreign names that match the patterns, so only their
    // file type can keep them out of the list. A pipe listed as a song could block whoever opens
    // it until a writer comes.
    ASSERT_EQ(::mkdir((QFile::encodeName(dir.path()) + "/pasta\xe7.kar").constData(), 0700), 0);
    ASSERT_EQ(::mkfifo((QFile::encodeName(dir.path()) + "/cano\xe7.mid").constData(), 0600), 0);

    const auto entries =
        ForeignNames::list(dir.path(), {QStringLiteral("*.kar"), QStringLiteral("*.mid")});
    EXPECT_EQ(shownNames(entries),
              (QStringList{QStringLiteral("Canção.kar"), QStringLiteral("VOCÊ.MID")}));
    ASSERT_EQ(entries.size(), 2);
    // The path keeps the name's raw bytes, since the readable form would encode to different bytes
    // and name another file.
    EXPECT_EQ(entries[0].path, QFile::encodeName(dir.path()) + "/Can\xe7\xe3o.kar");
    EXPECT_TRUE(
        ForeignNames::list(QDir(dir.path()).filePath(QStringLiteral("missing")), {}).isEmpty());
}

TEST(ForeignNames, AnAliasIsAReadableNameThatOpensTheFileItself)
{
    RawScratch songs, aliases, other;
    // Both songs have the same name in different folders, so their aliases compete for one
    // readable name in the alias folder.
    ASSERT_TRUE(writeRawName(songs.path(), "Can\xe7\xe3o.kar", "the song's bytes"));
    ASSERT_TRUE(writeRawName(other.path(), "Can\xe7\xe3o.kar", "another song"));
    const auto first = ForeignNames::list(songs.path(), {QStringLiteral("*.kar")});
    const auto second = ForeignNames::list(other.path(), {QStringLiteral("*.kar")});
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);

    QString error;
    const QString alias = ForeignNames::alias(first[0], &error, aliases.path());
    ASSERT_FALSE(alias.isEmpty()) << error.toStdString();
    EXPECT_EQ(QFileInfo(alias).fileName(), QStringLiteral("Canção.kar"));
    // The kind is worked out from the alias, so the link has to keep the song's extension.
    EXPECT_EQ(songKind(alias), SongKind::Kar);
    QByteArray bytes;
    SoundError why;
    ASSERT_TRUE(readRegularFile(alias, 1000, &bytes, &why)) << why.text.toStdString();
    EXPECT_EQ(bytes, QByteArray("the song's bytes"));
    EXPECT_EQ(ForeignNames::alias(first[0], &error, aliases.path()), alias) << "made once";

    // A file shown alike in another folder gets a link of its own.
    const QString otherAlias = ForeignNames::alias(second[0], &error, aliases.path());
    ASSERT_FALSE(otherAlias.isEmpty());
    EXPECT_NE(otherAlias, alias);
    ASSERT_TRUE(readRegularFile(otherAlias, 1000, &bytes, &why));
    EXPECT_EQ(bytes, QByteArray("another song"));
    // The first alias is read again to show that making the second did not redirect it.
    ASSERT_TRUE(readRegularFile(alias, 1000, &bytes, &why));
    EXPECT_EQ(bytes, QByteArray("the song's bytes"));

    // A link already there that leads elsewhere is never taken for the file.
    ASSERT_TRUE(QFile::remove(alias));
    // The new link has the alias's old name but points to a file that was never created. A check
    // that follows links would find nothing there, although the name is taken.
    ASSERT_TRUE(QFile::link(QDir(other.path()).filePath(QStringLiteral("x")), alias));
    // Failure is an empty path with the reason in error.
    EXPECT_EQ(ForeignNames::alias(first[0], &error, aliases.path()), QString());
    EXPECT_FALSE(error.isEmpty());
}
