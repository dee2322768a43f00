// The take player on the null backend with scripted dialogs: the chain and its statuses, the
// commands' refusals, loading takes good and bad, the lists under the mouse, and the nudges
// heard sample by sample.
#include "voice/TakePlayer.h"
#include "engine/AudioEngine.h"
#include "engine/SoundBuffer.h"
#include "engine/fx/Echo.h"
#include "engine/fx/WavesReverb.h"
#include "platform/ScriptedDialogs.h"
#include "support/OfflineEngine.h"
#include "support/Signal.h"
#include "support/TakeFile.h"
#include "support/TakePlayerControls.h"
#include "support/TestData.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <random>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

const QString kReverb = QString::fromLatin1(WavesReverb::kClass);
const QString kEcho = QString::fromLatin1(Echo::kClass);

// Deterministic 16-bit noise: a sample out of place shows.
std::vector<std::int16_t> voice(std::size_t frames, unsigned seed = 3)
{
    // The fixed seed makes equal calls give equal samples within a run, which lets a test compare
    // the output with the vector it wrote. The exact values may differ between standard libraries,
    // so no test should spell them out. The range stays inside 16 bits, so the cast below loses
    // nothing.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-20000, 20000);
    std::vector<std::int16_t> out(frames);
    for (auto& s : out)
        s = static_cast<std::int16_t>(value(random));
    return out;
}

// Returns false when the file cannot be opened for writing. Left and right get different noise,
// because the samples are drawn one after another and then interleaved.
bool writeStereo16(const QString& path, std::size_t frames)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const std::vector<std::int16_t> samples = voice(frames * 2);
    // This call counts frames, not samples: the vector holds frames * 2 values, but the count
    // passed is frames.
    sf_writef_short(f, samples.data(), sf_count_t(frames));
    sf_close(f);
    return true;
}

// A take player with its controls, as the main window gives them, on an offline engine.
struct Rig : TakePlayerControls {
    // The order of the members matters. The path is built from the engine's directory, and the
    // player is built from the engine, the dialogs and the offset, so it comes last and is
    // destroyed first.
    OfflineEngine offline;
    ScriptedDialogs dialogs;
    double takeOffset = 0.0;
    QString path = offline.dir.filePath(QStringLiteral("1.wav"));
    // The path is handed over as a function that reads the member when called, so a test can
    // change `path` after construction and before LoadTake().
    TakePlayer player{*offline.engine, dialogs, takeOffset, [this] { return path; }, controls()};

    // The body of a destructor runs before any member is destroyed, so the buffer is given up
    // while the engine and the controls still exist. A test may already have released it, so the
    // call has to work with no buffer too.
    ~Rig() { player.releaseTakeBuffer(); }

    // A take of `frames` frames of noise at the take path, loaded with the standard chain.
    void loadTake(std::size_t frames = 44100)
    {
        // A failed assertion here only leaves this helper; the calling test runs on. The chain is
        // listed but not applied: its entries read "(Unallocated)" until ApplyEffectChain(true)
        // succeeds.
        ASSERT_TRUE(writePcm16(path, voice(frames)));
        ASSERT_TRUE(player.LoadTake());
        player.AddStandardChain();
    }
    QStringList entries() const
    {
        QStringList out;
        for (int i = 0; i < lstUse->count(); ++i)
            out << lstUse->item(i)->text();
        return out;
    }
    // Needs a take buffer, which it uses without a check. Only kReverb and kEcho fit, because any
    // class text other than the reverb's is asked for with the echo's interface. The result stays
    // null when the buffer has no such effect.
    std::shared_ptr<SoundEffect> effect(const QString& classText) const
    {
        std::shared_ptr<SoundEffect> e;
        const QString iface = classText == kReverb ? QString::fromLatin1(WavesReverb::kInterface)
                                                   : QString::fromLatin1(Echo::kInterface);
        player.takeBuffer()->GetObjectInPath(classText, 0, iface, &e);
        return e;
    }
    // The one message shown since the last call, as "title: text"; empty when none.
    std::string message()
    {
        // The messages are copied out before the dialogs are cleared, so each call reports only
        // what was shown since the one before. With more than one message the test fails, but the
        // first is still returned.
        const auto shown = dialogs.messages();
        dialogs.clear();
        if (shown.empty())
            return {};
        EXPECT_EQ(shown.size(), 1u);
        return (shown[0].title + QStringLiteral(": ") + shown[0].text).toStdString();
    }
};

