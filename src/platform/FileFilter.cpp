// The file filters of the open and save dialogs.
#include "FileFilter.h"

#include <QRegularExpression>

namespace tunelarke
{

QList<FileFilterEntry> parseFileFilter(const QString& filter)
{
    QList<FileFilterEntry> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FileFilterEntry entry;
        entry.name = parts[i].trimmed();
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'))) {
            const QString pattern = p.trimmed();
            if (!pattern.isEmpty())
                entry.patterns << pattern;
        }
        if (!entry.patterns.isEmpty())
            entries << entry;
    }
    return entries;
}

QString toQtNameFilters(const QList<FileFilterEntry>& entries)
{
    // Qt reads the patterns from the last parentheses of each entry, separated by blanks, so a
    // name that already shows its patterns with ';' has them replaced by the real list.
    static const QRegularExpression trailingParens(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QStringList out;
    for (const FileFilterEntry& e : entries) {
        QString name = e.name;
        name.remove(trailingParens);
        if (name.isEmpty())
            name = e.patterns.join(QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(name, e.patterns.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}

}  // namespace tunelarke
