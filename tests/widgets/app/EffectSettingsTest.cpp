// The effect settings through the main window on an offline engine: the chain set once, the
// records each dialog gives at the start-up slider values, the reverb values kept, the dialogs
// used again instead of piling up, the menu's settings window, and what the effects sound like.
#include "voice/EffectSettings.h"
#include "app/frmsing.h"
#include "engine/AudioEngine.h"
#include "engine/SoundBuffer.h"
#include "engine/fx/Compressor.h"
#include "engine/fx/Echo.h"
#include "engine/fx/ModulatedDelay.h"
#include "engine/fx/ParamEq.h"
#include "engine/fx/WavesReverb.h"
#include "karaoke/LyricDisplay.h"
#include "karaoke/LyricsScreen.h"
#include "platform/ScriptedDialogs.h"
#include "support/OfflineEngine.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/TakeFile.h"
#include "support/WindowRig.h"
#include "voice/EffectDialogs.h"
#include "voice/TakePlayer.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// The references are bound while the Rig is constructed, after the WindowRig base has built the
// window, so they can be used for as long as the Rig lives. lstUse is dereferenced without a
// check, so the main window must hold a list of that name.
struct Rig : WindowRig {
    TakePlayer& player = window.takePlayer();
    EffectSettings& settings = window.effectSettings();
    QListWidget& lstUse = *window.findChild<QListWidget*>(QStringLiteral("lstUse"));

    // loadTake writes its voice to this same path before it asks the player to load, so the path
    // has to be set before any take is made.
    Rig() { window.transport().takePath = dir.filePath(QStringLiteral("1.wav")); }
    // A derived destructor runs before its base's, so the take's buffer is let go while the window
    // and its player still exist. Some tests release it earlier themselves, so a second release
    // has to be harmless.
    ~Rig() { player.releaseTakeBuffer(); }

    DynaSlider& slider(const char* name) { return control<DynaSlider>(name); }
    // The singer moves a main-window slider.
    void move(const char* name, int value)
    {
        // Setting the value stands for the drag and the emitted Change for its notice to the
        // window. The value is read back from the slider, so handlers get what it holds, not the
        // number asked for.
        DynaSlider& s = slider(name);
        s.setValue(value);
        emit s.Change(s.value());
    }
    // A take loaded with the standard chain, as the transport plays it: entries 0, 1 and 2 set.
    void loadTake(const std::vector<float>& voice = noise(0.3, 1.0, 5))
    {
        // A failed ASSERT in a helper returns from the helper alone: the test that called loadTake
        // carries on, with the failure recorded.
        ASSERT_TRUE(writePcm16(window.transport().takePath, toPcm16(voice)));
        ASSERT_TRUE(player.LoadTake());
        lstUse.clear();
        // On the cleared list the chain takes rows 0 to 3: reverb, equaliser, echo, compressor.
        // Tests pick effects by these row numbers, so a change of order here breaks them.
        player.AddStandardChain();
        // ChangeEffectSettings takes no argument and works on the current row, so the row is
        // selected first. The compressor in row 3 is not set here; a test that wants its settings
        // applies them itself.
        for (int row : {0, 1, 2}) {
            lstUse.setCurrentRow(row);
            settings.ChangeEffectSettings();
        }
    }
    template <typename Effect> std::shared_ptr<Effect> effect(int index = 0) const
    {
        // A take buffer must exist before this is called. The result code is not looked at: e
        // starts null and casting null gives null, so an effect that was not handed over reaches
        // the caller as a null pointer.
        std::shared_ptr<SoundEffect> e;
        player.takeBuffer()->GetObjectInPath(QString::fromLatin1(Effect::kClass), index,
                                             QString::fromLatin1(Effect::kInterface), &e);
        return std::dynamic_pointer_cast<Effect>(e);
    }
    // Taking the base class as the parameter lets the compiler deduce Record from the effect, so
    // callers name only the effect and never its record type.
    template <typename Record> static Record readRecord(const EffectWithRecord<Record>& e)
    {
        Record r{};
        e.GetAllParameters(&r);
        return r;
    }
    // The parameters an effect of the take holds now; the defaults when there is none.
    template <typename Effect> auto record(int index = 0) const
    {
        const auto e = effect<Effect>(index);
        // The decltype operand is not evaluated, so it is harmless when e is null. A missing
        // effect reads the same as one at its defaults, so a test that must tell them apart asks
        // effect() for the pointer.
        return e ? readRecord(*e) : decltype(readRecord(*e)){};
    }
    int dialogCount() const
    {
        // A dialog given to deleteLater lives on until its deferred delete is delivered, and no
        // event loop runs between a test's steps. Without this the count would include dialogs
        // already on their way out.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(window.findChildren<EffectDialog*>().size());
    }
};

}  // namespace

