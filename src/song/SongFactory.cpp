// Makes the song of a file, and keeps the song the transport has loaded.
#include "SongFactory.h"

#include "KaraokeSong.h"
#include "Mp3Song.h"
#include "PerformanceSong.h"
#include "platform/SongKind.h"

namespace tunelarke
{

namespace
{

// A file of no kind the program plays, or no song yet: it opens, and nothing plays.
class NoSong final : public Song
{
  public:
    using Song::Song;
    bool open() override { return true; }
    void recordOver(const TakeCues&) override {}
    void playWithTake(const TakeCues&) override {}
};

}  // namespace

std::shared_ptr<Song> makeSong(const QString& path, const SongParts& parts)
{
    switch (songKind(path)) {
    case SongKind::Kar:
        return std::make_shared<KaraokeSong>(path, parts);
    case SongKind::Mid:
        return std::make_shared<StripSong>(path, parts);
    case SongKind::Rmi:
        return std::make_shared<RiffMidiSong>(path, parts);
    case SongKind::Wav:
        return std::make_shared<WavSong>(path, parts);
    case SongKind::Mp3:
        return std::make_shared<Mp3Song>(path, parts);
    case SongKind::None:
        break;
    }
    return std::make_shared<NoSong>(path);
}

std::shared_ptr<Song> LoadedSong::current()
{
    const QString path = m_songPath();
    if (!m_song || m_song->path() != path)
        m_song = makeSong(path, m_parts);
    return m_song;
}

}  // namespace tunelarke
