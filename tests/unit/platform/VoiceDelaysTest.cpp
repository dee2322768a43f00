// The measured voice delays kept in the settings file.
#include "platform/VoiceDelays.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tunelarke;

namespace
{

// Gives true only when the file opened and the write took every byte. The file closes as the
// function returns, so a reader that opens it afterwards finds the content there.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

TEST(VoiceDelays, EachPairKeepsItsOwnDelayAcrossARestart)
{
    QTemporaryDir dir;
    // The Tunelarke folder does not exist yet in the fresh temporary folder, so the first keep has
    // to succeed without it.
    const QString path = dir.filePath(QStringLiteral("Tunelarke/tunelarke.conf"));
    {
        // The inner scope destroys this object before the file is read again, so the values found
        // later cannot come from its memory.
        VoiceDelays delays(path);
        EXPECT_FALSE(delays.find(QStringLiteral("speakers"), QStringLiteral("mic")));
        ASSERT_TRUE(delays.keep(QStringLiteral("speakers"), QStringLiteral("mic"), 8026));
        ASSERT_TRUE(delays.keep(QStringLiteral("headset"), QStringLiteral("mic"), -300));
        // The pair was kept at 8026 above. Keeping it again replaces that value, and the new
        // reader must find 8030.
        ASSERT_TRUE(delays.keep(QStringLiteral("speakers"), QStringLiteral("mic"), 8030));
    }
    // The next start reads what the last one kept; another pair has nothing.
    const VoiceDelays again(path);
    EXPECT_EQ(again.find(QStringLiteral("speakers"), QStringLiteral("mic")), 8030);
    EXPECT_EQ(again.find(QStringLiteral("headset"), QStringLiteral("mic")), -300);
    EXPECT_FALSE(again.find(QStringLiteral("speakers"), QStringLiteral("usb mic")));
    // The order of the two names matters, output first and input second, so the swapped pair is a
    // different one and has no delay.
    EXPECT_FALSE(again.find(QStringLiteral("mic"), QStringLiteral("speakers")));
    EXPECT_FALSE(again.find(QString(), QStringLiteral("mic")));

    // A measurement taken again at once, the file no longer or shorter than before, is what the
    // next reading finds.
    for (std::int64_t frames = 8031; frames < 8131; ++frames) {
        // Both calls use a new object, so the number can only pass through the file. The values
        // 8031 to 8130 all have four digits, so a reader that judged by file size whether to read
        // again would return the previous number.
        ASSERT_TRUE(
            VoiceDelays(path).keep(QStringLiteral("speakers"), QStringLiteral("mic"), frames));
        ASSERT_EQ(VoiceDelays(path).find(QStringLiteral("speakers"), QStringLiteral("mic")),
                  frames);
    }
}

TEST(VoiceDelays, ABrokenOrMissingFileMeansNoDelayAndIsWrittenAfresh)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tunelarke.conf"));
    struct Case {
        const char* name;
        QByteArray content;
    };
    // The entries follow the array form of QSettings, where "1\output" is a field of the first
    // entry and "size" is the count. The second case lacks the frames field, and the last promises
    // 2000000000 entries but holds none, so the count cannot be relied on for a loop or an
    // allocation.
    const Case cases[] = {
        {"binary", QByteArray::fromHex("00fffe5b5b5b013d0a80")},
        {"half an entry", "[voiceDelays]\n1\\output=speakers\n1\\input=mic\nsize=1\n"},
        {"not a number", "[voiceDelays]\n1\\output=s\n1\\input=m\n1\\frames=soon\nsize=1\n"},
        {"out of reason", "[voiceDelays]\n1\\output=s\n1\\input=m\n1\\frames=99999999\nsize=1\n"},
        {"a count too large", "[voiceDelays]\nsize=2000000000\n"},
    };
    // One path serves all the cases, and writeFile empties it first, so the 441 kept in one round
    // does not reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path, c.content));
        VoiceDelays delays(path);
        EXPECT_FALSE(delays.find(QStringLiteral("s"), QStringLiteral("m")));
        EXPECT_FALSE(delays.find(QStringLiteral("speakers"), QStringLiteral("mic")));
        // Bad content must not block a later keep. The value is read back through a new object to
        // show that the file itself was replaced or repaired.
        ASSERT_TRUE(delays.keep(QStringLiteral("s"), QStringLiteral("m"), 441));
        EXPECT_EQ(VoiceDelays(path).find(QStringLiteral("s"), QStringLiteral("m")), 441);
    }
    QFile::remove(path);
    EXPECT_FALSE(VoiceDelays(path).find(QStringLiteral("s"), QStringLiteral("m")));
}

TEST(VoiceDelays, ADelayOutOfReasonOrAnUnwritableFileIsNotKept)
{
    QTemporaryDir dir;
    VoiceDelays delays(dir.filePath(QStringLiteral("tunelarke.conf")));
    // Both limits are inclusive: one frame beyond either is refused, while the limits themselves
    // are kept and found again.
    EXPECT_FALSE(
        delays.keep(QStringLiteral("s"), QStringLiteral("m"), VoiceDelays::kMostFrames + 1));
    EXPECT_FALSE(
        delays.keep(QStringLiteral("s"), QStringLiteral("m"), VoiceDelays::kLeastFrames - 1));
    EXPECT_TRUE(delays.keep(QStringLiteral("s"), QStringLiteral("m"), VoiceDelays::kMostFrames));
    EXPECT_TRUE(delays.keep(QStringLiteral("t"), QStringLiteral("m"), VoiceDelays::kLeastFrames));
    EXPECT_EQ(delays.find(QStringLiteral("s"), QStringLiteral("m")), VoiceDelays::kMostFrames);
    EXPECT_EQ(delays.find(QStringLiteral("t"), QStringLiteral("m")), VoiceDelays::kLeastFrames);
    // A folder where the file should be.
    QDir(dir.path()).mkpath(QStringLiteral("blocked.conf"));
    // A folder already has this path, so it cannot be opened as a file. After the failed keep,
    // find must also be empty: a delay that was not written is not held in memory either.
    VoiceDelays blocked(dir.filePath(QStringLiteral("blocked.conf")));
    EXPECT_FALSE(blocked.keep(QStringLiteral("s"), QStringLiteral("m"), 441));
    EXPECT_FALSE(blocked.find(QStringLiteral("s"), QStringLiteral("m")));
}