TEST(EffectSettings, TheChainIsSetOnceForTheStandardEntriesAndAgainAfterARemoval)
{
    Rig r;
    ASSERT_TRUE(writePcm16(r.window.transport().takePath, toPcm16(noise(0.3, 1.0, 5))));
    ASSERT_TRUE(r.player.LoadTake());
    r.player.AddStandardChain();
    r.lstUse.setCurrentRow(0);
    r.settings.ChangeEffectSettings();
    // These shared pointers keep the first effects alive to the end of the test. A new effect can
    // therefore not land on the old address, which makes the comparison of pointers below a sound
    // test of sameness.
    const auto reverb = r.effect<WavesReverb>();
    const auto echo = r.effect<Echo>();
    ASSERT_NE(reverb, nullptr);
    // Going through the other rows changes settings but must leave the effect objects in place,
    // which is why identity is compared and not parameters.
    for (int row : {1, 2}) {
        r.lstUse.setCurrentRow(row);
        r.settings.ChangeEffectSettings();
    }
    EXPECT_EQ(r.effect<WavesReverb>(), reverb) << "set once, for entry 0";
    EXPECT_EQ(r.effect<Echo>(), echo);
    // The last row is the one removed, so row 0 is still the reverb afterwards and the lookup
    // below finds an effect of the same class, only a newly made one.
    r.lstUse.setCurrentRow(3);
    r.player.RemoveEffect();
    r.lstUse.setCurrentRow(0);
    r.settings.ChangeEffectSettings();
    EXPECT_NE(r.effect<WavesReverb>(), reverb) << "set again after a removal";
    EXPECT_TRUE(r.dialogs.shown().empty());
}

TEST(EffectSettings, TheInstanceIndexComparesWholeEntries)
{
    Rig r;
    // The index of row 2 is the number of earlier rows with the same entry. The equaliser between
    // the two is there to show that other entries are not counted.
    const auto indexOfSecond = [&](const char* first, const char* second) {
        r.lstUse.clear();
        r.lstUse.addItem(QString::fromLatin1(first));
        r.lstUse.addItem(QStringLiteral("parameq - Software"));
        r.lstUse.addItem(QString::fromLatin1(second));
        return r.settings.instanceIndex(2);
    };
    EXPECT_EQ(indexOfSecond("echo - Software", "echo - Software"), 1);
    // Case is ignored, so these two entries match and the second has index 1. In the next check
    // the words after the dash differ, so they do not match and the index is 0.
    EXPECT_EQ(indexOfSecond("Echo - Software", "echo - SOFTWARE"), 1);
    EXPECT_EQ(indexOfSecond("echo - Hardware", "echo - Software"), 0);
}

