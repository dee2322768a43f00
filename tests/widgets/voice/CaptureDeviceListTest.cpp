// The capture device list and its format lists, on the null backend.
#include "voice/CaptureDeviceList.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureDevice.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "platform/RecordingInput.h"
#include "platform/ScriptedDialogs.h"

#include <QComboBox>

#include <gtest/gtest.h>

using namespace tunelarke;

namespace
{

// The texts come back in box order with any repeats, so one comparison against an expected list
// checks content, order and duplicates together.
QStringList texts(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}

// controls() hands out the addresses of this object's own boxes, so a Lists must stay in place and
// outlive the CaptureDeviceList built on it. The tests declare it first for that reason, since
// locals are destroyed in reverse order.
struct Lists {
    QComboBox device, rates, sizes, modes;
    CaptureDeviceList::Controls controls() { return {&device, &rates, &sizes, &modes}; }
};

std::unique_ptr<AudioEngine> nullEngine(int inputError = 0)
{
    NullBackendOptions options;
    options.realtime = false;
    options.inputError = inputError;
    return createNullEngine(options);
}

}  // namespace

TEST(CaptureFormats, EachSetBitAddsItsTextsOnceRichestFirst)
{
    struct Case {
        std::int32_t bits;
        QStringList rates, sizes, modes;
    };
    // The order follows the bits from the highest down and is not a sort of the texts. For 256 |
    // 8, bit 256 comes first and gives 44 100, 8 and Mono; bit 8 then adds 11 025, 16 and Stereo
    // behind them. That is why "8" stands before "16" there, while 4095 puts "16" first.
    const Case cases[] = {
        {4095, {"44 100", "22 050", "11 025"}, {"16", "8"}, {"Stereo", "Mono"}},
        {2048, {"44 100"}, {"16"}, {"Stereo"}},
        {0, {}, {}, {}},
        {1 | 4 | 16, {"22 050", "11 025"}, {"8", "16"}, {"Mono"}},
        {256 | 8, {"44 100", "11 025"}, {"8", "16"}, {"Mono", "Stereo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // Fresh boxes for each case, so no texts or selection carry over from the case before.
        Lists l;
        CaptureDeviceList::fillFormatLists(c.bits, l.rates, l.sizes, l.modes);
        EXPECT_EQ(texts(l.rates), c.rates);
        EXPECT_EQ(texts(l.sizes), c.sizes);
        EXPECT_EQ(texts(l.modes), c.modes);
        // The first text of each list is selected; an empty list selects nothing.
        for (QComboBox* box : {&l.rates, &l.sizes, &l.modes})
            EXPECT_EQ(box->currentIndex(), box->count() > 0 ? 0 : -1);
    }
}

TEST(CaptureFormats, ListContainsComparesWithoutCase)
{
    QComboBox box;
    box.addItems({QStringLiteral("44 100"), QStringLiteral("Stereo")});
    EXPECT_TRUE(CaptureDeviceList::ListContains(box, QStringLiteral("STEREO")));
    EXPECT_TRUE(CaptureDeviceList::ListContains(box, QStringLiteral("44 100")));
    EXPECT_FALSE(CaptureDeviceList::ListContains(box, QStringLiteral("Mono")));
    EXPECT_FALSE(CaptureDeviceList::ListContains(QComboBox(), QStringLiteral("Mono")));
}

TEST(CaptureDeviceList, ListsTheRecordingInputWithEveryFormatAndMakesTheCaptureObject)
{
    auto engine = nullEngine();
    RecordingInput input;
    ScriptedDialogs dialogs;
    Lists l;
    CaptureDeviceList list(*engine, input, dialogs, l.controls());
    list.EnumerateCaptureDevices();

    EXPECT_EQ(texts(l.device), QStringList{NullBackend::inputDescription()});
    EXPECT_EQ(l.device.currentIndex(), 0);
    EXPECT_FALSE(l.device.isEditable());
    // Must stop the test on failure, because the checks below index the first record.
    ASSERT_EQ(list.records().size(), 1u);
    EXPECT_EQ(list.records()[0].description, NullBackend::inputDescription());
    EXPECT_TRUE(list.records()[0].identifier.isEmpty());
    EXPECT_EQ(list.records()[0].channels, 2);
    // All twelve low bits are set, the same mask as the first case of the format test, so the
    // richest text of each list is the one selected below.
    EXPECT_EQ(list.records()[0].formatBits, 4095);
    EXPECT_EQ(l.rates.currentText(), QStringLiteral("44 100"));
    EXPECT_EQ(l.sizes.currentText(), QStringLiteral("16"));
    EXPECT_EQ(l.modes.currentText(), QStringLiteral("Stereo"));
    ASSERT_NE(list.captureObject(), nullptr);
    EXPECT_TRUE(dialogs.shown().empty());

    // An empty identifier follows the recording input in force.
    input.setSourceName(NullBackend::inputName());
    // The source name is set after the capture object was made, so this holds only if the object
    // takes up the later name and not one fixed during enumeration.
    EXPECT_EQ(list.captureObject()->sourceName(), NullBackend::inputName());
}

TEST(CaptureDeviceList, WithoutAnInputStartsQuietlyWithNothingListed)
{
    // This error code means an empty result without a dialog; kErrInputFailed in the next test
    // leaves the lists just as empty but must show one.
    auto engine = nullEngine(kErrNoInput);
    RecordingInput input;
    ScriptedDialogs dialogs;
    Lists l;
    CaptureDeviceList list(*engine, input, dialogs, l.controls());
    list.EnumerateCaptureDevices();

    EXPECT_EQ(l.device.count(), 0);
    // Counts cannot be negative, so a sum of 0 means that all three lists are empty.
    EXPECT_EQ(l.rates.count() + l.sizes.count() + l.modes.count(), 0);
    EXPECT_TRUE(list.records().empty());
    EXPECT_EQ(list.captureObject(), nullptr);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST(CaptureDeviceList, AnInputWhoseCapabilitiesCannotBeReadIsReported)
{
    auto engine = nullEngine(kErrInputFailed);
    RecordingInput input;
    ScriptedDialogs dialogs;
    Lists l;
    CaptureDeviceList list(*engine, input, dialogs, l.controls());
    list.EnumerateCaptureDevices();

    // Exactly one dialog, and a hard stop otherwise, since the reference below needs an element to
    // bind to.
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const ShownDialog& box = dialogs.shown()[0];
    EXPECT_EQ(box.text, QStringLiteral("Unable to get capabilities of device Recording input"));
    EXPECT_EQ(box.title, QStringLiteral("Unable to get device capabilities"));
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_EQ(box.buttons, MsgButtons::OK);
    EXPECT_EQ(l.device.count(), 0);
    EXPECT_EQ(list.captureObject(), nullptr);
}
