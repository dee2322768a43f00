// The file filters of the open and save dialogs.
#pragma once

#include <QString>
#include <QStringList>

namespace tunelarke
{

// One entry of a file dialog filter: what the user reads and the name patterns it stands for.
struct FileFilterEntry {
    QString name;          // "Music Files (*.mid;*.wav)"
    QStringList patterns;  // {"*.mid", "*.wav"}
};

// Reads a filter written as "Name (*.a;*.b)|*.a;*.b|Other|*.c". A trailing name without
// patterns is dropped; empty patterns are skipped.
QList<FileFilterEntry> parseFileFilter(const QString& filter);

// The same filter in the form Qt's file dialog takes: "Name (*.a *.b)" entries joined by ";;".
// The visible name keeps its own words; the parenthesised pattern list is what Qt matches.
QString toQtNameFilters(const QList<FileFilterEntry>& entries);

}  // namespace tunelarke
