// The desktop services: addresses the program may open, the texts of error numbers.
#include "platform/Shell.h"
#include "engine/AudioBackend.h"
#include "engine/fx/SoundResult.h"

#include <gtest/gtest.h>

using namespace tunelarke;

// The table checks the address rule alone, and the calls below it check that the desktop shell
// acts on a refusal by returning false.
TEST(Shell, OnlyWebAddressesWithAHostGoToTheBrowser)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://wiki.debian.org/PulseAudio", true},
        {"http://example.org/songs?q=a b", false},  // not a strict address
        {"HTTP://example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"https://", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (const auto& [address, web] : cases)
        EXPECT_EQ(isWebAddress(QString::fromLatin1(address)), web) << address;
    // This shell is the real one, not the recording double. The requests made of it are all ones
    // that must fail: a file address, an empty program name and a document that does not exist.
    QtShell shell;
    EXPECT_FALSE(
        shell.openAddress(QStringLiteral("file:///etc/passwd")));  // refused before the desktop
    EXPECT_FALSE(shell.startProgram(QString(), {}));
    EXPECT_FALSE(shell.openDocument(QStringLiteral("/no/such/help.htm")));
}

TEST(Shell, TheRecordingShellRecordsWhatItIsAsked)
{
    RecordingShell shell;
    // From here startProgram returns false, while openAddress still returns true. A refused start
    // is recorded all the same, so two calls are expected below.
    shell.setStarts(false);
    EXPECT_TRUE(shell.openAddress(QStringLiteral("https://example.org/")));
    EXPECT_FALSE(shell.startProgram(QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}));
    // The size has to be asserted, since the next lines index entry 1 and would read past the end
    // of a shorter list.
    ASSERT_EQ(shell.calls().size(), 2u);
    EXPECT_EQ(shell.calls()[1].kind, RecordingShell::Call::Program);
    EXPECT_EQ(shell.calls()[1].target, QStringLiteral("pavucontrol"));
    EXPECT_EQ(shell.calls()[1].arguments, QStringList{QStringLiteral("--tab=4")});
}

TEST(Shell, ErrorNumbersGiveTheirTextsInOneLanguage)
{
    // The numbers are 64 bits wide, so 0x8007000E stays the positive 2147942414 here, where a
    // signed 32-bit integer would hold it as a negative number. Zero, negative and unknown numbers
    // give an empty text.
    const std::pair<qint64, QString> cases[] = {
        {5, QStringLiteral("Input/output error")},
        {2, QStringLiteral("No such file or directory")},
        {28, QStringLiteral("No space left on device")},
        {kErrNoServer, soundErrorText(kErrNoServer)},
        {kErrServerSilent, soundErrorText(kErrServerSilent)},
        {kSoundOutOfMemory, QStringLiteral("There is not enough memory.")},
        {0x8007000E, QStringLiteral("There is not enough memory.")},  // the same 32 bits
        {kSoundFail, QStringLiteral("The sound system could not do what was asked.")},
        {0, QString()},
        {-1, QString()},
        {999999, QString()},
        {0x8000400C, QString()},
    };
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(systemErrorText(number), text) << number;
        EXPECT_LE(systemErrorText(number).size(), 256);
    }
}
