// The MIDI channel strip, transposition, tempo and playback level of MIDI songs.
#include "ChannelStrip.h"

#include "InstrumentName.h"
#include "MusicLevels.h"
#include "platform/SongKind.h"
#include "widgets/BusyPointer.h"
#include "widgets/ClickLabel.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

#include <sys/stat.h>

namespace tunelarke
{

namespace
{

// The same status that the scan looks for as 0xB0; the channel is handed over separately when
// sending.
constexpr int kControlChange = 176;
constexpr int kVolumeController = 7;
constexpr int kPanController = 10;
constexpr int kSearchFrom = 21;  // program, volume and pan are looked for from here on
constexpr int kLevelTop = 127;
// The DynaSlider4 level that means no transposition. The slider runs from 0 to twice this, while
// VScroll1 runs from minus this to plus this.
constexpr int kTransposeMiddle = ChannelStrip::kTransposeRange;
constexpr int kOwnTempo = 10;
constexpr int kStartVolume = -312;  // hundredths of a decibel, until the level is applied

}  // namespace

// Gives every control its range and starting value before connecting it, so that the handlers do
// not run on a strip that is still being set up. The performance is held by reference and must
// outlive the strip.
ChannelStrip::ChannelStrip(StripPerformance& performance, Controls controls, Window window,
                           QObject* parent)
    : QObject(parent), m_performance(performance), m_c(controls), m_window(std::move(window))
{
    for (int c = 0; c < kChannels; ++c) {
        DynaSlider* slider = m_c.sldVolume[std::size_t(c)];
        slider->setSlidervertical(true);
        slider->setMinvalue(0);
        slider->setMaxvalue(kLevelTop);
        slider->setLevel(kLevelTop);
        m_c.Label3[std::size_t(c)]->setText(QStringLiteral("Off"));
        m_c.chkOnOff[std::size_t(c)]->setChecked(false);
        connect(slider, &DynaSlider::Change, this, [this, c] { sldVolume_Change(c); });
        connect(m_c.chkOnOff[std::size_t(c)], &QCheckBox::toggled, this,
                [this, c](bool on) { chkOnOff_Click(c, on); });
        connect(m_c.Label3[std::size_t(c)], &ClickLabel::clicked, this,
                [this, c] { Label3_Click(c); });
    }
    m_c.DynaSlider4->setMinvalue(0);
    m_c.DynaSlider4->setMaxvalue(2 * kTransposeMiddle);
    m_c.DynaSlider4->setLevel(kTransposeMiddle);
    m_c.VScroll1->setRange(-kTransposeMiddle, kTransposeMiddle);
    m_c.VScroll1->setValue(0);
    m_c.Text1->setReadOnly(true);
    m_c.Text1->setText(QStringLiteral("0"));
    m_c.HScroll1->setRange(0, 30);
    m_c.HScroll1->setValue(kOwnTempo);
    // A drag only sets the tempo; the text follows when the box is let go.
    m_c.HScroll1->setTracking(false);
    m_c.sldmid->setMinvalue(0);
    m_c.sldmid->setMaxvalue(6000);
    m_c.sldmid->setLevel(6000);
    m_c.sldmid->setToolTipText(QStringLiteral("Playback level"));
    m_c.LED14->setValue(100.0);

    connect(m_c.DynaSlider4, &DynaSlider::Change, this, [this] { DynaSlider4_Change(); });
    connect(m_c.VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
    connect(m_c.Command16, &QPushButton::clicked, this, [this] { Command16_Click(); });
    connect(m_c.HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
    connect(m_c.HScroll1, &QScrollBar::sliderMoved, this, [this] { HScroll1_Scroll(); });
    connect(m_c.Command12, &QPushButton::clicked, this, [this] { Command12_Click(); });
    connect(m_c.sldmid, &DynaSlider::Change, this, [this] { sldmid_Change(); });
}

bool ChannelStrip::isMidiSong() const
{
    return songKind(m_window.songPath()) == SongKind::Mid;
}

// --- The scan ---

ChannelStrip::Findings ChannelStrip::scan(const QByteArray& bytes)
{
    // One pass over the bytes for all sixteen channels. A plain byte search: a byte that merely
    // looks like a status byte counts, and a match whose value would lie past the end has none.
    Findings found{};
    // A pan of 0 followed by 64 gives 64, and 0 followed by 0 stays 0. After a first pan within
    // 1..127, later ones are ignored.
    std::array<int, kChannels> pans{};  // pan pairs seen so far
    std::array<bool, kChannels> volumeFound{}, panDone{};
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        // The upper half of the byte is the kind of message, the lower half the channel: 0x93 is a
        // note-on for index 3, which the strip labels 4.
        const int status = b[i] & 0xF0;
        const std::size_t c = b[i] & 0x0F;
        // Notes count from the very first byte; only the program, volume and pan searches wait for
        // kSearchFrom.
        if (status == 0x90)
            found[c].used = true;
        if (i < kSearchFrom)
            continue;
        // Takes the first program that is not 0. A negative value means none was found yet, and
        // applyScan relies on that too.
        if (status == 0xC0 && found[c].program < 0 && i + 1 < n && b[i + 1] != 0)
            found[c].program = b[i + 1];
        if (status != 0xB0 || i + 2 >= n)
            continue;
        const int value = b[i + 2];
        // The first volume within 1..126 wins and the rest are passed over: 0, 127, 100, 80 gives
        // 100.
        if (b[i + 1] == kVolumeController && !volumeFound[c] && value >= 1 && value <= 126) {
            found[c].volume = value;
            volumeFound[c] = true;
        } else if (b[i + 1] == kPanController && !panDone[c]) {
            // The first pan; when it is not 1..127, the next one, whatever it is.
            found[c].pan = value;
            panDone[c] = ++pans[c] == 2 || (value >= 1 && value <= 127);
        }
    }
    return found;
}

// Brings m_findings up to date with the file. The refresh can run over and over, so an unchanged
// file is neither read nor scanned again.
void ChannelStrip::readSong(const QString& path)
{
    // The same file as last time, unchanged (to the nanosecond), gives the same bytes.
    struct stat now {
    };
    const bool known = ::stat(QFile::encodeName(path).constData(), &now) == 0;
    // Taken before the file is read: if the file changes during or after the read, the next call
    // sees a different stamp and reads again. When stat fails, the file is read every time.
    const SongStamp stamp{
        path, known ? std::int64_t(now.st_size) : -1, known ? std::int64_t(now.st_mtim.tv_sec) : 0,
        known ? std::int64_t(now.st_mtim.tv_nsec) : 0, known ? std::uint64_t(now.st_ino) : 0};
    if (m_haveBytes && known && stamp == m_read)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;  // the bytes read the last time serve
    m_findings = scan(file.readAll());
    m_haveBytes = true;
    m_read = stamp;
}

// Copies the findings into m_channels at every refresh, also when nothing was read anew. This puts
// the song's own volume back over the user's, which is why the user's levels live in
// m_settings.StoredVolume and restorePass compares the two.
void ChannelStrip::applyScan()
{
    for (int c = 0; c < kChannels; ++c) {
        ChannelInfo& ch = m_channels[std::size_t(c)];
        const Finding& f = m_findings[std::size_t(c)];
        // -1 marks a channel without notes, whose other fields stay as they were. Used channels
        // are numbered from 1.
        ch.Channel = -1;
        if (!f.used)
            continue;
        ch.Channel = std::int16_t(c + 1);
        // Without a program in the song, the one from before is kept.
        if (f.program >= 0)
            ch.Program = std::int16_t(f.program);
        ch.Volume = std::int16_t(f.volume);
        ch.Pan = std::int16_t(f.pan);
    }
}

// --- The passes ---

void ChannelStrip::RefreshChannelStrip(const QString& path)
{
    // The passes let events run, so a tick can arrive in the middle of one; it must not start a
    // second pass over the same channels.
    if (m_refreshing)
        return;
    m_refreshing = true;
    QPointer<ChannelStrip> alive(this);
    readSong(path);
    applyScan();
    if (!m_settings.Initialized)
        firstPass();
    else
        restorePass();
    // The strip may have been destroyed while events ran, and then no member may be touched, not
    // even this flag.
    if (alive)
        m_refreshing = false;
}

// Lets the window respond between channels. On false the caller must return at once without using
// a member, since the strip may no longer exist.
bool ChannelStrip::letEventsRun()
{
    QPointer<ChannelStrip> alive(this);
    // Held in a local so that the comparison afterwards shows whether newSong() ran meanwhile. The
    // pointer is tested first, because m_songGeneration cannot be read from a destroyed strip.
    const std::uint64_t song = m_songGeneration;
    QCoreApplication::processEvents();
    // A pass ends when the strip went away, or a new song came meanwhile.
    return !alive.isNull() && m_songGeneration == song;
}

// The first refresh of a song: shows the levels found in it and switches on just the channels that
// have notes.
void ChannelStrip::firstPass()
{
    for (int c = 0; c < kChannels; ++c) {
        const std::size_t i = std::size_t(c);
        m_c.sldVolume[i]->setLevel(m_channels[i].Volume);
        const bool used = m_channels[i].Channel != -1;
        setChannelOn(c, used);
        // A used channel that was on already keeps the level it shows.
        if (used && m_current)
            m_settings.StoredVolume[i] = m_c.sldVolume[i]->level();
        // Leaves without setting Initialized: after a new song m_settings already belongs to that
        // song, whose own first pass is still to come.
        if (!letEventsRun())
            return;
    }
    m_settings.Initialized = true;
}

// Later refreshes: puts the user's levels back where the song's differ. With 100 in the song and
// 60 stored, 60 is sent and shown; with 0 stored, the channel is switched off.
void ChannelStrip::restorePass()
{
    for (int c = 0; c < kChannels; ++c) {
        const std::size_t i = std::size_t(c);
        ChannelInfo& ch = m_channels[i];
        // A pan of 0 is not sent, so the player keeps the pan it has.
        if (ch.Pan != 0)
            sendControl(c, kPanController, ch.Pan);
        m_c.sldVolume[i]->setLevel(ch.Volume);
        if (ch.Channel != -1) {
            const int stored = m_settings.StoredVolume[i];
            if (ch.Volume == stored) {
                setChannelOn(c, true);
                // Written here as well because the check box runs its handler only when its state
                // changes, and a channel that was already on would keep its old label.
                setLabel(c, "on");
            } else {
                ch.Volume = std::int16_t(stored);
                sendControl(c, kVolumeController, stored);
                if (stored != 0) {
                    // The slider shows what is heard.
                    m_c.sldVolume[i]->setLevel(stored);
                    setChannelOn(c, true);
                    setLabel(c, "On");
                } else {
                    setChannelOn(c, false);
                    m_c.sldVolume[i]->setLevel(0);
                    setLabel(c, "Off");
                }
            }
        }
        if (!letEventsRun())
            return;
    }
}

// Does nothing for songs of other kinds or while a pass is still running.
void ChannelStrip::refreshTick()
{
    if (m_refreshing || !isMidiSong())
        return;
    RefreshChannelStrip(m_window.songPath());
}

// Starts the segment first, then sets the master volume and tempo. From here on m_current lets
// slider and check box changes be stored and sent.
void ChannelStrip::StartMidiSong()
{
    m_performance.PlaySegmentEx();
    m_current = true;
    m_performance.SetMasterVolume(kStartVolume);
    m_performance.SetMasterTempo(1.0);
}

// Clearing m_current keeps the sliders movable after the stop, but their changes are neither
// stored nor sent. Without loaded music nothing is changed.
void ChannelStrip::StopMidiSong()
{
    const BusyPointer busy;
    if (!m_window.musicLoaded())
        return;
    m_performance.StopEx();
    m_current = false;
}

void ChannelStrip::newSong()
{
    // Ends a pass that is waiting in letEventsRun(), so the old song's levels are not written into
    // the settings reset on the next line.
    ++m_songGeneration;
    m_settings = SongChannelSettings{};
    m_current = true;
}

// --- The channels ---

void ChannelStrip::setChannelOn(int c, bool on)
{
    // The check box runs its handler when its state changes, before this returns.
    m_c.chkOnOff[std::size_t(c)]->setChecked(on);
}

// The state above the channel number counted from 1: index 2 switched on reads "On", then 3 on the
// second line.
void ChannelStrip::setLabel(int c, const char* state)
{
    m_c.Label3[std::size_t(c)]->setText(QString::fromLatin1(state) + u'\n'
                                        + QString::number(c + 1));
}

void ChannelStrip::sendControl(int c, int controller, int value)
{
    // The one gate for control changes: they go out only while the settings are current and the
    // performance is available. The clamp keeps the value within the 7 bits of a MIDI data byte.
    if (m_current && m_performance.available())
        m_performance.SendMIDIPMSG(c, kControlChange, controller, std::clamp(value, 0, 127));
}

// Shows the level and the instrument name in any case, and stores and sends the level only for a
// current song.
void ChannelStrip::sldVolume_Change(int c)
{
    const std::size_t i = std::size_t(c);
    DynaSlider* slider = m_c.sldVolume[i];
    m_window.clearPicture1();
    slider->setToolTipText(QString::number(slider->level()));
    m_channels[i].Volume = std::int16_t(slider->level());
    const QString name = InstrumentName(m_channels[i].Program);
    m_c.status->setText(name);
    m_window.printPicture1(QStringLiteral(" Midi instrument: ") + name);
    // While the settings are not current, nothing is stored, sent or switched.
    if (!m_current)
        return;
    m_settings.StoredVolume[i] = m_channels[i].Volume;
    sendControl(c, kVolumeController, m_channels[i].Volume);
    setChannelOn(c, true);
}

// Runs for clicks on the box and for each change made through setChannelOn() or Label3_Click().
// Off at level 90 keeps 90 in SavedLevel and shows 0; on again brings 90 back.
void ChannelStrip::chkOnOff_Click(int c, bool on)
{
    const std::size_t i = std::size_t(c);
    ChannelInfo& ch = m_channels[i];
    DynaSlider* slider = m_c.sldVolume[i];
    if (on) {
        setLabel(c, "On");
        // Back at the level it had when it was switched off.
        if (ch.SavedLevel != 0)
            slider->setLevel(ch.SavedLevel);
        ch.Volume = std::int16_t(slider->level());
        if (!m_current)
            return;
        m_settings.StoredVolume[i] = ch.Volume;
        sendControl(c, kVolumeController, ch.Volume);
        return;
    }
    // Must come before the slider is set to 0, or the level to return to would be lost.
    ch.SavedLevel = std::int16_t(slider->level());
    slider->setLevel(0);
    ch.Volume = 0;
    if (!m_current)
        return;
    // The stored 0 makes restorePass keep the channel off at later refreshes, although the song
    // has a volume for it.
    m_settings.StoredVolume[i] = 0;
    setLabel(c, "Off");
    sendControl(c, kVolumeController, 0);
}

void ChannelStrip::Label3_Click(int c)
{
    QCheckBox* box = m_c.chkOnOff[std::size_t(c)];
    box->setChecked(!box->isChecked());
}

// --- Transposition, tempo and level ---

void ChannelStrip::DynaSlider4_Change()
{
    // The scroll bar runs the other way: three steps above the middle set it to -3, which
    // VScroll1_Change turns back into +3 semitones. The handler runs only if the bar's value
    // really changes.
    m_c.VScroll1->setValue(kTransposeMiddle - m_c.DynaSlider4->level());
}

void ChannelStrip::VScroll1_Change()
{
    if (!isMidiSong())
        return;
    const int semitones = -m_c.VScroll1->value();
    if (m_performance.available())
        m_performance.SendTransposePMSG(semitones);
    m_window.clearPicture1();
    m_window.printPicture1(QStringLiteral("Transpose midi music:") + QString::number(semitones));
    m_c.Text1->setText(QString::number(semitones));
    emit transposed(semitones);
}

int ChannelStrip::transposition() const
{
    return -m_c.VScroll1->value();
}

void ChannelStrip::setTransposition(int semitones)
{
    // Beyond the range the nearest end is used, so that slider and scroll bar stay in agreement.
    semitones = std::clamp(semitones, -kTransposeRange, kTransposeRange);
    m_c.DynaSlider4->setLevel(kTransposeMiddle + semitones);
    m_c.VScroll1->setValue(-semitones);
}

void ChannelStrip::Command16_Click()
{
    m_c.VScroll1->setValue(0);
    // Called directly because setValue(0) emits nothing when the bar is already at 0, and the
    // reset is to be sent even then. If the bar did move, the same value is sent twice.
    VScroll1_Change();
    m_c.DynaSlider4->setLevel(kTransposeMiddle);
    DynaSlider4_Change();
}

void ChannelStrip::HScroll1_Change()
{
    if (!isMidiSong())
        return;
    // Position 15 sets a factor of 1.5 and is shown as 5; position 8 sets 0.8 and is shown as -2.
    const int value = m_c.HScroll1->value();
    if (m_performance.available())
        m_performance.SetMasterTempo(value / 10.0);
    m_window.clearPicture1();
    m_window.printPicture1(QStringLiteral("Midi song tempo :")
                           + QString::number(value - kOwnTempo));
}

void ChannelStrip::HScroll1_Scroll()
{
    // With tracking off, value() stays at the old tempo during a drag, so the position under the
    // pointer is read instead.
    if (isMidiSong() && m_performance.available())
        m_performance.SetMasterTempo(m_c.HScroll1->sliderPosition() / 10.0);
}

void ChannelStrip::Command12_Click()
{
    m_c.HScroll1->setValue(kOwnTempo);
    // Called directly so that the song's own tempo is sent even when the bar already stands there
    // and setValue() emits nothing.
    HScroll1_Change();
}

void ChannelStrip::sldmid_Change()
{
    const int level = m_c.sldmid->level();
    if (m_c.Check1->isChecked()) {
        if (m_performance.available())
            m_performance.SetMasterVolume(level - music_levels::kMasterSliderOffset);
        // Turns 0..6000 into 0..100 for the display, so 3000 shows 50. With the music switched off
        // the display keeps its last number.
        m_c.LED14->setValue(level / 60.0);
    } else if (m_performance.available()) {
        m_performance.SetMasterVolume(music_levels::kMasterMusicOff);
    }
}

}  // namespace tunelarke
