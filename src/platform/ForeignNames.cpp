// Files whose names are not UTF-8: found by their bytes and reached through readable links.
#include "ForeignNames.h"

#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tunelarke
{

namespace
{

// Whether the name reads as UTF-8: a broken sequence would come back as another character.
bool isUtf8(const char* name)
{
    const QByteArray bytes(name);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

}  // namespace

QList<ForeignNames::Entry> ForeignNames::list(const QString& folder, const QStringList& patterns)
{
    QList<QRegularExpression> wanted;
    for (const QString& pattern : patterns)
        wanted << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                     QRegularExpression::CaseInsensitiveOption);
    QList<Entry> out;
    const QByteArray where = QFile::encodeName(folder);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(where.constData()), ::closedir);
    if (!dir)
        return out;
    while (const dirent* e = ::readdir(dir.get())) {
        if (isUtf8(e->d_name))
            continue;
        struct stat st {
        };
        if (::fstatat(::dirfd(dir.get()), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        const QString shown = QString::fromLatin1(e->d_name);
        if (!wanted.isEmpty()
            && std::none_of(wanted.begin(), wanted.end(),
                            [&](const QRegularExpression& r) { return r.match(shown).hasMatch(); }))
            continue;
        QByteArray path = where;
        if (!path.endsWith('/'))
            path += '/';
        out.push_back({path + e->d_name, shown});
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return a.shown.compare(b.shown, Qt::CaseInsensitive) < 0;
    });
    return out;
}

QString ForeignNames::alias(const Entry& entry, QString* error, const QString& aliasFolder)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    QString base = aliasFolder;
    if (base.isEmpty()) {
        const QString own = SingleInstance::socketFolder();
        if (own.isEmpty())
            return fail(QStringLiteral("no private folder of the user's can hold a link to it"));
        base = QDir(own).filePath(QStringLiteral("tunelarke-song-names"));
        ::mkdir(QFile::encodeName(base).constData(), 0700);
        if (SingleInstance::privateFolder(base).isEmpty())
            return fail(QStringLiteral("%1 is not a private folder of the user's").arg(base));
    }
    // A folder for each file, named by its path: two files shown alike never share a link, and
    // a link once made always leads to the same file.
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(entry.path, QCryptographicHash::Sha256).toHex().left(16));
    const QString folder = QDir(base).filePath(tag);
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    const QString link = QDir(folder).filePath(entry.shown);
    const QByteArray linkBytes = QFile::encodeName(link);
    if (::symlink(entry.path.constData(), linkBytes.constData()) != 0 && errno != EEXIST)
        return fail(QStringLiteral("cannot make a link to it in %1: %2")
                        .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    // Whatever is there now must lead to this very file.
    char target[4096];
    const ssize_t n = ::readlink(linkBytes.constData(), target, sizeof target);
    if (n < 0 || QByteArray(target, n) != entry.path)
        return fail(QStringLiteral("%1 does not lead to the file").arg(link));
    return link;
}

}  // namespace tunelarke
