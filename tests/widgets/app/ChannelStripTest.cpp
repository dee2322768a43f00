// The MIDI channel strip with a recording double of the performance, since the messages sent are
// its behaviour: the byte scan on raw fixtures and every real-world song, the instrument names,
// the first and restore passes (a second song's shared channels, the level shown), the handlers
// with the settings current and not, transposition, tempo and level, starting and stopping, and
// events that run inside a pass.
#include "music/ChannelStrip.h"
#include "music/InstrumentName.h"
#include "support/TestData.h"
#include "widgets/ClickLabel.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// The performance, recording what the strip asks of it.
struct Recorder final : StripPerformance {
    // One control change: data1 is the controller and data2 its value, with the channel counted
    // from 0.
    struct Control {
        int channel, controller, value;
        bool operator==(const Control&) const = default;
    };
    // What available() answers; a test clears it to run the strip with no performance to send to.
    bool present = true;
    std::vector<Control> controls;
    std::vector<int> transposes, volumes;
    std::vector<double> tempos;
    int plays = 0, stops = 0;

    bool available() const override { return present; }
    void SendMIDIPMSG(int channel, int status, int data1, int data2) override
    {
        // 176 is 0xB0, the control change status with no channel in its low bits. The channel
        // travels as its own argument, so a status such as 0xB3 would be wrong here.
        EXPECT_EQ(status, 176);
        controls.push_back({channel, data1, data2});
    }
    void SendTransposePMSG(int semitones) override { transposes.push_back(semitones); }
    void SetMasterTempo(double factor) override { tempos.push_back(factor); }
    void SetMasterVolume(int hundredthsDb) override { volumes.push_back(hundredthsDb); }
    void PlaySegmentEx() override { ++plays; }
    void StopEx() override { ++stops; }

    // The control changes `controller` sent on `channel`, in order.
    std::vector<int> sent(int channel, int controller) const
    {
        std::vector<int> values;
        for (const Control& c : controls)
            if (c.channel == channel && c.controller == controller)
                values.push_back(c.value);
        return values;
    }
};

// Song bytes with the given events from offset 22 on, past the part the strip's searches skip.
QByteArray songBytes(std::initializer_list<unsigned char> events)
{
    QByteArray bytes(22, '\0');
    for (unsigned char b : events)
        bytes.append(char(b));
    return bytes;
}

// Holds a strip with its controls, the recorder and a temporary song file. The host widget owns
// the controls and the strip, and the destructor deletes it while the recorder and the strings the
// callbacks use still exist. The callbacks capture this, so a Rig must stay where it was built.
struct Rig {
    QTemporaryDir dir;
    Recorder performance;
    QWidget* host = new QWidget;  // the window; a test may close it
    ChannelStrip::Controls c{};
    QString songPath;
    // The answer to the strip's question whether music is loaded; a stop does nothing while it is
    // false.
    bool musicLoaded = true;
    // The text the strip shows: one callback empties it, the other appends, so a test sees the
    // latest message only if the strip cleared the one before.
    QString picture;
    ChannelStrip* strip;

    Rig()
    {
        for (int i = 0; i < 16; ++i) {
            c.sldVolume[std::size_t(i)] = new DynaSlider(host);
            c.Label3[std::size_t(i)] = new ClickLabel(QString(), host);
            c.chkOnOff[std::size_t(i)] = new QCheckBox(host);
        }
        c.DynaSlider4 = new DynaSlider(host);
        c.VScroll1 = new QScrollBar(host);
        c.Text1 = new QLineEdit(host);
        c.Command16 = new QPushButton(host);
        c.HScroll1 = new QScrollBar(Qt::Horizontal, host);
        c.Command12 = new QPushButton(host);
        c.sldmid = new DynaSlider(host);
        c.LED14 = new NumberDisplay(host);
        c.Check1 = new QCheckBox(host);
        // While this box is checked the number display follows the level slider; unchecked, the
        // display keeps its last number.
        c.Check1->setChecked(true);
        c.status = new QLineEdit(host);
        // The controls exist by now because the strip is handed their pointers. The callbacks
        // clear the picture, add to it, name the song and tell whether music is loaded.
        strip = new ChannelStrip(performance, c,
                                 {[this] { picture.clear(); },
                                  [this](const QString& t) { picture += t; },
                                  [this] { return songPath; }, [this] { return musicLoaded; }},
                                 host);
        // Only the path is set; no file exists until write() is called.
        songPath = dir.filePath(QStringLiteral("song.mid"));
    }
    // Deleting null does nothing, which a test relies on when it closes the window itself and sets
    // host to null.
    ~Rig() { delete host; }