// The order in which AddStandardChain() lists the effects. It differs from the list of available
// effects, where parameq comes before WavesReverb.
const QStringList kStandardUnallocated{
    QStringLiteral("WavesReverb (Unallocated)"), QStringLiteral("parameq (Unallocated)"),
    QStringLiteral("echo (Unallocated)"), QStringLiteral("compressor (Unallocated)")};
const QStringList kStandardSoftware{
    QStringLiteral("WavesReverb - Software"), QStringLiteral("parameq - Software"),
    QStringLiteral("echo - Software"), QStringLiteral("compressor - Software")};

}  // namespace

TEST(TakePlayer, StartsWithASilentBufferAtFullVolumeAndTheFourAvailableEffects)
{
    Rig r;
    r.slider->setValue(-1234);
    ASSERT_TRUE(r.player.CreateTakePlayer());
    ASSERT_NE(r.player.takeBuffer(), nullptr);
    EXPECT_EQ(r.player.takeBuffer()->sizeBytes(), 264600);
    EXPECT_EQ(r.slider->minimum(), -5000);
    EXPECT_EQ(r.slider->maximum(), 0);
    EXPECT_EQ(r.slider->value(), 0);
    QStringList avail;
    for (int i = 0; i < r.lstAvail->count(); ++i)
        avail << r.lstAvail->item(i)->text();
    EXPECT_EQ(avail, (QStringList{QStringLiteral("parameq"), QStringLiteral("WavesReverb"),
                                  QStringLiteral("echo"), QStringLiteral("compressor")}));
    EXPECT_FALSE(r.chkLoop->isChecked());
    EXPECT_EQ(r.player.loopFlags(), 0u);
}

TEST(TakePlayer, TheStandardChainIsSetOnlyWhenItsSignatureChanges)
{
    Rig r;
    r.loadTake();
    EXPECT_EQ(r.entries(), kStandardUnallocated);
    // Reverb 2048 at 0, equaliser 1024 at 1, echo 32 at 2, compressor 256 at 3.
    EXPECT_EQ(r.player.chainSignature(), 2048 + 1 + 1024 + 2 + 32 + 3 + 256);
    EXPECT_EQ(r.player.storedSignature(), 0);
    // With false nothing is set: the call returns false and the entries keep their "(Unallocated)"
    // status.
    EXPECT_FALSE(r.player.ApplyEffectChain(false));
    EXPECT_EQ(r.entries(), kStandardUnallocated);

    // A row is selected beforehand because a successful application rewrites the text of every
    // entry, and the selection has to survive that.
    r.lstUse->setCurrentRow(2);
    ASSERT_TRUE(r.player.ApplyEffectChain(true));
    EXPECT_EQ(r.entries(), kStandardSoftware);
    EXPECT_EQ(r.lstUse->currentRow(), 2) << "the selection stays for the settings that read it";
    EXPECT_EQ(r.player.storedSignature(), r.player.chainSignature());

    // Nothing changed: the same effects, with the settings given to them, stay.
    const auto reverb = r.effect(kReverb);
    ASSERT_NE(reverb, nullptr);
    // The settings mark this one effect object. If the next application made a new reverb, the 500
    // read back below would show whether the settings had been lost.
    ASSERT_EQ(dynamic_cast<WavesReverb&>(*reverb).SetAllParameters({0, -10, 500, 0.25f}), kSoundOk);
    ASSERT_TRUE(r.player.ApplyEffectChain(true));
    // `reverb` shares ownership of the effect, so its address cannot be reused while the test
    // holds it. That makes the comparison of pointers here, and the one after the removal, a true
    // test of identity.
    EXPECT_EQ(r.effect(kReverb), reverb);
    ReverbParameters kept;
    ASSERT_EQ(dynamic_cast<WavesReverb&>(*reverb).GetAllParameters(&kept), kSoundOk);
    EXPECT_EQ(kept.reverbTime, 500.0f);

    // A removal forgets the signature: the next application makes new effects.
    const auto echo = r.effect(kEcho);
    // Row 3 is the compressor. Reverb and echo stay in the chain, yet both are made anew below,
    // because an application sets the whole chain and not just the entries that changed.
    r.lstUse->setCurrentRow(3);
    r.player.RemoveEffect();
    EXPECT_EQ(r.player.storedSignature(), 0);
    ASSERT_TRUE(r.player.ApplyEffectChain(true));
    EXPECT_NE(r.effect(kReverb), reverb);
    EXPECT_NE(r.effect(kEcho), echo);
    EXPECT_TRUE(r.message().empty());

    // So does a new take: its buffer starts with no effects at all.
    ASSERT_TRUE(r.player.LoadTake());
    EXPECT_EQ(r.player.storedSignature(), 0);
    EXPECT_EQ(r.effect(kReverb), nullptr);

    // The second equaliser is the first one's effect under its own name.
    EXPECT_EQ(findEffectKind(QStringLiteral("ParamEq2"))->code, 1024);
    EXPECT_EQ(effectClassForName(QStringLiteral("parameq2")),
              effectClassForName(QStringLiteral("parameq")));
    EXPECT_EQ(findEffectKind(QStringLiteral("warble")), nullptr);
}

