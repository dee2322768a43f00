// The voice recorder: a take from the capture device, placed on the engine clock.
#include "VoiceRecorder.h"

#include "engine/FileAccess.h"

#include "TakeWriter.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureDevice.h"
#include "engine/CaptureStream.h"
#include "engine/EventHost.h"
#include "platform/Dialogs.h"
#include "widgets/BusyPointer.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tunelarke
{

namespace
{

const QString kCrLf2 = QStringLiteral("\r\n\r\n");

}  // namespace

VoiceRecorder::VoiceRecorder(AudioEngine& engine, EventHost& events, Dialogs& dialogs,
                             std::function<QString()> takePath,
                             std::function<std::shared_ptr<CaptureDevice>()> captureObject)
    : m_engine(engine), m_client(engine, "VoiceRecorder"), m_events(events), m_dialogs(dialogs),
      m_takePath(std::move(takePath)), m_captureObject(std::move(captureObject))
{
}

VoiceRecorder::~VoiceRecorder()
{
    // A recording still running when the program ends is kept, complete.
    if (isCapturing())
        StopRecording();
}

void VoiceRecorder::StartRecording()
{
    // A second start without a stop would leave the first take open: end it first.
    if (isCapturing())
        StopRecording();
    m_bytesWritten = 0;
    m_firstEngineFrame = -1;
    m_failureReported = false;

    const WaveFormat format = kCaptureFormat;
    if (!CreateTakeFile(format))
        return;

    SoundError error{kErrNoCaptureDevice, soundErrorText(kErrNoCaptureDevice)};
    std::shared_ptr<CaptureDevice> device = m_captureObject ? m_captureObject() : nullptr;
    std::shared_ptr<CaptureStream> capture;
    if (device)
        capture = device->startCapture(std::size_t(kRingSeconds) * format.samplesPerSec, &error);
    if (!capture) {
        // The take file stays, with its header alone.
        ::close(m_fd);
        m_fd = -1;
        showCannotStart(error);
        return;
    }
    m_device = std::move(device);
    m_capture = std::move(capture);
    m_captureEventId = m_events.createEvent([this] { captureStep(); });
    m_writer = std::make_unique<TakeWriter>(m_engine, m_fd, m_capture, m_captureEventId);
    m_writer->start();
}

bool VoiceRecorder::CreateTakeFile(const WaveFormat& format)
{
    m_path = m_takePath ? m_takePath() : QString();
    const QByteArray path = QFile::encodeName(m_path);
    bool ok = !m_path.isEmpty();
    // Every recording starts a new take: the last one goes.
    if (ok && ::unlink(path.constData()) != 0 && errno != ENOENT)
        ok = false;
    if (ok)
        m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = ok && m_fd >= 0;
    if (ok)
        giveUserFileMode(m_fd);
    if (ok) {
        // In three writes: the RIFF and format chunk heads, the format, the data chunk head.
        auto header = TakeWriter::header(format, 0);
        std::fill(header.begin() + 4, header.begin() + 8, 0);  // both sizes 0 until there is sound
        ok = TakeWriter::writeAll(m_fd, header.data(), 20)
             && TakeWriter::writeAll(m_fd, header.data() + 20, 16)
             && TakeWriter::writeAll(m_fd, header.data() + 36, 8);
    }
    if (ok)
        return true;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_dialogs.MsgBox(
        QStringLiteral("The program was not able to create the file. Please check that") + kCrLf2
            + m_path + kCrLf2
            + QStringLiteral("is a valid filename and ends with the .wav suffix. Also, "
                             "please make sure there is appropriate disk space on your "
                             "hard drive."),
        QString::fromLatin1(kProgramTitle), MsgButtons::OK, MsgIcon::None);
    return false;
}

void VoiceRecorder::showCannotStart(const SoundError& error)
{
    m_dialogs.MsgBox(QStringLiteral("Cannot start recording. The error message was (")
                         + QString::number(error.number) + QStringLiteral(") ") + error.text,
                     QStringLiteral("Cannot start recording"), MsgButtons::OK, MsgIcon::Critical);
}

void VoiceRecorder::captureStep()
{
    if (!m_writer)
        return;
    m_bytesWritten = m_writer->bytesWritten();
    m_firstEngineFrame = m_writer->firstEngineFrame();
    if (m_writer->failed())
        reportWriteFailure();
}

void VoiceRecorder::reportWriteFailure()
{
    // Once per take; the box waits for the user while the program goes on.
    if (m_failureReported)
        return;
    m_failureReported = true;
    m_dialogs.MsgBox(
        QStringLiteral("The program was not able to write to the file") + kCrLf2 + m_path + kCrLf2
            + QStringLiteral("Please make sure there is appropriate disk space on your hard "
                             "drive. What was recorded up to now is kept."),
        QString::fromLatin1(kProgramTitle), MsgButtons::OK, MsgIcon::None);
}

bool VoiceRecorder::StopRecording()
{
    if (!m_writer)
        return false;
    BusyPointer busy;
    // Capture ends first, so that the writer's last round takes everything that was captured.
    m_device->stopCapture(m_capture);
    m_writer->finish();
    m_bytesWritten = m_writer->bytesWritten();
    m_firstEngineFrame = m_writer->firstEngineFrame();
    m_gaps = m_capture->gaps();
    m_lostFrames = m_capture->lostFrames();
    if (m_gaps > 0)
        qWarning(
            "The sound server lost %llu piece(s) of the take, %.1f ms in all; silence stands in "
            "their place, so the rest of the take stays with the music.",
            static_cast<unsigned long long>(m_gaps),
            double(m_lostFrames) * 1000.0 / AudioEngine::kSampleRate);
    const bool failed = m_writer->failed();
    m_writer.reset();
    if (m_captureEventId != 0)
        m_events.destroyEvent(m_captureEventId);
    m_captureEventId = 0;
    TakeWriter::writeSizes(m_fd, m_bytesWritten);
    ::close(m_fd);
    m_fd = -1;
    m_capture.reset();
    m_device.reset();
    if (failed)
        reportWriteFailure();
    return true;
}

}  // namespace tunelarke
