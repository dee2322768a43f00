// The list of capture devices and the capture object the recorder uses.
#include "CaptureDeviceList.h"

#include "engine/AudioEngine.h"
#include "engine/CaptureDevice.h"
#include "platform/Dialogs.h"
#include "platform/RecordingInput.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <array>

namespace tunelarke
{

namespace
{

// One bit of the device's format mask with the text it adds to each of the three lists. The bits
// are distinct powers of two, so a mask can hold several formats at once.
struct FormatBit {
    std::int32_t bit;
    const char* rate;
    const char* bits;
    const char* channels;
};

// From the richest format down, so that the lists start with the best one.
constexpr std::array<FormatBit, 12> kFormatBits{{
    {2048, "44 100", "16", "Stereo"},
    {1024, "44 100", "16", "Mono"},
    {512, "44 100", "8", "Stereo"},
    {256, "44 100", "8", "Mono"},
    {128, "22 050", "16", "Stereo"},
    {64, "22 050", "16", "Mono"},
    {32, "22 050", "8", "Stereo"},
    {16, "22 050", "8", "Mono"},
    {8, "11 025", "16", "Stereo"},
    {4, "11 025", "16", "Mono"},
    {2, "11 025", "8", "Stereo"},
    {1, "11 025", "8", "Mono"},
}};

// Several formats share a text: with mask 3072 (2048 + 1024) the rate "44 100" comes up twice and
// is listed once.
void addOnce(QComboBox& list, const char* text)
{
    const QString t = QString::fromLatin1(text);
    if (!CaptureDeviceList::ListContains(list, t))
        list.addItem(t);
}

}  // namespace

// The controls are borrowed and used at once, so none may be null. Two signals drive the object
// from here on: a new device text remakes the capture object, and a change of recording input
// renames its entry.
CaptureDeviceList::CaptureDeviceList(AudioEngine& engine, const RecordingInput& input,
                                     Dialogs& dialogs, Controls controls, QObject* parent)
    : QObject(parent), m_engine(engine), m_client(engine, "CaptureDeviceList"), m_input(input),
      m_dialogs(dialogs), m_controls(controls)
{
    m_controls.cbxDeviceList->setEditable(false);
    connect(m_controls.cbxDeviceList, &QComboBox::currentTextChanged, this,
            &CaptureDeviceList::deviceTextChanged);
    connect(&m_input, &RecordingInput::changed, this, &CaptureDeviceList::recordingInputChanged);
}

CaptureDeviceList::~CaptureDeviceList() = default;

// The entry and its record are appended together, so entry i of the list and m_records[i] describe
// the same device. The other methods rely on that when they use a list index on the records.
void CaptureDeviceList::EnumerateCaptureDevices()
{
    const std::vector<CaptureDeviceEntry> entries = CaptureDevice::enumerate(m_engine, m_input);
    // Only the first entry: the program records from one device.
    if (!entries.empty()) {
        const CaptureDeviceEntry& first = entries.front();
        SoundError error;
        CaptureCaps caps;
        // This object only serves to read the capabilities. It is released at the end of the
        // block, before FillCaptureFormats makes the one that is kept.
        auto device = CaptureDevice::create(m_engine, m_input, first.identifier, &error);
        // GetCaps runs only if the device was made, so `error` comes from whichever of the two
        // steps failed.
        if (device && device->GetCaps(&caps, &error)) {
            // Adding the first entry to an empty combo box selects it and emits
            // currentTextChanged. Unblocked, that would ask for a capture object before the record
            // below exists.
            const QSignalBlocker block(m_controls.cbxDeviceList);
            m_controls.cbxDeviceList->addItem(first.description);
            m_records.push_back(CaptureDeviceRecord{first.description, first.identifier,
                                                    caps.channels,
                                                    static_cast<std::int32_t>(caps.formats)});
        } else if (!CaptureDevice::isMissingDeviceError(error.number)) {
            m_dialogs.MsgBox(QStringLiteral("Unable to get capabilities of device ")
                                 + first.description,
                             QStringLiteral("Unable to get device capabilities"), MsgButtons::OK,
                             MsgIcon::Critical);
        }
    }
    if (m_controls.cbxDeviceList->count() > 0) {
        {
            // Blocked so that the capture object is made once, by FillCaptureFormats, and not also
            // by the text change.
            const QSignalBlocker block(m_controls.cbxDeviceList);
            m_controls.cbxDeviceList->setCurrentIndex(0);
        }
        FillCaptureFormats(0);
    }
}

bool CaptureDeviceList::FillCaptureFormats(int index, SoundError* error)
{
    // An index outside the records ends here, with the lists, the current capture object and
    // `error` left as they were.
    if (index < 0 || index >= static_cast<int>(m_records.size()))
        return false;
    fillFormatLists(m_records[static_cast<std::size_t>(index)].formatBits,
                    *m_controls.cbxSamplesPerSecond, *m_controls.cbxBitsPerSample,
                    *m_controls.cbxWaveType);
    return createCaptureObject(error);
}

void CaptureDeviceList::fillFormatLists(std::int32_t formatBits, QComboBox& rates, QComboBox& sizes,
                                        QComboBox& modes)
{
    // The lists are filled independently. Mask 2049 (2048 + 1) gives the rates 44 100 and 11 025,
    // the sizes 16 and 8, and both modes, so not every combination shown is a format of the
    // device. Existing entries are not cleared.
    for (const FormatBit& f : kFormatBits) {
        if ((formatBits & f.bit) == 0)
            continue;
        addOnce(rates, f.rate);
        addOnce(sizes, f.bits);
        addOnce(modes, f.channels);
    }
    // A mask with none of the twelve bits adds nothing, and a list that is empty keeps no
    // selection.
    for (QComboBox* list : {&rates, &sizes, &modes})
        if (list->count() > 0)
            list->setCurrentIndex(0);
}

bool CaptureDeviceList::ListContains(const QComboBox& list, const QString& text)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void CaptureDeviceList::recordingInputChanged()
{
    // The entry that stands for the recording input names the input now in force, so the list
    // always says what the next take is recorded from.
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        // A record with its own identifier does not follow the recording input and keeps its name.
        if (!m_records[i].identifier.isEmpty())
            continue;
        InputDescription now;
        // If the input cannot be described or has no name, the last known text stays in place.
        if (!m_engine.describeInput(m_input.sourceName(), &now, nullptr)
            || now.description.isEmpty())
            continue;
        m_records[i].description = now.description;
        m_records[i].channels = now.channels;
        // The signal is deliberately left unblocked in effect: when the selected entry's text
        // really changes, Qt emits currentTextChanged, and deviceTextChanged then makes a capture
        // object for the new input. The record is updated first.
        m_controls.cbxDeviceList->setItemText(static_cast<int>(i), now.description);
    }
}

void CaptureDeviceList::deviceTextChanged()
{
    // A device that cannot be opened leaves no capture object; recording then says why.
    createCaptureObject(nullptr);
}

bool CaptureDeviceList::createCaptureObject(SoundError* error)
{
    // The old object is let go before anything can fail, so no failure leaves a stale one behind.
    // Whoever still holds a shared pointer from captureObject() keeps that object alive.
    m_captureObject.reset();
    const int selected = m_controls.cbxDeviceList->currentIndex();
    // currentIndex() is -1 when nothing is selected. `error` may be null, as it is when the call
    // comes from deviceTextChanged.
    if (selected < 0 || selected >= static_cast<int>(m_records.size())) {
        if (error)
            *error = SoundError{kErrNoInput, soundErrorText(kErrNoInput)};
        return false;
    }
    m_captureObject = CaptureDevice::create(
        m_engine, m_input, m_records[static_cast<std::size_t>(selected)].identifier, error);
    return m_captureObject != nullptr;
}

}  // namespace tunelarke
