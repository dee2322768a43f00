// The voice recorder on the null backend: the microphone hears known 16-bit samples, the engine
// renders on demand, and the take file must hold exactly those samples under an exact header.
#include "voice/VoiceRecorder.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureDevice.h"
#include "engine/EngineEventHost.h"
#include "engine/EngineFactory.h"
#include "engine/FileAccess.h"
#include "engine/NullBackend.h"
#include "platform/RecordingInput.h"
#include "platform/ScriptedDialogs.h"
#include "support/TakeFile.h"
#include "support/TestSources.h"
#include "widgets/WaveContent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// The expected message texts set the path off with this before and after it, so the comparison
// covers the line ends too.
const QString kCrLf2 = QStringLiteral("\r\n\r\n");

// Deterministic 16-bit noise: any sample lost, repeated or moved shows.
std::vector<std::int16_t> voiceSamples(double seconds)
{
    // The fixed seed gives each Rig of a build the same voice, so a failure repeats. The standard
    // fixes the numbers of mt19937 but leaves uniform_int_distribution to the library, so no test
    // should rely on particular sample values.
    std::mt19937 random(7);
    // Drawn as int because the standard does not allow 8-bit character types here and int is
    // plainly supported; the range lies inside that of 16 bits, so the cast below loses nothing.
    std::uniform_int_distribution<int> value(-20000, 20000);
    std::vector<std::int16_t> out(static_cast<std::size_t>(seconds * 44100));
    for (auto& s : out)
        s = static_cast<std::int16_t>(value(random));
    return out;
}

// Joins the recorder to an engine that moves on only when record() renders. A test calls start(),
// then record(), then StopRecording, and compares the file with voicePrefix(captured). Members are
// built in the order written and destroyed in reverse, so the recorder goes first, before the
// device, dialogs, events and engine it was given; keep it last among the objects.
struct Rig {
    QTemporaryDir dir;
    // Fifteen seconds, 661500 samples, is more than the longest take here (12 s, 529200), so a
    // prefix never runs past the end.
    std::vector<std::int16_t> voice = voiceSamples(15.0);
    std::unique_ptr<AudioEngine> engine;
    RecordingInput input;
    std::unique_ptr<EngineEventHost> events;
    ScriptedDialogs dialogs;
    std::shared_ptr<CaptureDevice> device;
    // Built from dir, which must therefore be declared above it. The recorder asks for the path
    // through a function, so a test may change it after the Rig is made.
    QString path = dir.filePath(QStringLiteral("1.wav"));
    std::unique_ptr<VoiceRecorder> recorder;
    std::int64_t captured = 0;  // frames the microphone gave since the recording started

    // A non-zero inputError makes the backend's input fail and leaves device null, which is what
    // the recorder then gets when it asks for one.
    explicit Rig(int inputError = 0)
    {
        NullBackendOptions options;
        options.realtime = false;
        options.inputError = inputError;
        // Division by a power of two is exact in float for 16-bit values, so the recorder can
        // bring back the very same integers and the tests may ask for equality.
        for (std::int16_t s : voice)
            options.captureSignal.push_back(s / 32768.0f);
        engine = createNullEngine(options);
        events = std::make_unique<EngineEventHost>(*engine);
        if (inputError == 0)
            device = CaptureDevice::create(*engine, input, QString(), nullptr);
        // Both functions hold this Rig's address, so the Rig must stay where it was built as long
        // as the recorder lives.
        recorder = std::make_unique<VoiceRecorder>(
            *engine, *events, dialogs, [this] { return path; }, [this] { return device; });
    }
    void start()
    {
        // The recorder's byte count is compared with captured in record(), so the count has to
        // begin again with each take.
        captured = 0;
        recorder->StartRecording();
    }
    // Renders `seconds` of sound in steps the capture ring easily holds, and lets the writer
    // and the capture event catch up after each.
    bool record(double seconds)
    {
        // A fraction of a frame is dropped. 0.25 s gives 11025 frames in one step; 12 s gives
        // 529200 in 24 steps of half a second.
        auto left = static_cast<std::int64_t>(seconds * 44100);
        while (left > 0) {
            const std::int64_t n = std::min<std::int64_t>(left, 22050);
            engine->renderOffline(n);
            captured += n;
            left -= n;
            // One mono 16-bit frame is two bytes. A failed write also ends the wait, since the
            // byte count would then never catch up; so true means only that the rendering went
            // through, and a caller who cares must ask writeFailed itself.
            if (!waitUntil([&] {
                    return recorder->bytesWritten() == 2 * captured || recorder->writeFailed();
                }))
                return false;
        }
        return true;
    }
    std::vector<std::int16_t> voicePrefix(std::size_t n) const
    {
        // There is no range check: n may be at most the size of voice.
        return {voice.begin(), voice.begin() + static_cast<std::ptrdiff_t>(n)};
    }
};

