// Files whose names are not UTF-8, which the desktop's file dialog leaves out of its lists.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tunelarke
{

// Songs copied from older systems often carry names in a Latin charset ("Can\xe7\xe3o.kar"). The
// file dialog cannot show such a name, and no path the program holds as text can reach the
// file. These are found here by the name's own bytes, shown read as Latin-1 (the charset such
// names were nearly always written in), and reached through a link with a readable name in a
// folder of the program's own, private to the user.
class ForeignNames
{
  public:
    struct Entry {
        QByteArray path;  // the file's own path, byte for byte
        QString shown;    // its name as the program shows it
    };

    // The regular files in `folder` whose names are not UTF-8 and match one of `patterns`
    // ("*.kar", matched without regard to case), sorted by the name shown.
    static QList<Entry> list(const QString& folder, const QStringList& patterns);

    // A path that opens `entry`'s file: a link named as it is shown, made afresh for each file
    // in `aliasFolder` (a private folder of the user's when empty). Empty, with `error` set,
    // when no link could be made.
    static QString alias(const Entry& entry, QString* error = nullptr,
                         const QString& aliasFolder = QString());
};

}  // namespace tunelarke