TEST(EffectSettings, AtTheStartUpSliderValuesEachDialogGivesItsRecord)
{
    Rig r;
    EXPECT_EQ(r.slider("sld4").value(), 100);
    EXPECT_EQ(r.slider("sld5").value(), 100);
    EXPECT_EQ(r.slider("revslide").value(), 55);
    EXPECT_EQ(r.slider("sld3").value(), 16000);
    // The readout is 96 less revslide: 96 − 55 = 41 here, and later 66 for 30 and 86 for 10.
    EXPECT_EQ(r.control<NumberDisplay>("LED12").Value(), 41.0);
    r.loadTake();
    r.lstUse.addItem(QStringLiteral("chorus (Unallocated)"));
    // The standard chain fills rows 0 to 3, so this entry becomes row 4, the last one the loop
    // visits.
    for (int row : {0, 1, 2, 3, 4}) {
        r.lstUse.setCurrentRow(row);
        r.settings.ChangeEffectSettings();
    }
    const auto echo = r.record<Echo>();
    EXPECT_EQ(echo.wetDryMix, 0.0f) << "-20 given, clamped by its slider";
    EXPECT_EQ(echo.feedback, 40.0f);
    EXPECT_EQ(echo.leftDelay, 350.0f);
    EXPECT_EQ(echo.rightDelay, 600.0f);
    EXPECT_EQ(echo.panDelay, 1);
    const auto compressor = r.record<Compressor>();
    // The threshold is 40 less sld5: 40 − 100 = −60.
    EXPECT_EQ(compressor.threshold, -60.0f);
    EXPECT_EQ(compressor.ratio, 40.0f);
    EXPECT_EQ(compressor.gain, 10.0f);
    EXPECT_EQ(compressor.predelay, 0.0f);
    EXPECT_EQ(compressor.attack, 1.0f);
    EXPECT_EQ(compressor.release, 50.0f);
    const auto reverb = r.record<WavesReverb>();
    // revslide holds the mix with its sign turned: 55 on the slider is −55 in the record.
    EXPECT_EQ(reverb.reverbMix, -55.0f);
    EXPECT_EQ(reverb.reverbTime, 3000.0f);
    // The dialog works in thousandths and the effect in a ratio, so the whole number 999 arrives
    // as 0.999. It is compared as a float because it is the result of a conversion.
    EXPECT_FLOAT_EQ(reverb.highFreqRtRatio, 0.999f);
    EXPECT_EQ(reverb.inGain, 0.0f);
    const auto chorus = r.record<Chorus>();
    EXPECT_EQ(chorus.wetDryMix, 0.0f);
    EXPECT_EQ(chorus.depth, 0.0f);
    EXPECT_EQ(chorus.waveform, 1);
    EXPECT_EQ(chorus.delay, 9.0f);
    EXPECT_EQ(chorus.phase, 1);
    EXPECT_TRUE(r.dialogs.shown().empty());
}

TEST(EffectSettings, TheEqualiserTakesItsRecordFromTheMainWindow)
{
    Rig r;
    r.loadTake();
    // At 16000 Hz the centre is refused: the equaliser stays flat, as it was made.
    EXPECT_EQ(r.record<ParamEq>().gain, ParamEqParameters{}.gain);
    // A centre the effect accepts lets the whole record through, so the gain and bandwidth checked
    // below arrive along with the centre.
    r.move("sld3", 2000);
    auto eq = r.record<ParamEq>();
    EXPECT_EQ(eq.center, 2000.0f);
    EXPECT_EQ(eq.bandwidth, 15.0f);
    EXPECT_EQ(eq.gain, 15.0f);
    // Whatever its own sliders show.
    auto* dialog = static_cast<frmParamEQ*>(r.settings.keptDialog(QStringLiteral("parameq"), 0));
    // Casting a null pointer gives null, so the check still works after the static_cast; the first
    // kept dialog of that kind is expected to be there since sld3 was moved.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sldBand->value(), 5) << "the bandwidth slider shows sld1";
    // The value is set first and the handler called after, since the handler takes no argument and
    // has to read the slider. The centre must survive: each step gives the effect a complete
    // record.
    r.control<QSlider>("sld2").setValue(-7);
    r.settings.sld2_Click();
    eq = r.record<ParamEq>();
    EXPECT_EQ(eq.center, 2000.0f);
    EXPECT_EQ(eq.gain, -7.0f);
    r.control<QSlider>("sld1").setValue(30);
    r.settings.sld1_Click();
    // Moving sld1 from its start-up value to 30 leaves the effect's bandwidth at 15, so that
    // slider does not reach the effect.
    EXPECT_EQ(r.record<ParamEq>().bandwidth, 15.0f);
}