// The header a take of `dataBytes` bytes must have, byte for byte.
QByteArray expectedHeader(std::uint32_t dataBytes)
{
    QByteArray h;
    // Puts the lowest byte first whatever the machine's own order: 44100 (0xAC44) in four bytes
    // becomes 44 AC 00 00.
    const auto le = [&h](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    h.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the sound.
    // Half a second is 44100 bytes of sound, so 44136 stands here.
    le(dataBytes + 36, 4);
    h.append("WAVEfmt ");
    le(16, 4);
    le(1, 2);  // PCM
    le(1, 2);  // mono
    le(44100, 4);
    // Bytes per second: 44100 frames of 2 bytes. The next two fields are the bytes of a frame and
    // the bits of a sample.
    le(88200, 4);
    le(2, 2);
    le(16, 2);
    h.append("data");
    le(dataBytes, 4);
    return h;
}

}  // namespace

TEST(VoiceRecorder, TakesHoldExactlyTheCapturedSamplesUnderAnExactHeader)
{
    for (const double seconds : {0.5, 12.0}) {
        SCOPED_TRACE(seconds);
        // A new Rig for each length puts the microphone back at the first sample of voice, which
        // the prefix comparison needs.
        Rig r;
        r.start();
        ASSERT_TRUE(r.recorder->isCapturing());
        EXPECT_NE(r.recorder->captureEventId(), 0);
        // Just created: both sizes 0.
        EXPECT_EQ(readBytes(r.path), expectedHeader(0).replace(4, 4, QByteArray(4, '\0')));
        ASSERT_TRUE(r.record(seconds));
        ASSERT_TRUE(r.recorder->StopRecording());
        EXPECT_FALSE(r.recorder->isCapturing());

        const auto data = static_cast<std::uint32_t>(2 * r.captured);
        const QByteArray bytes = readBytes(r.path);
        ASSERT_EQ(bytes.size(), qsizetype(data) + 44);
        EXPECT_EQ(bytes.left(44), expectedHeader(data));
        EXPECT_EQ(le32(bytes, 4), data + 36);
        EXPECT_TRUE(takeSamples(bytes) == r.voicePrefix(std::size_t(r.captured)))
            << "the take differs from what the microphone heard";
        EXPECT_FALSE(r.recorder->StopRecording()) << "a second stop changes nothing";
        EXPECT_TRUE(r.dialogs.shown().empty());
    }
}

TEST(VoiceRecorder, RecordingAgainReplacesTheTake)
{
    Rig r;
    r.start();
    ASSERT_TRUE(r.record(1.0));
    r.recorder->StopRecording();
    // No sound is rendered between the stop and this start, so the microphone has moved on by
    // exactly the first take's 44100 frames.
    r.start();
    EXPECT_EQ(QFileInfo(r.path).size(), 44) << "the first take is gone when the next starts";
    EXPECT_EQ(le32(readBytes(r.path), 40), 0u);
    ASSERT_TRUE(r.record(0.25));
    r.recorder->StopRecording();
    const QByteArray bytes = readBytes(r.path);
    EXPECT_EQ(bytes.size(), 44 + 2 * r.captured);
    EXPECT_EQ(bytes.left(44), expectedHeader(std::uint32_t(2 * r.captured)));
    // The second take starts where the microphone had got to.
    const std::vector<std::int16_t> second = takeSamples(bytes);
    // std::equal takes its length from the first range alone, so the size has to be settled
    // before.
    ASSERT_EQ(second.size(), std::size_t(r.captured));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), r.voice.begin() + 44100));
}

// A sound server's library may leave the process's umask at 077 while its connections start: the
// take and a newly saved song still get the mode the user's umask at start gives, and a file
// written again keeps its own.
TEST(VoiceRecorder, TakesAndSavedSongsGetTheUsersFileModeWhateverTheUmaskBecame)
{
    // A failed stat gives 0, so a missing file shows up as a wrong mode. The mask drops the file
    // type and keeps the permission bits.
    const auto modeOf = [](const QString& path) {
        struct stat st {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777)
                                                                     : 0u;
    };
    const mode_t before = ::umask(077);
    // The umask belongs to the whole process. The guard puts it back even when an ASSERT leaves
    // the test early, so later tests are not affected.
    const auto restore = qScopeGuard([before] { ::umask(before); });
    // With a starting umask of 022 this is 0644, while the 077 set above would give 0600.
    ASSERT_EQ(userFileMode(), 0666u & ~unsigned(before)) << "read at start, not now";
    Rig r;
    r.start();
    ASSERT_TRUE(r.record(0.25));
    r.recorder->StopRecording();
    EXPECT_EQ(modeOf(r.path), userFileMode());

    WaveContent song;
    song.reset(2, 44100);
    const QString saved = r.dir.filePath(QStringLiteral("song.wav"));
    QString error;
    ASSERT_TRUE(song.save(saved, &error)) << error.toStdString();
    EXPECT_EQ(modeOf(saved), userFileMode());
    ::chmod(QFile::encodeName(saved).constData(), 0600);  // the singer's choice
    // This save meets an existing file. With a starting umask of 022, treating it as a new one
    // would bring back 0644.
    ASSERT_TRUE(song.save(saved, &error));
    EXPECT_EQ(modeOf(saved), 0600u);
}