TEST(TakePlayer, AddingAndRemovingEffects)
{
    // OnlyTail is the state in which the take has run out but the buffer still plays because its
    // effects ring on. Adding and removing are refused while Playing and allowed in OnlyTail.
    enum class Play { Stopped, Playing, OnlyTail };
    struct Case {
        const char* name;
        bool add;      // AddEffect, else RemoveEffect
        int entries;   // entries of the chain before: the standard chain, or more
        int selected;  // row selected in the list acted on; -1 none
        Play play;
        std::string message;  // "title: text", empty for none
        // An empty list has two meanings. In the case with 20 entries the chain must equal the one
        // before the call; in the case with one entry the chain must really be empty.
        QStringList after;    // the chain afterwards, names only
        // The selection keeps its row when an entry moves up into it: removing row 2 of four
        // leaves row 2, now the compressor. Removing row 3 leaves no such row, so the selection
        // goes to row 0, and an emptied chain has -1. This is checked only for removals.
        int selectedAfter;
        bool menuEnabled;
    };
    const QString r = QStringLiteral("WavesReverb"), p = QStringLiteral("parameq"),
                  e = QStringLiteral("echo"), c = QStringLiteral("compressor");
    const Case cases[] = {
        {"add with nothing selected",
         true,
         4,
         -1,
         Play::Stopped,
         "Nothing selected.: Please select an available effect before attempting to add it.",
         {r, p, e, c},
         -1,
         true},
        {"add while the take plays",
         true,
         4,
         2,
         Play::Playing,
         "Sound is playing: Stop the currently playing sound before adding any effects.",
         {r, p, e, c},
         -1,
         true},
        {"add while only the tail rings",
         true,
         4,
         2,
         Play::OnlyTail,
         "",
         {r, p, e, c, e},
         -1,
         true},
        {"add a twenty-first",
         true,
         20,
         0,
         Play::Stopped,
         "No more effects.: You cannot add more than 20 effects .",
         {},
         -1,
         true},
        {"remove with nothing selected",
         false,
         4,
         -1,
         Play::Stopped,
         "Nothing selected.: Please select an effect that's being used before attempting to "
         "remove it.",
         {r, p, e, c},
         -1,
         true},
        {"remove while the take plays",
         false,
         4,
         1,
         Play::Playing,
         "Sound is playing: Stop the currently playing sound before removing any effects.",
         {r, p, e, c},
         1,
         true},
        {"remove while only the tail rings", false, 4, 1, Play::OnlyTail, "", {r, e, c}, 1, true},
        {"remove the middle", false, 4, 2, Play::Stopped, "", {r, p, c}, 2, true},
        {"remove the last", false, 4, 3, Play::Stopped, "", {r, p, e}, 0, true},
        {"remove the only one", false, 1, 0, Play::Stopped, "", {}, -1, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Rig rig;
        // At 44 100 samples a second, 8820 samples last 200 ms and 88200 last 2 s. Rendering 400
        // ms therefore passes the end of the short take, while 100 ms stays well inside the long
        // one.
        rig.loadTake(t.play == Play::OnlyTail ? 8820 : 88200);
        // Brings the standard chain to the length the case needs. For one entry, rows 3, 2 and 1
        // are removed and the reverb stays; for twenty, the loop below adds sixteen more, going
        // round the four available effects.
        while (rig.lstUse->count() > t.entries) {
            rig.lstUse->setCurrentRow(rig.lstUse->count() - 1);
            rig.player.RemoveEffect();
        }
        for (int i = rig.lstUse->count(); i < t.entries; ++i) {
            rig.lstAvail->setCurrentRow(i % 4);
            rig.player.AddEffect();
        }
        ASSERT_EQ(rig.lstUse->count(), t.entries);
        // The chain is applied first so that the buffer carries real effects that can ring, and so
        // that a stored signature exists for a removal to forget or a refusal to keep.
        ASSERT_TRUE(rig.player.ApplyEffectChain(true));
        const QStringList before = rig.entries();
        QListWidget* list = t.add ? rig.lstAvail : rig.lstUse;
        list->setCurrentRow(t.selected);
        if (t.add)
            rig.lstUse->setCurrentRow(-1);
        // Both menu items are enabled by hand, so finding them disabled afterwards shows that the
        // command did it. Only removing the last remaining entry does.
        rig.mnuRemove->setEnabled(true);
        rig.mnuChange->setEnabled(true);
        if (t.play != Play::Stopped) {
            ASSERT_EQ(rig.player.takeBuffer()->Play(0), kSoundOk);
            rig.offline.renderMs(t.play == Play::Playing ? 100 : 400);
            std::uint32_t status = 0;
            rig.player.takeBuffer()->GetStatus(&status);
            // The buffer reports that it plays in both states, so its status cannot tell a take
            // from its tail. isTakePlaying() can, and the next check holds it to that.
            ASSERT_EQ(status, SoundBuffer::kStatusPlaying) << "the take or its tail sounds";
            ASSERT_EQ(rig.player.isTakePlaying(), t.play == Play::Playing);
        }
        const std::int32_t stored = rig.player.storedSignature();
        rig.dialogs.clear();
        if (t.add)
            rig.player.AddEffect();
        else
            rig.player.RemoveEffect();
        EXPECT_EQ(rig.message(), t.message);
        if (t.after.isEmpty() && t.entries == 20) {
            EXPECT_EQ(rig.entries(), before);
        } else {
            QStringList names;
            // Keeps the part before the first space, so "echo - Software" and "echo (Unallocated)"
            // both become "echo". An entry just added has not been applied yet and has a different
            // status from the others.
            for (const QString& text : rig.entries())
                names << text.section(QLatin1Char(' '), 0, 0);
            EXPECT_EQ(names, t.after);
        }
        if (!t.add) {
            EXPECT_EQ(rig.lstUse->currentRow(), t.selectedAfter);
        }
        EXPECT_EQ(rig.mnuRemove->isEnabled(), t.menuEnabled);
        EXPECT_EQ(rig.mnuChange->isEnabled(), t.menuEnabled);
        // An empty message means that the command was carried out. A removal then resets the
        // stored signature to 0, whereas a refused command must leave it as it was.
        const bool acted = t.message.empty();
        if (acted && !t.add) {
            EXPECT_EQ(rig.player.storedSignature(), 0);
        }
        if (!acted) {
            EXPECT_EQ(rig.player.storedSignature(), stored);
        }
        if (acted && t.play == Play::OnlyTail) {
            // Setting the changed chain cuts the tail that still rang.
            ASSERT_TRUE(rig.player.ApplyEffectChain(true));
            // Starts at 1 so that the 0 expected below has to come from GetStatus().
            std::uint32_t status = 1;
            rig.player.takeBuffer()->GetStatus(&status);
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(rig.entries().last().section(QLatin1Char(' '), 1),
                      QStringLiteral("- Software"));
        }
    }
}

TEST(TakePlayer, AChainThatCannotBeSetKeepsItsStatuses)
{
    Rig r;
    r.loadTake();
    ASSERT_TRUE(r.player.ApplyEffectChain(true));
    const auto reverb = r.effect(kReverb);
    // Removing the compressor also forgets the stored signature, so the application below really
    // tries to set the chain and cannot pass it over as unchanged.
    r.lstUse->setCurrentRow(3);
    r.player.RemoveEffect();
    // Put straight into the list, because AddEffect() only takes names from the available effects
    // and "warble" is not one of them.
    r.lstUse->insertItem(0, QStringLiteral("warble (Unallocated)"));
    r.dialogs.clear();
    EXPECT_FALSE(r.player.ApplyEffectChain(true));
    EXPECT_EQ(r.message(), "Cannot set: This set of effects could not be set on this audio file.");
    // The statuses show what each entry had before the attempt: the three old effects still read
    // "- Software" and the unknown one "(Unallocated)". One name that cannot be set fails the
    // whole chain.
    EXPECT_EQ(r.entries(),
              (QStringList{QStringLiteral("warble (Unallocated)"), kStandardSoftware[0],
                           kStandardSoftware[1], kStandardSoftware[2]}));
    EXPECT_EQ(r.player.storedSignature(), 0);
    EXPECT_EQ(r.effect(kReverb), reverb) << "the effects set before stay";
}

TEST(TakePlayer, AnEmptyChainAsksWhetherToTurnTheEffectsOff)
{
    for (const MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
        SCOPED_TRACE(answer == MsgAnswer::Yes ? "yes" : "no");
        Rig r;
        r.loadTake();
        ASSERT_TRUE(r.player.ApplyEffectChain(true));
        // Clearing the list itself goes round RemoveEffect(), so the buffer still has its effects
        // when the question comes up.
        r.lstUse->clear();
        r.dialogs.clear();
        // The answer is given in advance, before the call that shows the box.
        r.dialogs.answerMessage(answer);
        // False for either answer, so the result does not tell whether the effects were turned
        // off; the checks of the reverb below do.
        EXPECT_FALSE(r.player.ApplyEffectChain(true));
        const auto shown = r.dialogs.messages();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].text,
                  QStringLiteral("Do you want to turn off effects for this buffer?"));
        EXPECT_EQ(shown[0].title, QStringLiteral("No effects"));
        EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(shown[0].icon, MsgIcon::Question);
        if (answer == MsgAnswer::Yes) {
            EXPECT_EQ(shown.size(), 1u);
            EXPECT_EQ(r.effect(kReverb), nullptr) << "every effect is gone";
        } else {
            // After No a second box follows, and the buffer keeps its effects although the list is
            // empty.
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[1].text, QStringLiteral("You must first select some effects to use."));
            EXPECT_EQ(shown[1].title, QStringLiteral("No effects"));
            EXPECT_NE(r.effect(kReverb), nullptr) << "the effects stay";
        }
    }
    Rig none;  // no take buffer: nothing to ask about
    // This rig never loaded a take, so the release finds nothing, and its destructor will call it
    // once more.
    none.player.releaseTakeBuffer();
    EXPECT_FALSE(none.player.ApplyEffectChain(true));
    EXPECT_TRUE(none.dialogs.shown().empty());
}

