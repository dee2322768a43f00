// A capture device: the input the voice is recorded from.
#include "CaptureDevice.h"

#include "AudioEngine.h"
#include "InputChoice.h"

#include <pulse/def.h>

namespace tunelarke
{

// Nothing is asked of the server here. The input choice is kept by reference, so it must outlive
// the device.
CaptureDevice::CaptureDevice(AudioEngine& engine, const InputChoice& input, QString identifier)
    : m_engine(engine), m_client(engine, "CaptureDevice"), m_input(input),
      m_identifier(std::move(identifier))
{
}

std::vector<CaptureDeviceEntry> CaptureDevice::enumerate(AudioEngine& engine,
                                                         const InputChoice& input)
{
    InputDescription description;
    // With no error wanted, a failed query and an empty description both fall through to the plain
    // name, so the list is never empty.
    if (engine.describeInput(input.sourceName(), &description, nullptr)
        && !description.description.isEmpty())
        return {CaptureDeviceEntry{description.description, QString()}};
    return {CaptureDeviceEntry{QStringLiteral("Recording input"), QString()}};
}

std::unique_ptr<CaptureDevice> CaptureDevice::create(AudioEngine& engine, const InputChoice& input,
                                                     const QString& identifier, SoundError* error)
{
    std::unique_ptr<CaptureDevice> device(new CaptureDevice(engine, input, identifier));
    // Only whether the input answers matters, so no description is taken; on failure the new
    // device is destroyed on return.
    if (!engine.describeInput(device->sourceName(), nullptr, error))
        return nullptr;
    return device;
}

bool CaptureDevice::isMissingDeviceError(int number)
{
    // Other errors, such as PA_ERR_ACCESS, give false.
    switch (number) {
    case kErrNoInput:
    case PA_ERR_NOENTITY:      // no such input
    case PA_ERR_NOTSUPPORTED:  // the server cannot record
    case PA_ERR_NOTIMPLEMENTED:
    case PA_ERR_INVALID:
        return true;
    default:
        return false;
    }
}

QString CaptureDevice::sourceName() const
{
    // Worked out anew on each call, so with an empty identifier a changed choice shows at once,
    // while a given identifier stays fixed.
    return m_identifier.isEmpty() ? m_input.sourceName() : m_identifier;
}

bool CaptureDevice::GetCaps(CaptureCaps* caps, SoundError* error) const
{
    InputDescription description;
    if (!m_engine.describeInput(sourceName(), &description, error))
        return false;
    // On failure the caller's caps stay untouched; only the channel count comes from the server.
    if (caps)
        *caps = CaptureCaps{description.channels, kAllFormats};
    return true;
}

std::shared_ptr<CaptureStream> CaptureDevice::startCapture(std::size_t capacityFrames,
                                                           SoundError* error)
{
    // One channel, whatever count GetCaps reports.
    return m_engine.openCapture(sourceName(), error, capacityFrames, 1);
}

void CaptureDevice::stopCapture(const std::shared_ptr<CaptureStream>& stream)
{
    // The stream alone identifies the capture, so a changed input choice does not matter here.
    m_engine.closeCapture(stream);
}

}  // namespace tunelarke