TEST(VoiceRecorder, AnUnwritablePathIsReportedAndNothingIsCaptured)
{
    Rig r;
    // The parent folder does not exist, so creating the file fails whoever runs the test;
    // permissions would not stop root.
    r.path = r.dir.filePath(QStringLiteral("no such folder/1.wav"));
    r.start();
    EXPECT_FALSE(r.recorder->isCapturing());
    EXPECT_EQ(r.recorder->captureEventId(), 0);
    // The ASSERT guards the indexing below, which would be out of range with no dialog shown.
    ASSERT_EQ(r.dialogs.shown().size(), 1u);
    const ShownDialog& box = r.dialogs.shown()[0];
    EXPECT_EQ(
        box.text,
        QStringLiteral("The program was not able to create the file. Please check that") + kCrLf2
            + r.path + kCrLf2
            + QStringLiteral("is a valid filename and ends with the .wav suffix. Also, please "
                             "make sure there is appropriate disk space on your hard drive."));
    EXPECT_EQ(box.title, QStringLiteral("Tunelarke"));
    EXPECT_EQ(box.buttons, MsgButtons::OK);
    EXPECT_EQ(box.icon, MsgIcon::None);
    EXPECT_FALSE(r.recorder->StopRecording());
}

TEST(VoiceRecorder, WithoutACaptureDeviceRecordingExplainsWhyAndKeepsTheBareHeader)
{
    // The device stays null here, and the recorder reports that with its own number 1002, not with
    // the input error handed to the backend.
    Rig r(kErrNoInput);
    r.start();
    EXPECT_FALSE(r.recorder->isCapturing());
    ASSERT_EQ(r.dialogs.shown().size(), 1u);
    const ShownDialog& box = r.dialogs.shown()[0];
    EXPECT_EQ(box.text, QStringLiteral("Cannot start recording. The error message was (1002) ")
                            + soundErrorText(kErrNoCaptureDevice));
    EXPECT_EQ(box.title, QStringLiteral("Cannot start recording"));
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_EQ(readBytes(r.path), expectedHeader(0).replace(4, 4, QByteArray(4, '\0')));

    // The device can also vanish between start-up and the recording: the server's reason is shown.
    Rig gone;
    // Changed only after the constructor has made the device, so the failure comes at the start of
    // the recording and is told as 1001 instead of 1002.
    gone.input.setSourceName(QStringLiteral("unplugged_microphone"));
    gone.start();
    EXPECT_FALSE(gone.recorder->isCapturing());
    ASSERT_EQ(gone.dialogs.shown().size(), 1u);
    EXPECT_EQ(gone.dialogs.shown()[0].text,
              QStringLiteral("Cannot start recording. The error message was (1001) ")
                  + soundErrorText(kErrNoInput));
}

TEST(VoiceRecorder, AFailedWriteKeepsAValidTakeOfWhatWasWrittenAndIsToldOnce)
{
    Rig r;
    r.start();
    ASSERT_TRUE(r.recorder->isCapturing());
    // The file may not grow past 100 000 bytes: the system refuses the write, as on a full disk.
    bool recorded = false;
    {
        FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.applied());
        // Three seconds would need 264600 bytes. Two steps make 88244 with the header, so the
        // limit is met in the third; the remaining steps are still rendered, and record returns
        // true through writeFailed.
        recorded = r.record(3.0);
    }
    // Checked outside the block, once the limit object is gone.
    ASSERT_TRUE(recorded);
    ASSERT_TRUE(r.recorder->writeFailed());
    r.recorder->StopRecording();

    ASSERT_EQ(r.dialogs.shown().size(), 1u) << "told once, not again at stop";
    const ShownDialog& box = r.dialogs.shown()[0];
    EXPECT_EQ(box.text,
              QStringLiteral("The program was not able to write to the file") + kCrLf2 + r.path
                  + kCrLf2
                  + QStringLiteral("Please make sure there is appropriate disk space on your hard "
                                   "drive. What was recorded up to now is kept."));
    EXPECT_EQ(box.title, QStringLiteral("Tunelarke"));
    EXPECT_EQ(box.icon, MsgIcon::None);
    EXPECT_EQ(box.buttons, MsgButtons::OK);

    const QByteArray bytes = readBytes(r.path);
    ASSERT_GT(bytes.size(), 44);
    ASSERT_LE(bytes.size(), 100000);
    // Taken from the file and not from captured, which also counts the frames that were never
    // written.
    const auto data = static_cast<std::uint32_t>(bytes.size() - 44);
    EXPECT_EQ(bytes.left(44), expectedHeader(data));
    EXPECT_EQ(data % 2, 0u);
    EXPECT_TRUE(takeSamples(bytes) == r.voicePrefix(data / 2)) << "what was kept is what was sung";
}