TEST(TakePlayer, LoadsGoodTakesAndRefusesBadOnesKeepingThePreviousTake)
{
    const QString tooShort = QStringLiteral(
        "This file isn't long enough to control effects.  Please choose a longer audio file.");
    const QString cannot = QStringLiteral("Couldn't load this file");
    struct Case {
        const char* name;
        std::function<bool(const QString&)> write;  // null: no file at all
        QString message;                            // empty: loads
        int channels;
        std::int64_t bytes;
    };
    // The limit is inclusive: 6615 samples are exactly 150 ms at 44 100 a second and load, while
    // 4410 samples, 100 ms, are too short. Bytes are frames times channels times 2, so 6615 mono
    // frames give 13230 and 44100 stereo frames give 176400.
    const Case cases[] = {
        {"missing", nullptr, cannot, 0, 0},
        {"100 ms", [](const QString& p) { return writePcm16(p, voice(4410)); }, tooShort, 0, 0},
        {"exactly 150 ms",
         [](const QString& p) { return writePcm16(p, voice(6615)); },
         {},
         1,
         13230},
        {"10 s mono", [](const QString& p) { return writePcm16(p, voice(441000)); }, {}, 1, 882000},
        {"1 s stereo", [](const QString& p) { return writeStereo16(p, 44100); }, {}, 2, 176400},
        {"not a sound file",
         [](const QString& p) {
             QFile f(p);
             // The length is passed explicitly because the text contains zero bytes; taken as a
             // plain C string it would end after five. The result is a RIFF and WAVE opening with
             // no usable chunks behind it.
             return f.open(QIODevice::WriteOnly) && f.write("RIFF\x10\0\0\0WAVEjunk", 16) == 16;
         },
         cannot, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Rig r;
        ASSERT_TRUE(r.player.CreateTakePlayer());
        // The silent buffer from CreateTakePlayer() plays the part of the previous take: a refused
        // load must leave this very object in place, and a good one must replace it.
        SoundBuffer* previous = r.player.takeBuffer();
        r.lstUse->addItem(QStringLiteral("echo (Unallocated)"));
        if (t.write) {
            ASSERT_TRUE(t.write(r.path));
        }
        EXPECT_EQ(r.player.LoadTake(), t.message.isEmpty());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the normal pointer is back";
        const auto shown = r.dialogs.messages();
        if (t.message.isEmpty()) {
            EXPECT_TRUE(shown.empty());
            ASSERT_NE(r.player.takeBuffer(), nullptr);
            EXPECT_NE(r.player.takeBuffer(), previous);
            EXPECT_EQ(r.player.takeBuffer()->format().channels, t.channels);
            EXPECT_EQ(r.player.takeBuffer()->sizeBytes(), t.bytes);
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, t.message);
            EXPECT_EQ(shown[0].title, QStringLiteral("Couldn't load"));
            EXPECT_EQ(shown[0].icon, MsgIcon::Critical);
            EXPECT_EQ(r.player.takeBuffer(), previous);
        }
        EXPECT_EQ(r.lstUse->count(), 1) << "loading leaves the chain to the transport";
    }
}

