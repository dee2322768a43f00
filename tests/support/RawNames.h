// Files whose names are not UTF-8, for the tests of such songs: made and removed by their bytes
// (Qt's own folder calls leave such names out).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <unistd.h>

namespace tunelarke::test
{

// Makes the file `folder`/`name`, the name byte for byte, holding `content`.
inline bool writeRawName(const QString& folder, const QByteArray& name, const QByteArray& content)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return ok;
}

// A temporary folder that goes with everything in it, whatever the names.
struct RawScratch {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    ~RawScratch()
    {
        ::nftw(
            QFile::encodeName(dir.path()).constData(),
            [](const char* p, const struct stat*, int, FTW*) {
                ::remove(p);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
};

}  // namespace tunelarke::test
