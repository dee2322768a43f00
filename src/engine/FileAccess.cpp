// Opening the singer's files safely.
#include "FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tunelarke
{

namespace
{

// Checks, opens and reads files named by path, and turns each refusal into a SoundError whose text
// completes a sentence about the file. Reading goes through opening, and opening through the check
// by path, so a reason found early passes up unchanged. Separately, the umask the program started
// with is kept, and the file mode functions work from it.
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a file of this mode is, when it is not a regular file.
SoundError notRegular(mode_t mode)
{
    const auto says = [](const char* text) {
        return SoundError{kErrNotAFile, QString::fromUtf8(text)};
    };
    if (S_ISDIR(mode))
        return says("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return says("it is a pipe, not a file");
    if (S_ISSOCK(mode))
        return says("it is a socket, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return says("it is a device, not a file");
    return says("it is not a regular file");
}

SoundError notOpened(int error)
{
    // ENOTDIR means a folder in the path is really a file, so nothing can exist under that name
    // either.
    if (error == ENOENT || error == ENOTDIR)
        return SoundError{kErrFileMissing, QStringLiteral("it does not exist")};
    return SoundError{kErrFileUnreadable,
                      QStringLiteral("it cannot be read (%1)").arg(errnoText(error))};
}

SoundError noName()
{
    return SoundError{kErrFileMissing, QStringLiteral("no file was named")};
}

}  // namespace

bool isRegularFile(const QString& path, SoundError* why)
{
    const auto fail = [why](SoundError reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (path.isEmpty())
        return fail(noName());
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return fail(notOpened(errno));
    if (!S_ISREG(st.st_mode))
        return fail(notRegular(st.st_mode));
    return true;
}

int openRegularFile(const QString& path, SoundError* why)
{
    const auto fail = [why](SoundError reason) {
        if (why)
            *why = std::move(reason);
        return -1;
    };
    // Not opened at all unless it is a regular file: opening a pipe for reading waits for a
    // writer, and opening some devices has effects of its own.
    if (!isRegularFile(path, why))
        return -1;
    // The path may name something else since the check: O_NONBLOCK keeps a pipe from stalling the
    // open, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(notOpened(errno));
    struct stat st {
    };
    // This judges the opened descriptor itself, which a later change of the path cannot alter.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SoundError reason = notRegular(st.st_mode);
        ::close(fd);
        return fail(std::move(reason));
    }
    // Non-blocking mode was wanted for the open alone, so the caller gets an ordinary blocking
    // descriptor, which it must close.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* data, SoundError* why)
{
    const int fd = openRegularFile(path, why);
    if (fd < 0)
        return false;
    struct stat st {
    };
    ::fstat(fd, &st);
    if (st.st_size > maxBytes) {
        ::close(fd);
        setSoundError(why, kErrFileTooLarge,
                      QStringLiteral("it is too large for a song (%1 MB; songs are at most %2 MB)")
                          .arg(st.st_size / (1024 * 1024))
                          .arg(maxBytes / (1024 * 1024)));
        return false;
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype have = 0;
    for (;;) {
        // Only a read that returns 0 marks the end, so a full buffer grows first. With a
        // 100000-byte file and a larger limit, the first read can fill the buffer, it grows to
        // 165536, and the next read returns 0. An empty file also gets room here, as a zero-length
        // read would look like the end.
        if (have == bytes.size()) {
            // A file still growing is read up to the limit, no further.
            if (bytes.size() >= maxBytes)
                break;
            bytes.resize(std::min<qint64>(maxBytes, bytes.size() + 65536));
        }
        const auto wanted = static_cast<size_t>(bytes.size() - have);
        const ssize_t n = ::read(fd, bytes.data() + have, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            if (why)
                *why = notOpened(error);
            return false;
        }
        if (n == 0)
            break;
        have += n;
    }
    ::close(fd);
    // Cuts off the unused room; *data is replaced only on success.
    bytes.resize(have);
    *data = std::move(bytes);
    return true;
}

namespace
{

// Read before main runs, before any thread or connection could change it.
const mode_t g_startUmask = [] {
    // The umask can be read only by setting it, so it is cleared and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

}  // namespace

unsigned userFileMode()
{
    // A umask of 022 gives 0644.
    return 0666u & ~unsigned(g_startUmask);
}

void giveUserFileMode(int fd)
{
    // fchmod ignores the umask, hence the mode with it already applied.
    if (fd >= 0)
        ::fchmod(fd, static_cast<mode_t>(userFileMode()));
}

void restoreUserUmask()
{
    ::umask(g_startUmask);
}

bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {
    }, sb{};
    // Device and inode together identify a file, so links to one file count as the same.
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // One of them is not there (yet): the same path, however it is spelt.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath())
           == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

}  // namespace tunelarke