TEST(EffectSettings, TheReverbDialogMovesTheHallSliderAndKeepsItsValues)
{
    Rig r;
    r.loadTake();
    frmWaves* dialog = r.settings.editReverb();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(),
              QStringLiteral("Tunelarke  karaoke recorder     Reverb setting"));
    EXPECT_EQ(dialog->size(), QSize(338, 213));
    EXPECT_FALSE(dialog->cmdOK().isVisible());
    // Both directions are tied together: the dialog's −30 moves revslide to 30, the readout to 96
    // − 30 = 66, and the effect to −30.
    dialog->sldReverbMix->setValue(-30);
    EXPECT_EQ(r.slider("revslide").value(), 30);
    EXPECT_EQ(r.control<NumberDisplay>("LED12").Value(), 66.0);
    EXPECT_EQ(r.record<WavesReverb>().reverbMix, -30.0f);

    // "Update" with 1200 ms: the next reverb dialog starts there, whatever the effect says.
    dialog->sldReverbTime->setValue(1200);
    // The plain dialog pointer dangles once the deferred delete has run. The QPointer turns null
    // at that moment, so it can be asked whether the dialog is gone.
    const QPointer<frmWaves> updated(dialog);
    dialog->Command1().click();
    EXPECT_EQ(r.settings.storedReverb().reverbTime, 1200);
    // Called for its side effect alone, the delivery of deferred deletes; the count is not used.
    r.dialogCount();
    EXPECT_TRUE(updated.isNull()) << "Update closes it";
    auto reverb = r.effect<WavesReverb>();
    // The effect is given 2500 ms behind the dialogs' back, so that it differs from the stored
    // 1200. The next dialog must then show 1200 and write it into the effect, replacing the 2500.
    ASSERT_EQ(reverb->SetAllParameters({0, -30, 2500, 0.5f}), kSoundOk);
    frmWaves* next = r.settings.editReverb();
    EXPECT_EQ(next->sldReverbTime->value(), 1200);
    EXPECT_EQ(next->sldReverbMix->value(), -30) << "the mix follows revslide";
    EXPECT_EQ(r.record<WavesReverb>().reverbTime, 1200.0f);
    next->close();
    // Closed with the window's button: nothing stored.
    EXPECT_EQ(r.settings.storedReverb().reverbTime, 1200);

    // The shared dialog, read while it is not loaded, binds nothing and shows the stored values.
    r.move("revslide", 20);
    // Only the mix comes from the main window, as −20 for revslide 20; the time, the
    // high-frequency value and the gain come from what was stored.
    const ReverbSettings shared = r.settings.sharedReverbValues();
    EXPECT_EQ(shared.reverbTime, 1200);
    EXPECT_EQ(shared.highFreq, 999);
    EXPECT_EQ(shared.inGain, 0);
    EXPECT_EQ(shared.reverbMix, -20);
    // Shown unbound, it still moves its sliders, and "Update" still stores them.
    frmWaves* sharedDialog = r.settings.showSharedReverb();
    EXPECT_FALSE(sharedDialog->isBound());
    sharedDialog->sldReverbTime->setValue(1500);
    sharedDialog->sldHighFreq->setValue(500);
    sharedDialog->Command1().click();
    EXPECT_EQ(r.settings.storedReverb().reverbTime, 1500);
    EXPECT_EQ(r.settings.storedReverb().highFreq, 500);
    EXPECT_TRUE(r.dialogs.shown().empty());
}

TEST(EffectSettings, WithNoTakeReadyTheHallSliderOnlyMovesItsReadout)
{
    Rig r;
    r.move("revslide", 10);
    // With no take there is no effect to set, but the readout still follows: 96 − 10 = 86.
    EXPECT_EQ(r.control<NumberDisplay>("LED12").Value(), 86.0);
    r.move("sld4", 50);
    r.move("sld3", 1000);
    EXPECT_EQ(r.dialogCount(), 0);
    EXPECT_TRUE(r.dialogs.shown().empty());
}

TEST(EffectSettings, SliderStepsUseOneDialogPerKindAndUnloadingLeavesNoneButTheLyricsScreen)
{
    Rig r;
    r.loadTake();
    // The lyrics screen is a window as well but not an effect dialog. It is opened so that an
    // unload that closed too much would show.
    r.window.lyrics().Form1().show();
    for (int step = 0; step < 200; ++step) {
        r.move("revslide", step % 97);
        r.move("sld3", 80 + step * 50);
        r.move("sld4", 1 + step % 100);
        r.move("sld5", 1 + step % 100);
        // The gain runs through −15 to 15 and starts over: step 30 gives 15 and step 31 gives −15.
        r.control<QSlider>("sld2").setValue(step % 31 - 15);
        r.settings.sld2_Click();
    }
    // Reverb, equaliser, echo, compressor: one each.
    EXPECT_EQ(r.dialogCount(), 4);
    r.player.UnloadEffectDialogs();
    EXPECT_EQ(r.dialogCount(), 0);
    EXPECT_TRUE(r.window.lyrics().Form1().isVisible());
    EXPECT_TRUE(r.dialogs.shown().empty());
}

