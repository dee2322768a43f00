/*
 * Checks how a path is sorted into a kind of song by its ending alone, with one table of paths run
 * through a single function. No file is opened or created, so the paths need not exist.
 */
#include "platform/SongKind.h"

#include <gtest/gtest.h>

using namespace tunelarke;

// The extension decides, in any case; nothing else does.
TEST(SongKind, TheExtensionInAnyCaseDecidesAndEverythingElseIsNone)
{
    // Only the last ending of the last path part counts: "song.kar.txt" is None because of its
    // .txt, "x.kar/song" because the dot belongs to the folder, and "/songs/kar" because it has no
    // dot.
    const std::pair<const char*, SongKind> cases[] = {
        {"/songs/a.kar", SongKind::Kar},
        {"/songs/A.KAR", SongKind::Kar},
        {"/songs/a.Kar", SongKind::Kar},
        {"/songs/a.mid", SongKind::Mid},
        {"/songs/A.MID", SongKind::Mid},
        {"/songs/a.Mid", SongKind::Mid},
        {"/songs/a.rmi", SongKind::Rmi},
        {"/songs/a.RMI", SongKind::Rmi},
        {"/songs/a.rMi", SongKind::Rmi},
        {"/songs/a.wav", SongKind::Wav},
        {"/songs/a.WAV", SongKind::Wav},
        {"/songs/a.Wav", SongKind::Wav},
        {"/songs/a.mp3", SongKind::Mp3},
        {"/songs/A.MP3", SongKind::Mp3},
        {"/songs/a.Mp3", SongKind::Mp3},
        {"/songs/song.kar.txt", SongKind::None},
        {"/songs/a.mp2", SongKind::None},
        {"/songs/a", SongKind::None},
        {"", SongKind::None},
        {"/songs/x.kar/song", SongKind::None},
        {"/songs/my song.kar", SongKind::Kar},
        {"/songs/kar", SongKind::None},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(songKind(QString::fromUtf8(path)), kind) << path;
}
