// The list of capture devices and the capture object the recorder uses.
#pragma once

#include "engine/AudioBackend.h"
#include "engine/EngineClient.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;

namespace tunelarke
{

class AudioEngine;
class CaptureDevice;
class Dialogs;
class RecordingInput;

// One entry of the device list.
struct CaptureDeviceRecord {
    QString description;  // also the text of its entry
    QString identifier;   // empty: the program's recording input
    std::int32_t channels = 0;
    std::int32_t formatBits = 0;  // the twelve standard format bits the device accepts
};

// The capture device list of the main window and its three format lists, and the capture object
// made for the device chosen there, which the voice recorder records from. The format lists only
// show what the device accepts: takes are always 44100 Hz, 16 bits, mono. UI thread only.
class CaptureDeviceList final : public QObject
{
    Q_OBJECT
  public:
    struct Controls {
        QComboBox* cbxDeviceList;
        QComboBox* cbxSamplesPerSecond;
        QComboBox* cbxBitsPerSample;
        QComboBox* cbxWaveType;
    };

    CaptureDeviceList(AudioEngine& engine, const RecordingInput& input, Dialogs& dialogs,
                      Controls controls, QObject* parent = nullptr);
    ~CaptureDeviceList() override;

    // Start-up: lists the device, tells the user when its capabilities cannot be read (unless
    // there is simply no device), selects it and fills the format lists for it.
    void EnumerateCaptureDevices();
    // Fills the format lists from the record of entry `index` and makes the capture object for
    // the entry selected. False, with the server's error, when the capture object cannot be made;
    // there is then none, and recording reports it.
    bool FillCaptureFormats(int index, SoundError* error = nullptr);
    // Adds to the three lists, once each, the texts of the formats set in `formatBits`, richest
    // first, and selects the first text of each list that has any.
    static void fillFormatLists(std::int32_t formatBits, QComboBox& rates, QComboBox& sizes,
                                QComboBox& modes);
    // True when the list has an entry equal to `text`, case aside.
    static bool ListContains(const QComboBox& list, const QString& text);

    const std::vector<CaptureDeviceRecord>& records() const { return m_records; }
    // The capture object for the chosen device, or null.
    std::shared_ptr<CaptureDevice> captureObject() const { return m_captureObject; }

  private:
    void deviceTextChanged();
    void recordingInputChanged();
    bool createCaptureObject(SoundError* error);

    AudioEngine& m_engine;
    EngineClient m_client;
    const RecordingInput& m_input;
    Dialogs& m_dialogs;
    Controls m_controls;
    std::vector<CaptureDeviceRecord> m_records;
    std::shared_ptr<CaptureDevice> m_captureObject;
};

}  // namespace tunelarke
