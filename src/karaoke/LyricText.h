// Lyric text from the bytes of a song: its code page and its marks.
#pragma once

#include <QByteArray>
#include <QString>

namespace tunelarke
{

// How the bytes of a karaoke file's texts become characters.
namespace LyricText
{

// True when the bytes are well-formed UTF-8 (plain ASCII is).
bool isUtf8(const QByteArray& bytes);
// The bytes as UTF-8, or as Windows-1252 (the code page karaoke files were mostly written in).
QString decode(const QByteArray& bytes, bool utf8);
// Each word (words are separated by white space) with its first letter upper case and the
// others lower case: "TWINKLE little star" -> "Twinkle Little Star".
QString properCase(const QString& text);

}  // namespace LyricText

}  // namespace tunelarke
