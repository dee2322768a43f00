/*
 * Builds the main window over a silent engine and scripted dialogs, then checks how it wires its
 * parts together: sound events, closing, caption, recording input, recorder and take player. Sound
 * events are signalled on the engine, wait there until drained, and reach the handler registered
 * under their id; the recorder's byte count is brought up to date through the same callback. Each
 * test declares the dialogs and the engine before the window, because the window holds references
 * to both and must be destroyed first.
 */
#include "app/frmsing.h"
#include "app/ControlGeometry.h"
#include "engine/AudioEngine.h"
#include "engine/NullBackend.h"
#include "engine/SoundBuffer.h"
#include "karaoke/LyricDisplay.h"
#include "karaoke/LyricPanel.h"
#include "karaoke/LyricsScreen.h"
#include "platform/AppPaths.h"
#include "platform/ScriptedDialogs.h"
#include "support/OfflineEngine.h"
#include "support/SharedSoundFont.h"
#include "support/TakeFile.h"
#include "voice/TakePlayer.h"
#include "voice/VoiceRecorder.h"
#include "widgets/NCTWavPlayer.h"
#include "widgets/StatusLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace tunelarke;

using test::silentEngine;

// Handlers are looked up by id and not by order of registration: 3 is set before 7, yet calling 7
// and then 3 records {7, 3}.
TEST(frmsing, DispatchesSoundEventsByIdToTheirHandler)
{
    ScriptedDialogs dialogs;
    auto engine = silentEngine();
    frmsing window(*engine, test::sharedSoundFont(), dialogs);
    std::vector<int> ran;
    window.setEventHandler(3, [&] { ran.push_back(3); });
    window.setEventHandler(7, [&] { ran.push_back(7); });

    window.DirectXEvent8_DXCallback(7);
    window.DirectXEvent8_DXCallback(3);
    window.DirectXEvent8_DXCallback(99);  // nobody listens: ignored
    // Setting an empty handler is how one is removed; the call that follows must add nothing to
    // the list.
    window.setEventHandler(7, {});
    window.DirectXEvent8_DXCallback(7);  // removed
    EXPECT_EQ(ran, (std::vector<int>{7, 3}));
}

// Closing asks first. Each answer has to be scripted before close() is called, because the
// question is put and answered inside that call.
TEST(frmsing, ClosesCleanly)
{
    ScriptedDialogs dialogs;
    auto engine = silentEngine();
    // The window is on the heap because WA_DeleteOnClose makes Qt delete it. The QPointer turns
    // null when that happens, which is how the test sees it.
    QPointer<frmsing> window = new frmsing(*engine, test::sharedSoundFont(), dialogs);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    dialogs.answerMessage(MsgAnswer::Cancel);
    EXPECT_FALSE(window->close());  // the singer changed their mind
    EXPECT_TRUE(window->isVisible());
    dialogs.answerMessage(MsgAnswer::OK);
    EXPECT_TRUE(window->close());
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("     Do you want to exit ?"));
    // Qt only posts the deletion, and no event loop runs here to carry it out, so the deferred
    // delete is delivered by hand. Without this the pointer would still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(frmsing, SoundEventsReachTheirHandlerThroughTheDispatcher)
{
    ScriptedDialogs dialogs;
    auto engine = silentEngine();
    frmsing window(*engine, test::sharedSoundFont(), dialogs);
    int runs = 0;
    const int id = window.createEvent([&] { ++runs; });
    // The id comes from the window here instead of being picked by the test; 0 would mean that no
    // event was made.
    ASSERT_NE(id, 0);
    engine->signalEvent(id);  // as the audio thread would
    engine->drainEvents();    // as the UI timer does
    EXPECT_EQ(runs, 1);
    // Once destroyed, the id must be dead on both roads, through the engine's queue and by a
    // direct callback, so the count stays at 1.
    window.destroyEvent(id);
    engine->signalEvent(id);
    engine->drainEvents();
    window.DirectXEvent8_DXCallback(id);
    EXPECT_EQ(runs, 1);
}

TEST(frmsing, TheCaptionSaysWhenNoSoundServerAnswered)
{
    ScriptedDialogs dialogs;
    auto engine = silentEngine();
    frmsing window(*engine, test::sharedSoundFont(), dialogs);
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Tunelarke ")));
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("no sound server")));
    // caption() takes whether a sound server answered, so both wordings can be checked although
    // the silent engine gives the window only one of them.
    EXPECT_FALSE(frmsing::caption(true).contains(QStringLiteral("no sound server")));
}

TEST(frmsing, TheWaveComponentsShareTheProgramsRecordingInput)
{
    ScriptedDialogs dialogs;
    auto engine = silentEngine();
    frmsing window(*engine, test::sharedSoundFont(), dialogs);
    // Start-up chose the input in force, the server's default, from the source list.
    EXPECT_EQ(window.recordingInput().sourceName(), NullBackend::inputName());
    // NCT2 changes the input here and NCT1 changes it back below, while both results are read from
    // the window's single recordingInput(). An empty source name stands for the server's default.
    window.NCT2().setDevice2(0);  // the other component choosing the default moves it back
    EXPECT_TRUE(window.recordingInput().sourceName().isEmpty());
    // Until a source is asked for, the current one is the input in force.
    EXPECT_EQ(window.NCT1().SourceIndex(), 0);
    window.NCT1().setSourceSelected(true);
    EXPECT_EQ(window.recordingInput().sourceName(), NullBackend::inputName());
}