    void write(const QByteArray& bytes, const QString& name = QStringLiteral("song.mid"))
    {
        // The path changes before the file is opened, so the strip's callback names the new song
        // from here on. Writing replaces an earlier file of that name, and f closes on return, so
        // the bytes are on disk before a scan reads them.
        songPath = dir.filePath(name);
        QFile f(songPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A MIDI song loaded, started and scanned: its first pass.
    void loadAndStart(const QByteArray& bytes)
    {
        write(bytes);
        // newSong makes the next refresh a first pass, and StartMidiSong makes the settings
        // current, without which slider moves and label clicks send nothing. Both must come before
        // the refresh.
        strip->newSong();
        strip->StartMidiSong();
        strip->RefreshChannelStrip(songPath);
    }
    // Channels are counted from 0 here, while the labels and ChannelInfo::Channel count from 1.
    DynaSlider& slider(int ch) { return *c.sldVolume[std::size_t(ch)]; }
    QString label(int ch) { return c.Label3[std::size_t(ch)]->text(); }
    bool on(int ch) { return c.chkOnOff[std::size_t(ch)]->isChecked(); }
    // Plays the singer's move: the level is set and then Change is emitted by hand, with value()
    // rather than the level as its argument.
    void moveSlider(int ch, int level)
    {
        slider(ch).setLevel(level);
        emit slider(ch).Change(slider(ch).value());
    }
    void moveLevel(DynaSlider& s, int level)
    {
        s.setLevel(level);
        emit s.Change(s.value());
    }
};

// A note-on of each channel given, with its volume.
QByteArray channels(std::initializer_list<std::pair<int, int>> volumes)
{
    QByteArray bytes(22, '\0');
    for (const auto& [ch, volume] : volumes) {
        // Six bytes for each entry, the channel in the low bits of both status bytes: {2, 70}
        // becomes 92 3C 64 B2 07 46 in hexadecimal.
        bytes.append(char(0x90 + ch)).append(char(60)).append(char(100));
        bytes.append(char(0xB0 + ch)).append(char(7)).append(char(volume));
    }
    return bytes;
}

}  // namespace

// Each row holds events for channel 0 alone and names what the scan must find there. With nothing
// usable the results are program -1, volume 100 and pan 64.
TEST(ChannelStrip, TheScanOfRawBytes)
{
    struct Row {
        const char* what;
        QByteArray bytes;
        bool used;
        int program, volume, pan;  // channel 0, as found (-1: no usable program)
    };
    // Program 0 and volumes 0 and 127 count as not found, so a later usable value wins over them.
    // A pan of 0 is taken only when no other pan turns up: 40 then 0 stays 40, 0 then 200 gives
    // 200, and a lone 0 gives 0. Note-ons count from the first byte on, but the other events do
    // not, which is why the rows with events at the very start are used and still have the default
    // values.
    const Row rows[] = {
        {"its only volume control carries 127", songBytes({0x90, 60, 100, 0xB0, 7, 127}), true, -1,
         100, 64},
        {"program changes select only 0", songBytes({0x90, 60, 100, 0xC0, 0, 0xC0, 0}), true, -1,
         100, 64},
        {"program 0, then program 5", songBytes({0x90, 60, 100, 0xC0, 0, 0xC0, 5}), true, 5, 100,
         64},
        {"program byte 200", songBytes({0x90, 60, 100, 0xC0, 200}), true, 200, 100, 64},
        {"pan 0, then pan 200", songBytes({0x90, 60, 100, 0xB0, 10, 0, 0xB0, 10, 200}), true, -1,
         100, 200},
        {"a single pan 0", songBytes({0x90, 60, 100, 0xB0, 10, 0}), true, -1, 100, 0},
        {"pan 40, then pan 0", songBytes({0x90, 60, 100, 0xB0, 10, 40, 0xB0, 10, 0}), true, -1, 100,
         40},
        {"volume 0 and 127, then 90",
         songBytes({0x90, 60, 100, 0xB0, 7, 0, 0xB0, 7, 127, 0xB0, 7, 90}), true, -1, 90, 64},
        {"no note-on", songBytes({0xC0, 5, 0xB0, 7, 90}), false, 5, 90, 64},
        {"everything before offset 21",
         QByteArray("\x90\xC0\x05\xB0\x07\x32\xB0\x0A\x10", 9) + QByteArray(20, '\0'), true, -1,
         100, 64},
        {"a file of 10 bytes", QByteArray("\x90\x3C\x64\xC0\x05\xB0\x07\x32\xB0\x07", 10), true, -1,
         100, 64},
        {"0xC0 as the last byte", songBytes({0x90, 60, 100, 0xC0}), true, -1, 100, 64},
        {"0xB0 0x07 as the last two bytes", songBytes({0x90, 60, 100, 0xB0, 7}), true, -1, 100, 64},
        {"0xB0 0x0A as the last two bytes", songBytes({0x90, 60, 100, 0xB0, 10}), true, -1, 100,
         64},
        {"an empty file", QByteArray(), false, -1, 100, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Exactly the bytes, in a buffer of their own: a read past the end shows under the
        // sanitizer.
        const std::unique_ptr<char[]> exact(new char[std::size_t(row.bytes.size()) + 1]);
        std::copy(row.bytes.begin(), row.bytes.end(), exact.get());
        // fromRawData does not copy the bytes, so the buffer has to outlive the scan.
        const auto found =
            ChannelStrip::scan(QByteArray::fromRawData(exact.get(), row.bytes.size()));
        EXPECT_EQ(found[0].used, row.used);
        EXPECT_EQ(found[0].program, row.program);
        EXPECT_EQ(found[0].volume, row.volume);
        EXPECT_EQ(found[0].pan, row.pan);
        // A channel is used only if a note-on for it appears, and no row contains a byte from 0x91
        // to 0x9F.
        for (int c = 1; c < 16; ++c)
            EXPECT_FALSE(found[std::size_t(c)].used);
    }
}

// The table rewrites only what a scan finds, and a file that cannot be read is taken as the last.
TEST(ChannelStrip, TheTableKeepsWhatAScanDoesNotFind)
{
    Rig r;
    r.strip->newSong();
    // All the events are for channel 3: a note-on, program 7, volume 90 and pan 30.
    r.write(songBytes({0x93, 60, 100, 0xC3, 7, 0xB3, 7, 90, 0xB3, 10, 30}));
    r.strip->RefreshChannelStrip(r.songPath);
    // A reference into the strip's table, so the checks further down see what later scans write
    // without fetching it again.
    const ChannelInfo& ch3 = r.strip->channel(3);
    EXPECT_EQ(ch3.Channel, 4);
    EXPECT_EQ(ch3.Program, 7);
    EXPECT_EQ(ch3.Volume, 90);
    EXPECT_EQ(ch3.Pan, 30);
    // -1 marks a channel the song does not use; its program is still the 0 it began with.
    EXPECT_EQ(r.strip->channel(0).Channel, -1);
    EXPECT_EQ(r.strip->channel(0).Program, 0);

    // Used again with no program change: the program stays.
    r.write(songBytes({0x93, 60, 100}), QStringLiteral("second.mid"));
    r.strip->newSong();
    r.strip->RefreshChannelStrip(r.songPath);
    EXPECT_EQ(ch3.Channel, 4);
    EXPECT_EQ(ch3.Program, 7);
    // Volume and pan fall back to 100 and 64 because a used channel takes the scan's defaults,
    // whereas a program of -1 overwrites nothing.
    EXPECT_EQ(ch3.Volume, 100);
    EXPECT_EQ(ch3.Pan, 64);
    // Not used: pan and program as they were (the pass switches it off, which takes its volume).
    r.write(songBytes({0x90, 60, 100, 0xC3, 9, 0xB3, 10, 20}), QStringLiteral("third.mid"));
    r.strip->newSong();
    r.strip->RefreshChannelStrip(r.songPath);
    // This song does carry program 9 and pan 20 for channel 3, but no note-on, so neither reaches
    // the table.
    EXPECT_EQ(ch3.Channel, -1);
    EXPECT_EQ(ch3.Program, 7);
    EXPECT_EQ(ch3.Pan, 64);
    EXPECT_EQ(r.strip->channel(0).Channel, 1);

    // The song goes away: its last bytes serve.
    ASSERT_TRUE(QFile::remove(r.songPath));
    // No newSong comes before this: a refresh reads the file again on any pass.
    r.strip->RefreshChannelStrip(r.songPath);
    EXPECT_EQ(r.strip->channel(0).Channel, 1);
    EXPECT_EQ(ch3.Channel, -1);
    // A file changed under the same name is read again.
    r.write(songBytes({0x93, 60, 100}), QStringLiteral("third.mid"));
    r.strip->RefreshChannelStrip(r.songPath);
    EXPECT_EQ(ch3.Channel, 4);
}

TEST(ChannelStrip, EveryRealWorldSongGetsAScanAndBothPasses)
{
    REQUIRE_TESTDATA();
    Rig r;
    int songs = 0;
    for (const char* folder : {"midi", "kar"}) {
        QDirIterator it(testDataPath(QString::fromLatin1(folder)), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            SCOPED_TRACE(path.toStdString());
            // With newSong first, the two refreshes below are the song's first pass and its
            // restore pass.
            r.strip->newSong();
            r.strip->RefreshChannelStrip(path);
            EXPECT_TRUE(r.strip->settings().Initialized);
            r.strip->RefreshChannelStrip(path);
            for (const auto& control : r.performance.controls)
                ASSERT_TRUE(control.value >= 0 && control.value <= 127);
            ++songs;
        }
    }
    // Empty folders would let the loops finish without checking anything, so at least one song has
    // to have been read.
    EXPECT_GT(songs, 0);
}

// Any bytes give a table and both passes: random bytes, words, a song cut short, half a megabyte.
TEST(ChannelStrip, AnyBytesGiveATableAndBothPasses)
{
    Rig r;
    QByteArray random(500 * 1024, '\0');
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::uint32_t x = 7;
    for (char& b : random) {
        x = x * 1664525u + 1013904223u;
        // The top eight bits are taken because the low bits of such a generator repeat quickly.
        // From 7 the first x is 1025555898, which gives the byte 61.
        b = char(x >> 24);
    }
    // The two channels make 34 bytes: 22 zeros and twice six. Cut at 30, the song keeps all of
    // channel 0 and only the first two bytes of channel 1's note-on.
    const QByteArray cases[] = {random, QByteArray("These are words, not a song.\n"),
                                channels({{0, 90}, {1, 80}}).left(30)};
    for (const QByteArray& bytes : cases) {
        r.write(bytes);
        r.strip->newSong();
        r.strip->StartMidiSong();
        r.strip->RefreshChannelStrip(r.songPath);
        r.strip->RefreshChannelStrip(r.songPath);
        EXPECT_TRUE(r.strip->settings().Initialized);
        for (const auto& control : r.performance.controls)
            ASSERT_TRUE(control.value >= 0 && control.value <= 127);
    }
    // The cut song is the last case, so the table still holds its scan.
    EXPECT_EQ(r.strip->channel(0).Channel, 1) << "the cut song still uses channel 0";
}

TEST(ChannelStrip, InstrumentNamesAsPrinted)
{
    // The spellings are compared letter by letter, so correcting one in the table fails here. Of
    // the numbers without a name, -1 is what a scan gives when it finds no program and 200 is one
    // it can find.
    const std::pair<int, const char*> names[] = {{0, "Drums"},
                                                 {21, "Accoridan"},
                                                 {23, "Tango Accordian"},
                                                 {75, "Acoustic Grand"},
                                                 {77, "Skakuhachi"},
                                                 {96, "Drums"},
                                                 {128, "Percussion"},
                                                 {1, "Bright Acoustic"},
                                                 {127, "Gunshot"},
                                                 {-1, ""},
                                                 {129, ""},
                                                 {200, ""}};
    for (const auto& [program, name] : names)
        EXPECT_EQ(InstrumentName(program), QString::fromLatin1(name)) << program;
}

TEST(ChannelStrip, TheFirstPassSetsTheChannelsTheSongUses)
{
    Rig r;
    // The volumes avoid 0 and 127, which the scan would pass over in favour of 100.
    r.loadAndStart(channels({{0, 90}, {2, 70}, {9, 110}}));
    EXPECT_TRUE(r.strip->settings().Initialized);
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE(c);
        const bool used = c == 0 || c == 2 || c == 9;
        EXPECT_EQ(r.on(c), used);
        if (used) {
            const int volume = c == 0 ? 90 : c == 2 ? 70 : 110;
            EXPECT_EQ(r.slider(c).level(), volume);
            EXPECT_EQ(r.label(c), QStringLiteral("On\n%1").arg(c + 1));
            // Exactly one volume message is expected, so sending it again from the slider's or the
            // box's handler would fail.
            EXPECT_EQ(r.performance.sent(c, 7), std::vector<int>{volume});
            EXPECT_EQ(r.strip->settings().StoredVolume[std::size_t(c)], volume);
        } else {
            EXPECT_EQ(r.label(c), QStringLiteral("Off"));
            // A channel that was off and stays off gets no message at all, not even a volume of 0.
            EXPECT_TRUE(r.performance.sent(c, 7).empty());
        }
    }
}

// A second song whose channels were on for the first keeps them on at its own volumes.
TEST(ChannelStrip, ASecondSongKeepsTheChannelsItShares)
{
    Rig r;
    r.loadAndStart(channels({{0, 100}, {1, 100}, {2, 100}, {3, 100}}));
    // Clearing here leaves only what the second song's two passes send.
    r.performance.controls.clear();
    r.loadAndStart(channels({{2, 80}, {3, 80}, {4, 80}, {5, 80}}));
    r.strip->RefreshChannelStrip(r.songPath);  // the restore pass
    for (int c : {2, 3}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(r.on(c));
        EXPECT_EQ(r.strip->settings().StoredVolume[std::size_t(c)], 80);
        // The comparison heeds case: the label reads "on" here and "On" in the other tests.
        EXPECT_EQ(r.label(c), QStringLiteral("on\n%1").arg(c + 1));
        // A 0 here would mean the channel was switched off and on again, an audible gap in a
        // channel both songs use.
        for (int v : r.performance.sent(c, 7))
            EXPECT_NE(v, 0);
    }
    for (int c : {4, 5})
        EXPECT_TRUE(r.on(c));
    for (int c : {0, 1}) {
        EXPECT_FALSE(r.on(c));
        // Channels only the first song used are silenced once, and the restore pass that follows
        // adds no second 0.
        EXPECT_EQ(r.performance.sent(c, 7), std::vector<int>{0});
    }
}

TEST(ChannelStrip, TheRestorePassShowsAndSendsWhatTheSingerSet)
{
    Rig r;
    r.loadAndStart(songBytes({0x90, 60, 100, 0xB0, 10, 200}));
    // The song sets no volume, so the channel starts at 100; the 50 must outlast the next pass.
    r.moveSlider(0, 50);
    r.performance.controls.clear();
    r.strip->RefreshChannelStrip(r.songPath);
    EXPECT_EQ(r.slider(0).level(), 50) << "the slider shows what is heard";
    EXPECT_EQ(r.performance.sent(0, 7), std::vector<int>{50});
    EXPECT_EQ(r.performance.sent(0, 10), std::vector<int>{127}) << "a pan of 200 is sent as 127";
    // The table keeps the pan as found; it is limited to 127 only on its way out.
    EXPECT_EQ(r.strip->channel(0).Pan, 200);
    EXPECT_EQ(r.label(0), QStringLiteral("On\n1"));

    // Switched off, the restore pass keeps it off at level 0.
    r.c.Label3[0]->clicked();
    r.performance.controls.clear();
    r.strip->RefreshChannelStrip(r.songPath);
    EXPECT_FALSE(r.on(0));
    EXPECT_EQ(r.slider(0).level(), 0);
    EXPECT_EQ(r.label(0), QStringLiteral("Off\n1"));
    // The restore pass does send the 0, so a channel switched off stays silent even if the song
    // has set its volume since.
    EXPECT_EQ(r.performance.sent(0, 7), std::vector<int>{0});
}

TEST(ChannelStrip, TheChannelHandlers)
{
    Rig r;
    r.loadAndStart(channels({{0, 90}}));
    r.performance.controls.clear();
    // An unused channel's label switches it on and sends its volume.
    r.c.Label3[5]->clicked();
    EXPECT_TRUE(r.on(5));
    EXPECT_EQ(r.label(5), QStringLiteral("On\n6"));
    EXPECT_EQ(r.performance.sent(5, 7), std::vector<int>{r.slider(5).level()});

    // Off, then its slider moved: it comes back at the level it had.
    r.c.Label3[0]->clicked();
    // Switching off puts the level aside here before the slider drops to 0.
    EXPECT_EQ(r.strip->channel(0).SavedLevel, 90);
    r.moveSlider(0, 40);
    EXPECT_TRUE(r.on(0));
    // Moving the slider of a channel that is off only switches it on. The level comes from
    // SavedLevel, 90, and the 40 asked for shows up in the tooltip alone.
    EXPECT_EQ(r.slider(0).level(), 90);
    EXPECT_EQ(r.strip->settings().StoredVolume[0], 90);
    EXPECT_EQ(r.performance.sent(0, 7).back(), 90);
    EXPECT_EQ(r.slider(0).ToolTipText(), QStringLiteral("40"));
    EXPECT_EQ(r.picture, QStringLiteral(" Midi instrument: Drums"));
    EXPECT_EQ(r.c.status->text(), QStringLiteral("Drums"));

    // Not current: the displays change, nothing is stored, sent or switched.
    r.strip->StopMidiSong();
    EXPECT_FALSE(r.strip->settingsCurrent());
    r.performance.controls.clear();
    r.c.Label3[0]->clicked();  // off: the level is kept, no "Off", nothing sent
    EXPECT_FALSE(r.on(0));
    EXPECT_EQ(r.slider(0).level(), 0);
    EXPECT_EQ(r.label(0), QStringLiteral("On\n1"));
    EXPECT_EQ(r.strip->settings().StoredVolume[0], 90);
    r.moveSlider(0, 30);
    EXPECT_FALSE(r.on(0));
    // The move reaches the table's Volume but not StoredVolume, which keeps the 90 set while the
    // settings were current.
    EXPECT_EQ(r.strip->channel(0).Volume, 30);
    EXPECT_EQ(r.strip->settings().StoredVolume[0], 90);
    EXPECT_EQ(r.picture, QStringLiteral(" Midi instrument: Drums"));
    EXPECT_TRUE(r.performance.controls.empty());
}

TEST(ChannelStrip, TranspositionTempoAndLevel)
{
    Rig r;
    // The resting positions: tempo 10 stands for a factor of 1.0, transposition level 12 for no
    // shift, and 6000 for a level of 100 percent.
    EXPECT_EQ(r.c.Text1->text(), QStringLiteral("0"));
    EXPECT_EQ(r.c.LED14->Value(), 100.0);
    EXPECT_EQ(r.c.HScroll1->value(), 10);
    EXPECT_EQ(r.c.DynaSlider4->level(), 12);
    EXPECT_EQ(r.c.sldmid->level(), 6000);
    r.write(songBytes({0x90, 60, 100}));
    r.moveLevel(*r.c.DynaSlider4, 9);
    // The scroll bar holds 12 minus the slider's level, and the semitones are its negative: level
    // 9 gives 3 and so -3, level 15 gives -3.
    EXPECT_EQ(r.c.VScroll1->value(), 3);
    EXPECT_EQ(r.performance.transposes, std::vector<int>{-3});
    EXPECT_EQ(r.picture, QStringLiteral("Transpose midi music:-3"));
    EXPECT_EQ(r.c.Text1->text(), QStringLiteral("-3"));
    r.c.Command16->click();
    EXPECT_EQ(r.c.VScroll1->value(), 0);
    EXPECT_EQ(r.c.DynaSlider4->level(), 12);
    EXPECT_EQ(r.picture, QStringLiteral("Transpose midi music:0"));
    EXPECT_EQ(r.c.Text1->text(), QStringLiteral("0"));

    r.c.HScroll1->setValue(25);
    // The factor is the position divided by 10 and the text shows the position minus 10, so 25
    // gives 2.5 and 15.
    EXPECT_EQ(r.performance.tempos.back(), 2.5);
    EXPECT_EQ(r.picture, QStringLiteral("Midi song tempo :15"));
    r.c.HScroll1->setValue(0);
    EXPECT_EQ(r.performance.tempos.back(), 0.0);
    EXPECT_EQ(r.picture, QStringLiteral("Midi song tempo :-10"));
    // A drag sets only the tempo; the text comes when it is let go.
    r.c.HScroll1->setSliderDown(true);
    r.c.HScroll1->setSliderPosition(20);
    EXPECT_EQ(r.performance.tempos.back(), 2.0);
    EXPECT_EQ(r.picture, QStringLiteral("Midi song tempo :-10"));
    r.c.HScroll1->setSliderDown(false);
    EXPECT_EQ(r.picture, QStringLiteral("Midi song tempo :10"));
    r.c.Command12->click();
    EXPECT_EQ(r.performance.tempos.back(), 1.0);
    EXPECT_EQ(r.picture, QStringLiteral("Midi song tempo :0"));

    r.moveLevel(*r.c.sldmid, 3000);
    // The volume is in hundredths of a decibel, so -1000 is -10 dB, while the display shows the
    // share of 6000: 3000 is 50.
    EXPECT_EQ(r.performance.volumes.back(), -1000);
    EXPECT_EQ(r.c.LED14->Value(), 50.0);
    r.c.Check1->setChecked(false);
    r.moveLevel(*r.c.sldmid, 600);
    // With the box unchecked the volume is still sent; only the display stands still.
    EXPECT_EQ(r.performance.volumes.back(), -5000);
    EXPECT_EQ(r.c.LED14->Value(), 50.0);

    // Not a MIDI song: only the scroll bars move.
    r.songPath = r.dir.filePath(QStringLiteral("song.mid.txt"));
    r.picture.clear();
    // One sum covers both lists, so a transposition or a tempo sent from here on would show in the
    // later comparisons.
    const std::size_t sent = r.performance.transposes.size() + r.performance.tempos.size();
    r.moveLevel(*r.c.DynaSlider4, 15);
    EXPECT_EQ(r.c.VScroll1->value(), -3);
    r.c.HScroll1->setValue(12);
    EXPECT_EQ(r.performance.transposes.size() + r.performance.tempos.size(), sent);
    EXPECT_TRUE(r.picture.isEmpty());
    EXPECT_EQ(r.c.Text1->text(), QStringLiteral("0"));

    // Without a performance, the displays alone.
    r.songPath = r.dir.filePath(QStringLiteral("SONG.MID"));
    r.performance.present = false;
    r.moveLevel(*r.c.DynaSlider4, 13);
    EXPECT_EQ(r.c.Text1->text(), QStringLiteral("1"));
    r.c.Check1->setChecked(true);
    r.moveLevel(*r.c.sldmid, 6000);
    EXPECT_EQ(r.c.LED14->Value(), 100.0);
    EXPECT_EQ(r.performance.transposes.size() + r.performance.tempos.size(), sent);
}

TEST(ChannelStrip, StartAndStop)
{
    Rig r;
    r.strip->StartMidiSong();
    EXPECT_EQ(r.performance.plays, 1);
    // Starting sends the level, -3.12 dB, and the tempo of the resting position, without anyone
    // touching the controls.
    EXPECT_EQ(r.performance.volumes, std::vector<int>{-312});
    EXPECT_EQ(r.performance.tempos, std::vector<double>{1.0});
    EXPECT_TRUE(r.strip->settingsCurrent());
    r.musicLoaded = false;
    r.strip->StopMidiSong();
    // With no music loaded the stop is ignored altogether: nothing reaches the performance and the
    // settings stay current.
    EXPECT_EQ(r.performance.stops, 0);
    EXPECT_TRUE(r.strip->settingsCurrent());
    r.musicLoaded = true;
    r.strip->StopMidiSong();
    EXPECT_EQ(r.performance.stops, 1);
    EXPECT_FALSE(r.strip->settingsCurrent());
}

// Whatever runs between the channels of a pass leaves it sound: a new song, a stop, a tick (which
// is skipped) and the window closing.
TEST(ChannelStrip, EventsInsideAPass)
{
    Rig r;
    r.loadAndStart(channels({{0, 100}, {1, 100}}));
    // This second pass is the restore pass, so the one under test below works on settings already
    // initialized.
    r.strip->RefreshChannelStrip(r.songPath);
    r.performance.controls.clear();
    int ticks = 0;
    // Nothing in the test runs an event loop, so a timer of 0 can fire only when the pass itself
    // handles events. Both timers are set beforehand and fall due inside it.
    QTimer::singleShot(0, [&] {
        ++ticks;
        r.strip->refreshTick();  // nested: skipped
    });
    QTimer::singleShot(0, [&] { r.strip->StopMidiSong(); });
    r.strip->RefreshChannelStrip(r.songPath);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(r.strip->settingsCurrent());
    // Two messages are a channel's volume and pan; a pass that went on after the stop would send
    // those of channel 1 as well.
    EXPECT_LE(r.performance.controls.size(), 2u)
        << "one channel's worth before the stop, then nothing";

    r.strip->newSong();
    // The new song arrives in the middle of a first pass, which must then not mark the settings
    // initialized, or the new song would get a restore pass without its own first one.
    QTimer::singleShot(0, [&] { r.strip->newSong(); });
    r.strip->RefreshChannelStrip(r.songPath);
    EXPECT_FALSE(r.strip->settings().Initialized) << "the new song's first pass is still to come";
    r.strip->RefreshChannelStrip(r.songPath);
    EXPECT_TRUE(r.strip->settings().Initialized);

    // r.strip dangles once the host is gone, while a QPointer turns null, so only this one may be
    // looked at afterwards.
    QPointer<ChannelStrip> strip(r.strip);
    QTimer::singleShot(0, [&] {
        delete r.host;
        // Keeps the Rig's destructor from deleting the host a second time.
        r.host = nullptr;
    });
    // The strip is deleted while its own method runs, so after handling events the method must
    // touch none of its members before it has checked that the strip still exists.
    r.strip->RefreshChannelStrip(r.songPath);
    EXPECT_TRUE(strip.isNull());
}
