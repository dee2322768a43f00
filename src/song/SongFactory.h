// Makes the song of a file, and keeps the song the transport has loaded.
#pragma once

#include "Song.h"
#include "SongParts.h"

#include <functional>
#include <memory>

namespace tunelarke
{

// The song of the file at `path`, of the kind its name says (".kar", ".mid", ".rmi", ".wav",
// ".mp3" in any case); for any other name, and for no path, a song that plays nothing.
std::shared_ptr<Song> makeSong(const QString& path, const SongParts& parts);

// The song whose path the transport holds: made when that path changes (a song loaded), kept
// while it stays. A command holds the song it began with for as long as it runs, even when a song
// loaded meanwhile replaces it here. UI thread only.
class LoadedSong final
{
  public:
    LoadedSong(SongParts parts, std::function<QString()> songPath)
        : m_parts(parts), m_songPath(std::move(songPath))
    {
    }

    std::shared_ptr<Song> current();
    // A song loaded again is made anew: in its own key, as every song loaded starts.
    void renew() { m_song.reset(); }

  private:
    SongParts m_parts;
    std::function<QString()> m_songPath;
    std::shared_ptr<Song> m_song;
};

}  // namespace tunelarke
