// What kind of song a file is, by its name.
#include "SongKind.h"

#include <array>
#include <utility>

namespace tunelarke
{

SongKind songKind(const QString& path)
{
    // The open dialog offers its names without regard to case, so a "SONG.MID" is a MIDI song.
    static const std::array<std::pair<QLatin1StringView, SongKind>, 5> kinds{{
        {QLatin1StringView(".kar"), SongKind::Kar},
        {QLatin1StringView(".mid"), SongKind::Mid},
        {QLatin1StringView(".rmi"), SongKind::Rmi},
        {QLatin1StringView(".wav"), SongKind::Wav},
        {QLatin1StringView(".mp3"), SongKind::Mp3},
    }};
    for (const auto& [extension, kind] : kinds)
        if (path.endsWith(extension, Qt::CaseInsensitive))
            return kind;
    return SongKind::None;
}

}  // namespace tunelarke