TEST(TakePlayer, EveryRealWorldWavLoadsOrIsRefusedWithOneOfTheTwoBoxes)
{
    REQUIRE_TESTDATA();
    for (const char* folder : {"audio/wav", "audio/malformed"}) {
        const QDir dir(testDataPath(QString::fromLatin1(folder)));
        for (const QString& name : dir.entryList(QDir::Files)) {
            SCOPED_TRACE(name.toStdString());
            Rig r;
            // Takes effect although the player already exists, since the player asks for the path
            // through the function given to it.
            r.path = dir.filePath(name);
            const bool loaded = r.player.LoadTake();
            const auto shown = r.dialogs.messages();
            if (loaded) {
                EXPECT_TRUE(shown.empty());
                ASSERT_NE(r.player.takeBuffer(), nullptr);
                r.player.AddStandardChain();
                EXPECT_TRUE(r.player.ApplyEffectChain(true));
                // Playing and rendering a little sends the loaded audio through the applied
                // effects, so the test covers more than the loading.
                r.player.playTake(0, 0);
                r.offline.renderMs(50);
            } else {
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_EQ(shown[0].title, QStringLiteral("Couldn't load"));
                // CreateTakePlayer() was not called here, so there is no earlier buffer to keep
                // and a refused load leaves none.
                EXPECT_EQ(r.player.takeBuffer(), nullptr);
            }
        }
    }
}

