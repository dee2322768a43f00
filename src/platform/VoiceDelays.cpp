// The measured voice delays in the settings file.
#include "VoiceDelays.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace tunelarke
{

namespace
{

constexpr auto kArray = "voiceDelays";

struct Entry {
    QString output, input;
    std::int64_t frames = 0;
};

bool reasonable(std::int64_t frames)
{
    return frames >= VoiceDelays::kLeastFrames && frames <= VoiceDelays::kMostFrames;
}

std::vector<Entry> readAll(QSettings& settings)
{
    std::vector<Entry> out;
    // A file that claims more entries than anyone has pairs of devices is not read past that.
    constexpr int kMostEntries = 256;
    const int count = std::min(settings.beginReadArray(QString::fromLatin1(kArray)), kMostEntries);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        Entry e;
        e.output = settings.value(QStringLiteral("output")).toString();
        e.input = settings.value(QStringLiteral("input")).toString();
        bool ok = false;
        e.frames = settings.value(QStringLiteral("frames")).toLongLong(&ok);
        if (ok && !e.output.isEmpty() && !e.input.isEmpty() && reasonable(e.frames))
            out.push_back(std::move(e));
    }
    settings.endArray();
    return out;
}

}  // namespace

VoiceDelays::VoiceDelays(QString path) : m_path(std::move(path)) {}

std::optional<std::int64_t> VoiceDelays::find(const QString& output, const QString& input) const
{
    if (output.isEmpty() || input.isEmpty() || !QFileInfo(m_path).isFile())
        return std::nullopt;
    QSettings settings(m_path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    for (const Entry& e : readAll(settings))
        if (e.output == output && e.input == input)
            return e.frames;
    return std::nullopt;
}

bool VoiceDelays::keep(const QString& output, const QString& input, std::int64_t frames)
{
    if (output.isEmpty() || input.isEmpty() || !reasonable(frames))
        return false;
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    std::vector<Entry> entries;
    const QFileInfo old(m_path);
    const QDateTime oldTime = old.exists() ? old.lastModified() : QDateTime();
    {
        QSettings before(m_path, QSettings::IniFormat);
        if (before.status() == QSettings::NoError)
            entries = readAll(before);
    }
    // The file holds these delays alone: it is written afresh beside the old one, which it then
    // replaces, so that whatever broke the old one goes and a failed write loses nothing.
    const QString fresh = m_path + QStringLiteral(".new");
    QFile::remove(fresh);
    std::erase_if(entries, [&](const Entry& e) { return e.output == output && e.input == input; });
    entries.push_back({output, input, frames});
    {
        QSettings settings(fresh, QSettings::IniFormat);
        settings.beginWriteArray(QString::fromLatin1(kArray), int(entries.size()));
        for (int i = 0; i < int(entries.size()); ++i) {
            const Entry& e = entries[std::size_t(i)];
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("output"), e.output);
            settings.setValue(QStringLiteral("input"), e.input);
            settings.setValue(QStringLiteral("frames"), qlonglong(e.frames));
        }
        settings.endArray();
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            QFile::remove(fresh);
            return false;
        }
    }
    // Settings files once read are kept in memory and read again only when their size or time
    // has changed; a delay kept again within the same tick of the file clock, at the same length,
    // would otherwise go unseen until the program restarts. The new file is made later than the
    // old one.
    if (oldTime.isValid()) {
        QFile f(fresh);
        const bool later =
            f.open(QIODevice::ReadWrite)
            && (f.fileTime(QFileDevice::FileModificationTime) > oldTime
                || f.setFileTime(oldTime.addMSecs(1), QFileDevice::FileModificationTime));
        f.close();
        if (!later) {
            QFile::remove(fresh);
            return false;
        }
    }
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_path).constData())
        != 0) {
        QFile::remove(fresh);
        return false;
    }
    return true;
}

}  // namespace tunelarke
