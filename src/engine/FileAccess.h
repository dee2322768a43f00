// Opening the singer's files safely: only regular files are read, nothing waits on a pipe or a
// device, and files read whole have a size limit.
#pragma once

#include "SoundError.h"

#include <QByteArray>
#include <QString>

namespace tunelarke
{

// MIDI and karaoke songs are read whole into memory; no real song comes near this size.
inline constexpr qint64 kMaxMidiFileBytes = 64LL * 1024 * 1024;

// Whether `path` can be read as a regular file; when not, `why` says so in words for the singer
// ("it does not exist", "it is a folder", "it is a pipe or a device, not a file", …) with one of
// the file codes (kErrFileMissing, kErrNotAFile, kErrFileUnreadable). Looks at the path without
// opening it. Any thread.
bool isRegularFile(const QString& path, SoundError* why);

// Opens a regular file for reading and returns its descriptor (the caller closes it), or -1 with
// `why` saying what is wrong. It is opened without waiting and its kind checked on the opened
// file, so a pipe swapped in at the last moment is refused too. Any thread.
int openRegularFile(const QString& path, SoundError* why);

// Reads the whole of a regular file of at most maxBytes into `data`, or says why it cannot (a
// larger file: kErrFileTooLarge). Any thread.
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* data, SoundError* why);

// Whether two paths name the same file, whatever their spelling or links; when either does not
// exist, whether they are the same path once cleaned. Any thread.
bool sameFile(const QString& a, const QString& b);

// The permission bits new files get from the user's umask as it stood when the program started.
// A sound server's client library changes the process's umask for a moment while it connects,
// and two connections at once can leave it changed for good; files the program creates are
// given these bits explicitly. Any thread.
unsigned userFileMode();
// Gives a file just created through `fd` the user's mode. Any thread.
void giveUserFileMode(int fd);
// Puts the process's umask back to the one it started with. UI thread, once the sound server's
// connections are up.
void restoreUserUmask();

}  // namespace tunelarke