TEST(EffectSettings, EffectSlidersOverMissingEntriesApplyTheChainAndStop)
{
    Rig r;
    r.loadTake();
    // Each removal moves the rest up one row, so taking row 0 three times removes the reverb, the
    // equaliser and the echo and leaves the compressor alone.
    for (int i = 0; i < 3; ++i) {
        r.lstUse.setCurrentRow(0);
        r.player.RemoveEffect();
    }
    ASSERT_EQ(r.lstUse.count(), 1);
    r.move("sld5", 30);  // entry 3 is gone
    // Selecting a row the list does not have leaves it with no current row, −1, and the remaining
    // entry untouched.
    EXPECT_EQ(r.lstUse.currentRow(), -1);
    EXPECT_EQ(r.lstUse.item(0)->text(), QStringLiteral("compressor - Software"));
    r.move("sld4", 30);
    // sld4 belongs to row 2, which is gone as well. The chain is applied, so a compressor exists,
    // but no settings follow and it stays at its defaults.
    EXPECT_EQ(r.record<Compressor>().threshold, CompressorParameters{}.threshold);
    r.move("revslide", 30);  // entry 0 is the compressor now, and is set as one: 40 - 30, clamped
    EXPECT_EQ(r.record<Compressor>().threshold, 0.0f);

    // With no entries at all, each step asks the empty chain's question.
    r.lstUse.setCurrentRow(0);
    r.player.RemoveEffect();
    // Earlier messages are dropped so that the count below is for this one step. The answer is
    // queued before the move because the question is asked while the move is being handled.
    r.dialogs.clear();
    r.dialogs.answerMessage(MsgAnswer::Yes);
    r.move("sld4", 20);
    ASSERT_EQ(r.dialogs.messages().size(), 1u);
    EXPECT_EQ(r.dialogs.messages()[0].text,
              QStringLiteral("Do you want to turn off effects for this buffer?"));
}

TEST(EffectSettings, ChangeSettingsShowsTheEntrysDialog)
{
    Rig r;
    r.loadTake();
    r.move("sld3", 3000);
    // The value is set without running a handler, so the −4 found in the dialog later must have
    // been read from the main window when the entry was opened.
    r.control<QSlider>("sld2").setValue(-4);
    QAction& change = r.player.changeSettingsAction();
    struct Case {
        int row;
        const char* dialog;
        QSize size;
    };
    for (const Case t : {Case{0, "frmWaves", {338, 213}}, Case{1, "frmParamEQ", {199, 194}},
                         Case{2, "frmEcho", {185, 206}}, Case{3, "frmCompressor", {378, 151}}}) {
        SCOPED_TRACE(t.dialog);
        r.lstUse.setCurrentRow(t.row);
        // The action returns with the dialog still open, although it is application-modal;
        // otherwise the checks below could not look at it while it is visible.
        change.trigger();
        auto* dialog = r.window.findChild<EffectDialog*>(QString::fromLatin1(t.dialog));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(dialog->size(), t.size);
        // The reverb dialog alone hides OK; it is finished with its "Update" button instead.
        EXPECT_EQ(dialog->cmdOK().isVisible(), t.row != 0);
        if (t.row == 1) {
            auto* eq = static_cast<frmParamEQ*>(dialog);
            EXPECT_EQ(eq->sldCenter->value(), 3000);
            EXPECT_EQ(eq->sldGain->value(), -4);
            // Centre and gain are taken from sld3 and sld2 on the main window, so in the dialog
            // they can be seen but not moved.
            EXPECT_FALSE(eq->sldCenter->isEnabled());
            EXPECT_FALSE(eq->sldGain->isEnabled());
        }
        if (t.row == 2) {
            // Its sliders apply as they move; OK hides it.
            auto* echo = static_cast<frmEcho*>(dialog);
            echo->sldFeedback->setValue(70);
            EXPECT_EQ(r.record<Echo>().feedback, 70.0f);
            echo->cmdOK().click();
            EXPECT_FALSE(echo->isVisible());
        } else {
            dialog->close();
        }
    }
    EXPECT_TRUE(r.dialogs.shown().empty());
}