TEST(TakePlayer, OnlyTheEffectDialogsCloseWhenTheChainChanges)
{
    Rig r;
    QWidget other;
    other.show();
    auto* dialog = new QWidget;
    // With this attribute close() also deletes the widget, which is why it is made with new and
    // has no owner here.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> watch(dialog);
    dialog->show();
    r.player.registerEffectDialog(dialog);
    r.lstAvail->setCurrentRow(2);
    r.player.AddEffect();
    // Closing only schedules the deletion. No event loop runs in the test, so the pending deletion
    // is delivered by hand; without this the watch pointer would still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(other.isVisible());
    // The registered dialog is destroyed by now, so this call must not reach it through a stale
    // pointer.
    r.player.UnloadEffectDialogs();  // nothing left to close
}

TEST(TakePlayer, TheListsAnswerTheMouse)
{
    Rig r;
    r.window.show();
    // The rows need their final geometry before their centres can be clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&r.window));
    const auto centreOf = [](QListWidget* list, int row) {
        return list->visualItemRect(list->item(row)).center();
    };
    // A double click is a click, then a press that the window system reports as a double click.
    const auto doubleClick = [](QListWidget* list, QPoint at) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    // A double click on an available effect adds it; on a chain entry removes it.
    doubleClick(r.lstAvail, centreOf(r.lstAvail, 2));
    doubleClick(r.lstAvail, centreOf(r.lstAvail, 3));
    EXPECT_EQ(r.entries(), (QStringList{QStringLiteral("echo (Unallocated)"),
                                        QStringLiteral("compressor (Unallocated)")}));
    doubleClick(r.lstUse, centreOf(r.lstUse, 0));
    EXPECT_EQ(r.entries(), (QStringList{QStringLiteral("compressor (Unallocated)")}));
    EXPECT_TRUE(r.dialogs.shown().empty());

    // A right-button release pops the menu up, its items enabled as the selection says.
    r.lstUse->setCurrentRow(0);
    // The release is sent on its own, without a press, since it is the release that opens the
    // menu.
    QTest::mouseRelease(r.lstUse->viewport(), Qt::RightButton, {}, centreOf(r.lstUse, 0));
    EXPECT_TRUE(r.mnuPop->isVisible());
    EXPECT_TRUE(r.mnuRemove->isEnabled());
    EXPECT_TRUE(r.mnuChange->isEnabled());
    // Triggers the menu item itself, so the removal shows that the item is connected to the
    // command.
    r.mnuRemove->trigger();
    r.mnuPop->close();
    EXPECT_EQ(r.lstUse->count(), 0);
    // The chain is empty now, so the point lies on no entry and nothing is selected: the menu
    // still opens, but with both items disabled.
    QTest::mouseRelease(r.lstUse->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(r.mnuPop->isVisible());
    EXPECT_FALSE(r.mnuRemove->isEnabled());
    EXPECT_FALSE(r.mnuChange->isEnabled());
    r.mnuPop->close();
}

TEST(TakePlayer, TheNudgeOffsetPlacesTheTakeSampleExactly)
{
    // Offsets 0, +10000 and -10000 bytes: the take from its start at F, from its 5000th sample
    // at F, and from its start at F + 5000. Pressed many times: beyond its end nothing of it
    // plays, far before only delays it.
    struct Case {
        double offset;
        std::int64_t heardAt;     // frames after F
        std::size_t firstSample;  // of the take
    };
    const std::vector<std::int16_t> take = voice(22050);
    // The offset counts bytes and a mono 16-bit sample has two, so 10000 bytes are 5000 samples.
    // Fifty steps make 500000 bytes or 250000 samples: forwards that is past the 22050 samples of
    // the take, so none are expected; backwards it delays the start by 250000 frames.
    for (const Case t : {Case{0, 0, 0}, Case{10000, 0, 5000}, Case{-10000, 5000, 0},
                         Case{50 * 10000.0, 0, take.size()}, Case{-50 * 10000.0, 250000, 0}}) {
        SCOPED_TRACE(t.offset);
        Rig r;
        ASSERT_TRUE(writePcm16(r.path, take));
        ASSERT_TRUE(r.player.LoadTake());
        // Set after the load and before playTake(), so the offset has to be read when the take is
        // started.
        r.takeOffset = t.offset;
        r.offline.renderMs(10);
        // 1000 frames ahead of the engine's clock, so the start lies in the future and can be met
        // exactly.
        const std::int64_t f = r.offline.engine->engineFrame() + 1000;
        r.player.playTake(0, f);
        // 8 s are 352800 frames, enough for the latest case: the start some 251000 frames in plus
        // 22050 frames of take.
        r.offline.renderMs(8000);
        r.player.releaseTakeBuffer();
        const auto [left, right] = r.offline.output();
        // Guards the indexing below, which reads up to one take's length past the start.
        ASSERT_GT(left.size(), std::size_t(f + t.heardAt) + take.size());
        for (std::int64_t i = 0; i < f + t.heardAt; ++i)
            ASSERT_EQ(left[std::size_t(i)], 0.0f) << "sound before its start, at " << i;
        const std::size_t at = std::size_t(f + t.heardAt);
        for (std::size_t i = 0; i + t.firstSample < take.size(); ++i) {
            // Exact equality is right here: dividing a 16-bit value by 32768, a power of two,
            // loses nothing in a float, and no chain was applied that could change the samples.
            ASSERT_EQ(left[at + i], take[i + t.firstSample] / 32768.0f) << "at " << i;
            ASSERT_EQ(right[at + i], left[at + i]);
        }
        // The sound ends where the remaining samples do. With offset 10000 that is 22050 - 5000 =
        // 17050 frames after its start.
        for (std::size_t i = at + take.size() - t.firstSample; i < left.size(); ++i)
            ASSERT_EQ(left[i], 0.0f) << "sound after its end, at " << i;
    }
}

// The compressor looks 4 ms ahead, holding the voice back by as much: a take placed on the clock
// through the standard chain starts that much earlier, so that its sound comes at the frame given.
TEST(TakePlayer, ThroughTheStandardChainTheTakeStillSoundsAtTheFrameGiven)
{
    // Silence apart from ten loud samples from 2000 on, so the onset can be found in the output
    // even after the effects have altered the sound.
    std::vector<std::int16_t> take(22050, 0);
    for (std::size_t i = 2000; i < 2010; ++i)
        take[i] = 16000;
    Rig r;
    ASSERT_TRUE(writePcm16(r.path, take));
    ASSERT_TRUE(r.player.LoadTake());
    r.player.AddStandardChain();
    ASSERT_TRUE(r.player.ApplyEffectChain(true));
    // 4 ms at 44 100 frames a second are 176.4, cut to whole frames.
    EXPECT_EQ(r.player.takeBuffer()->signalDelayFrames(), 176);  // 4 ms
    r.offline.renderMs(10);
    const std::int64_t f = r.offline.engine->engineFrame() + 1000;
    r.player.playTake(0, f);
    r.offline.renderMs(1000);
    r.player.releaseTakeBuffer();
    const auto [left, right] = r.offline.output();
    const long onset = firstAbove(left, 0.05f);
    // A tolerance of 2 frames is far below the 176 frames of delay, so a start that ignored the
    // delay would fail.
    EXPECT_NEAR(double(onset), double(f + 2000), 2.0);
}

TEST(TakePlayer, TheNudgeButtonsMoveTheOffsetAndRestartTheTakeEvenWithNoTakeBuffer)
{
    Rig r;
    std::vector<std::string> ran;
    // The commands only record that they ran. They neither stop nor play anything, so the
    // positions read further down are not moved by playback.
    r.player.setTransportCommands([&] { ran.push_back("stop"); }, [&] { ran.push_back("play"); });
    r.command21->click();
    EXPECT_EQ(r.takeOffset, 10000.0);
    r.command23->click();
    r.command23->click();
    // One step forward and two back: 10000 - 20000 = -10000. Each click also runs stop and then
    // play, in that order.
    EXPECT_EQ(r.takeOffset, -10000.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"stop", "play", "stop", "play", "stop", "play"}));

    // With no take buffer every take operation does nothing.
    ASSERT_EQ(r.player.takeBuffer(), nullptr);
    r.player.playTake(0, 0);
    r.player.stopTake();
    r.player.setTakePosition(1000);
    r.player.setTakeVolume(-300);
    EXPECT_EQ(r.player.takePosition(), 0);
    EXPECT_FALSE(r.player.isTakePlaying());

    // With a take, Command21 moves it to the offset, clamped to the take.
    ASSERT_TRUE(writePcm16(r.path, voice(11025)));
    ASSERT_TRUE(r.player.LoadTake());
    r.takeOffset = 0;
    r.command21->click();
    EXPECT_EQ(r.player.takePosition(), 10000);
    // Far past the end on purpose: the click adds another 10000, and the position stops at the
    // take's 22050 bytes.
    r.takeOffset = 1e9;
    r.command21->click();
    EXPECT_EQ(r.player.takePosition(), 22050);
    EXPECT_TRUE(r.dialogs.shown().empty());
}