TEST(frmsing, ListsTheCaptureDeviceAndRecordsTheTakeNamedInTxtPathToFile)
{
    ScriptedDialogs dialogs;
    auto engine = silentEngine();
    frmsing window(*engine, test::sharedSoundFont(), dialogs);
    const auto box = [&](const char* name) {
        return window.findChild<QComboBox*>(QString::fromLatin1(name));
    };
    ASSERT_NE(box("cbxDeviceList"), nullptr);
    EXPECT_EQ(box("cbxDeviceList")->currentText(), NullBackend::inputDescription());
    EXPECT_EQ(box("cbxSamplesPerSecond")->currentText(), QStringLiteral("44 100"));
    EXPECT_EQ(box("cbxBitsPerSample")->currentText(), QStringLiteral("16"));
    EXPECT_EQ(box("cbxWaveType")->currentText(), QStringLiteral("Stereo"));
    // The box starts out with the transport's take path. The recorder is given no path of its own
    // below, so changing this text is what sends the recording elsewhere.
    EXPECT_EQ(window.txtPathToFile().text(), window.transport().takePath);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.wav"));
    window.txtPathToFile().setText(path);
    window.recorder().StartRecording();
    ASSERT_TRUE(window.recorder().isCapturing());
    // 22050 frames give 44100 bytes of sound, two bytes a frame, and the file adds a 44-byte
    // header: 44144 in all.
    engine->renderOffline(22050);
    // The writer appends on its own; the recorder learns of it through the window's event callback.
    QElapsedTimer clock;
    clock.start();
    // Waits for the file itself to grow, for at most five seconds. Sleeping runs none of the
    // window's events, so the recorder's own count is still 0 below although the bytes are already
    // in the file.
    while (QFileInfo(path).size() < 44 + 44100 && clock.elapsed() < 5000)
        QThread::msleep(5);
    EXPECT_EQ(window.recorder().bytesWritten(), 0);
    // Delivers the capture event by hand. Only now does the recorder take in the 44100 bytes.
    window.DirectXEvent8_DXCallback(window.recorder().captureEventId());
    EXPECT_EQ(window.recorder().bytesWritten(), 44100);
    EXPECT_TRUE(window.recorder().StopRecording());
    EXPECT_EQ(QFileInfo(path).size(), 44 + 44100);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST(frmsing, MakesTheTakePlayerAtStartAndLoadingATakeLeavesTheLyricsScreenOpen)
{
    ScriptedDialogs dialogs;
    auto engine = silentEngine();
    frmsing window(*engine, test::sharedSoundFont(), dialogs);
    // Qt reports a child of a hidden window as not visible, so the window has to be shown for the
    // hidden-control checks below to mean anything.
    window.show();
    ASSERT_NE(window.takePlayer().takeBuffer(), nullptr);
    // The player already holds a buffer before any take exists. Its size differs from that of the
    // take written below, so the two can't be confused.
    EXPECT_EQ(window.takePlayer().takeBuffer()->sizeBytes(), 264600);
    auto* slider = window.findChild<QSlider*>(QStringLiteral("sldPlayVolumeControl"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(slider->minimum(), -5000);
    auto* chkLoop = window.findChild<QCheckBox*>(QStringLiteral("chkLoop"));
    ASSERT_NE(chkLoop, nullptr);
    EXPECT_EQ(chkLoop->text(), QStringLiteral("Loop Sound"));
    EXPECT_FALSE(chkLoop->isChecked());
    const auto button = [&](const char* name) {
        return window.findChild<QPushButton*>(QString::fromLatin1(name));
    };
    const std::pair<const char*, const char*> hiddenButtons[] = {{"Command1", "load (called)"},
                                                                 {"Command2", "Process(called)"},
                                                                 {"Command21", "21"},
                                                                 {"Command23", "23"}};
    for (const auto& [name, caption] : hiddenButtons) {
        ASSERT_NE(button(name), nullptr) << name;
        EXPECT_EQ(button(name)->text(), QString::fromLatin1(caption));
        EXPECT_FALSE(button(name)->isVisible());
    }
    EXPECT_FALSE(slider->isVisible());
    EXPECT_FALSE(chkLoop->isVisible());
    auto* mnuPop = window.findChild<QMenu*>(QStringLiteral("mnuPop"));
    ASSERT_NE(mnuPop, nullptr);
    EXPECT_EQ(mnuPop->title(), QStringLiteral("pop"));
    ASSERT_EQ(mnuPop->actions().size(), 2);
    EXPECT_EQ(mnuPop->actions()[0]->text(), QStringLiteral("Remove"));
    EXPECT_EQ(mnuPop->actions()[1]->text(), QStringLiteral("Change Settings..."));
    auto* lstUse = window.findChild<QListWidget*>(QStringLiteral("lstUse"));
    ASSERT_NE(lstUse, nullptr);
    EXPECT_TRUE(lstUse->isVisible());

    // The take loads from the transport's take path; the singer's lyrics screen stays open.
    QTemporaryDir dir;
    window.transport().takePath = dir.filePath(QStringLiteral("1.wav"));
    // 44100 samples of two bytes each make the 88200 bytes expected of the new buffer.
    ASSERT_TRUE(
        test::writePcm16(window.transport().takePath, std::vector<std::int16_t>(44100, 1000)));
    window.lyrics().Form1().show();
    const SoundBuffer* before = window.takePlayer().takeBuffer();
    // click() works on a hidden button as long as it is enabled, so these two still run their
    // commands. Command1 goes first, since it loads the take that Command2 processes.
    button("Command1")->click();
    button("Command2")->click();
    EXPECT_NE(window.takePlayer().takeBuffer(), before);
    EXPECT_EQ(window.takePlayer().takeBuffer()->sizeBytes(), 88200);
    EXPECT_EQ(lstUse->count(), 4);
    EXPECT_TRUE(window.lyrics().hasForm1());
    EXPECT_TRUE(window.lyrics().Form1().isVisible());
    EXPECT_TRUE(dialogs.shown().empty());
}