TEST(EffectSettings, TheEchoSliderBringsTheEchoAndALoudEqualiserNeverWraps)
{
    // A burst of 50 ms; the chain without the reverb so that the echo stands alone.
    const std::vector<float> burst = [] {
        // 0.05 s at 44100 Hz is 2205 samples. The padding makes the take one second long, which
        // leaves room for an echo that starts 350 ms in.
        std::vector<float> v = noise(0.25, 0.05, 8);
        v.resize(44100, 0.0f);
        return v;
    }();
    {
        Rig r;
        r.loadTake(burst);
        // The higher row goes first. Removing row 0 first would move the compressor up to row 2,
        // and row 3 would no longer exist.
        for (int row : {3, 0}) {  // the compressor and the reverb go
            r.lstUse.setCurrentRow(row);
            r.player.RemoveEffect();
        }
        // With two entries gone the echo is in row 1, but sld4 works on row 2. A filler entry at
        // the top moves the echo to where the slider looks for it.
        r.lstUse.insertItem(0, QStringLiteral("parameq2 (Unallocated)"));
        // The start-up 100 gave −20, clamped to 0, and 40 gives 40: both fit 80 less the slider,
        // so a higher position means less echo.
        r.move("sld4", 40);  // entry 2: the echo, wet 40 %
        const auto echo = r.record<Echo>();
        ASSERT_EQ(echo.wetDryMix, 40.0f);
        r.player.playTake(0, 0);
        r.offline.renderMs(1000);
        r.player.releaseTakeBuffer();
        const auto [left, right] = r.offline.output();
        const long onset = firstAbove(left, 1e-5f);
        ASSERT_GE(onset, 0);
        // The search for the echo starts 2205 samples after the onset, past the direct burst, and
        // the skipped part is added back below. The expected distance is 350 × 44.1 = 15435
        // samples.
        const std::vector<float> after(left.begin() + onset + 2205, left.end());
        const long echoAt = firstAbove(after, 1e-5f) + onset + 2205;
        EXPECT_NEAR(double(echoAt - onset), 350 * 44.1, 2.0) << "the echo comes 350 ms later";
        // Both levels are measured over one burst length, so their ratio is that of wet to dry:
        // 0.4 / 0.6, about 0.67.
        const double direct = rms(left.data() + onset, 2205);
        const double echoed = rms(left.data() + echoAt, 2205);
        EXPECT_NEAR(toDb(echoed / direct), toDb(0.4 / 0.6), 1.0) << "at the wet share 40 %";
    }
    {
        // A tone at -6 dBFS, raised 15 dB at its frequency: held within full scale.
        Rig r;
        r.loadTake(sine(1000.0, 0.5, 1.0));
        r.lstUse.setCurrentRow(3);
        r.player.RemoveEffect();  // the compressor would hold it down
        r.move("sld3", 1000);     // centre 1000 Hz, gain sld2 = 15 dB
        // Removing an entry makes the chain be built anew at the next setting, which leaves the
        // other effects at their defaults until their own settings are applied.
        for (int row : {0, 2}) {  // the reverb's and the echo's start-up settings again
            r.lstUse.setCurrentRow(row);
            r.settings.ChangeEffectSettings();
        }
        ASSERT_EQ(r.record<ParamEq>().center, 1000.0f);
        r.player.playTake(0, 0);
        r.offline.renderMs(1200);
        r.player.releaseTakeBuffer();
        const auto [left, right] = r.offline.output();
        const std::vector<float> tone = sine(1000.0, 0.5, 1.0);
        const long onset = firstAbove(left, 0.01f);
        ASSERT_GE(onset, 0);
        float peak = 0.0f;
        int flips = 0;
        // Measuring starts 100 ms after the onset, past the effects' settling, and ends before the
        // tone's 44100 samples run out. Raised by 15 dB, about 5.6 times, a crest of 0.5 would
        // reach 2.8 if nothing held it.
        for (std::size_t i = std::size_t(onset) + 4410; i < std::size_t(onset) + 40000; ++i) {
            peak = std::max(peak, std::abs(left[i]));
            // Where the tone itself is near its crest, what is heard keeps its sign.
            const float x = tone[i - std::size_t(onset)];
            // Only samples within 2 % of the tone's crest are compared, so a small error in the
            // onset does not matter. A value that wrapped round could come out there with the
            // opposite sign.
            if (std::abs(x) > 0.49f && std::abs(left[i]) > 0.1f && (x > 0) != (left[i] > 0))
                ++flips;
        }
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(peak, 0.85f) << "the equaliser did raise it";
        EXPECT_EQ(flips, 0);
    }
}
