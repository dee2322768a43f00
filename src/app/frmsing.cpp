// The main window frmsing: its controls, its start-up steps, and the wiring between the areas'
// controllers.
#include "frmsing.h"

#include "ControlFactory.h"
#include "ControlGeometry.h"
#include "Shutdown.h"
#include "SideCommands.h"
#include "SourceList.h"
#include "TakeTransport.h"
#include "engine/AudioEngine.h"
#include "engine/fx/SoundResult.h"
#include "engine/modDirectShow.h"
#include "karaoke/LyricDisplay.h"
#include "karaoke/LyricPanel.h"
#include "music/ChannelStrip.h"
#include "music/KeyControl.h"
#include "music/LevelControls.h"
#include "music/Mp3Controls.h"
#include "music/SongPlayer.h"
#include "music/clsVolume.h"
#include "platform/AppPaths.h"
#include "platform/Shell.h"
#include "song/SongFactory.h"
#include "voice/CaptureDeviceList.h"
#include "voice/EffectSettings.h"
#include "voice/SongSaver.h"
#include "voice/SyncWindow.h"
#include "voice/TakePlayer.h"
#include "voice/VoiceRecorder.h"
#include "voice/VoiceSync.h"
#include "voice/VoiceTools.h"
#include "voice/frmhlp.h"
#include "widgets/BusyPointer.h"
#include "widgets/ClickLabel.h"
#include "widgets/DynaSlider.h"
#include "widgets/Lamp.h"
#include "widgets/Look.h"
#include "widgets/NCTWavPlayer.h"
#include "widgets/NumberDisplay.h"
#include "widgets/ShapedButton.h"
#include "widgets/StatusLine.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QWindow>

namespace tunelarke
{

namespace
{

// The areas the window paints behind its controls, each with its engraved caption.
struct Area {
    // Pixels in the window's own coordinates, given as left, top, width and height, so {4, 4, 274,
    // 180} covers columns 4 to 277 and rows 4 to 183.
    QRect rect;
    // An empty string means no caption. It must not be null, because paintEvent reads its first
    // character to decide.
    const char* caption;
    QPoint captionAt;  // relative to the area; a null point for none
};

// Panels are painted in this order, so where two overlapped the later one would cover the earlier.
// The coordinates are absolute: a control moved to another place needs its panel changed here too.
const Area kAreas[] = {
    {{4, 4, 274, 180}, "", {}},                      // transport
    {{280, 0, 400, 186}, "", {}},                    // lyrics
    {{682, 20, 158, 148}, "", {}},                   // lyrics screen, font size, karaoke level
    {{844, 24, 142, 222}, "", {}},                   // saving the song
    {{4, 188, 140, 46}, "", {}},                     // the song's key
    {{4, 236, 140, 276}, "", {}},                    // side buttons
    {{146, 186, 694, 146}, "", {}},                  // channel strip, pitch, tempo, level
    {{146, 336, 694, 118}, "", {}},                  // the take's waveform
    {{146, 454, 302, 172}, "Voice tools", {8, 76}},  // the tools
    {{844, 336, 142, 200}, "", {}},                  // MP3
    {{844, 538, 142, 140}, "", {}},                  // levels
    {{146, 626, 694, 30}, "", {}},                   // recording input
};

}  // namespace

// The order of the body matters. The controls are built first, because control() finds them by
// object name. Their looks and first states follow, then the controllers, which take pointers to
// the controls, and last the start-up steps, which call the controllers. A controller made before
// ControlFactory::build would find no table control to work on.
frmsing::frmsing(AudioEngine& engine, SoundFontBank& soundFont, Dialogs& dialogs,
                 WindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_engine(engine), m_client(engine, "frmsing"), m_dialogs(dialogs),
      m_sequencer(engine, soundFont), m_cl(m_sequencer, dialogs), m_shell(options.shell)
{
    // Without a shell in the options the window makes a QtShell and owns it through m_ownShell. A
    // shell passed in is only borrowed: m_shell is a plain pointer to it, so the caller must keep
    // it alive as long as the window.
    if (!m_shell) {
        m_ownShell = std::make_unique<QtShell>();
        m_shell = m_ownShell.get();
    }
    setObjectName(QStringLiteral("frmsing"));
    setWindowTitle(caption(engine.isReal()));
    // The first caption is made from isReal() alone. Later changes of the server's health arrive
    // here, and isReal() is asked again each time. With the window as the context object, Qt drops
    // the connection when the window goes.
    connect(&engine, &AudioEngine::healthChanged, this,
            [this](ServerHealth health) { setWindowTitle(caption(m_engine.isReal(), health)); });
    // The panels are painted at fixed coordinates and do not follow a resize, so the size must
    // stay fixed.
    setFixedSize(kWidth, kHeight);
    setFont(look::windowFont());

    // The controls the window makes itself; every other control comes from the control table.
    m_picture1 = new LyricPanel(15.0, this);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    // Both wave players are handed the same m_recordingInput as the capture device list, the voice
    // sync and the mixer, so these areas all work from one recording input.
    m_nct1 = new NCTWavPlayer(engine, m_recordingInput, this);
    m_nct1->setObjectName(QStringLiteral("NCT1"));
    m_nct2 = new NCTWavPlayer(engine, m_recordingInput, this);
    m_nct2->setObjectName(QStringLiteral("NCT2"));
    m_status = new StatusLine(this);
    m_status->setObjectName(QStringLiteral("status"));
    // The status line is an argument here, which is why it is made before the table's controls.
    // From this point on control() can look up the table's names.
    ControlFactory::build(*this, *m_status);
    m_status->setBackground(this);

    // The looks the table's kinds do not give.
    control<Lamp>("Shape4")->setColor(look::marker);
    auto* label4 = control<QLabel>("Label4");
    QFont star(QStringLiteral("DejaVu Sans"));
    star.setPointSizeF(13.5);
    star.setBold(true);
    label4->setFont(star);
    label4->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    control<QLabel>("Label24")->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(look::accent.name()));
    const QString sizeButton =
        QStringLiteral("background: %1; color: black;").arg(look::accent.name());
    control<QLabel>("Label22")->setStyleSheet(sizeButton);
    control<QLabel>("Label23")->setStyleSheet(sizeButton);
    control<QPushButton>("Command26")
        ->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: black; border: 1px "
                                       "solid black; border-radius: 4px; }")
                            .arg(look::accentLight.name()));
    // The channel labels carry their index in the object name, from "Label3(0)" up. The names are
    // put together at run time, so findChild is called directly instead of control(), which takes
    // a finished name.
    for (int c = 0; c < ChannelStrip::kChannels; ++c) {
        auto* label = findChild<ClickLabel*>(QStringLiteral("Label3(%1)").arg(c));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(look::smallFont(7.0, true));
        label->setStyleSheet(QStringLiteral("color: white; background: rgb(40,48,96);"));
    }
    for (const char* lamp : {"Shape11", "Shape12"})
        control<Lamp>(lamp)->setColor(look::switchUnpressed);
    control<QLabel>("Label13")->setFont(look::smallFont(7.5, true));
    control<QLabel>("EffectsCaption")->setFont(look::smallFont(8.0));
    control<QLabel>("CaptureCaption")->setAlignment(Qt::AlignVCenter);
    // Set before makeControllers, so the controllers' own connections do not see these as changes
    // by the user. Checked, Chk2 makes LoadSong show its help boxes and go straight on to
    // RecordTake; Check1 keeps RecordTake from calling quietUnderTake on the song.
    for (const char* box : {"Check1", "Chk2"})
        control<QCheckBox>(box)->setChecked(true);
    control<QCheckBox>("chkLoop")->setChecked(false);
    // Kept as members because callbacks made in makeControllers use them long after the
    // constructor: the recorder asks the path box for its file, and a song's end enables the loop
    // box again.
    m_txtPathToFile = control<QLineEdit>("txtPathToFile");
    m_chkLoop = control<QCheckBox>("chkLoop");

    // The controllers must exist before run(): the steps added below call them through the
    // members, without checking for null.
    makeControllers(soundFont);
    m_init = std::make_unique<InitSequence>(dialogs, options.failure);
    addInitSteps();
    m_initialised = m_init->run();
    // Step 24 has already dropped the busy pointer in a full run, and a second reset does nothing.
    // This one gives the normal pointer back if the run ended before that step.
    m_busy.reset();
}

// Defaulted here and not in the header, where the included headers make the owned types complete
// for deletion. The members are destroyed before QWidget's destructor deletes the remaining
// children, so a controller that has both a smart pointer and the window as its parent is deleted
// once: a deleted child takes itself off its parent's list.
frmsing::~frmsing() = default;

// Finds a control by object name among all descendants. The type has to fit as well: a right name
// with a wrong T finds nothing, while a base class works, so "Shape4" can be fetched as Lamp or as
// QWidget. A miss stops a debug build with the name in the message; where asserts are compiled out
// the caller gets null.
template <typename T> T* frmsing::control(const char* name)
{
    T* found = findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT_X(found, "frmsing::control", name);
    return found;
}

// Makes the controllers in the order of their dependencies: each block dereferences members set by
// the blocks before it, so moving one up can dereference an empty pointer. Values that change
// later, such as the song and take paths, go in as callbacks that read m_transport when called.
// Passing the string itself would freeze the path at its value during construction.
void frmsing::makeControllers(SoundFontBank& soundFont)
{
    auto* check1 = control<QCheckBox>("Check1");
    m_lyrics = new LyricDisplay(m_cl,
                                {.Picture1 = m_picture1,
                                 .Shape4 = control<QWidget>("Shape4"),
                                 .Label4 = control<QLabel>("Label4"),
                                 .Label22 = control<ClickLabel>("Label22"),
                                 .Label23 = control<ClickLabel>("Label23"),
                                 .Command26 = control<QPushButton>("Command26"),
                                 .DynaSlider1 = control<DynaSlider>("DynaSlider1"),
                                 .LED11 = control<NumberDisplay>("LED11"),
                                 .Check1 = check1},
                                this);

    // The voice: the capture device with the formats it accepts, and the recorder, which writes
    // the take to the path in txtPathToFile.
    m_captureDevices =
        new CaptureDeviceList(m_engine, m_recordingInput, m_dialogs,
                              {.cbxDeviceList = control<QComboBox>("cbxDeviceList"),
                               .cbxSamplesPerSecond = control<QComboBox>("cbxSamplesPerSecond"),
                               .cbxBitsPerSample = control<QComboBox>("cbxBitsPerSample"),
                               .cbxWaveType = control<QComboBox>("cbxWaveType")},
                              this);
    // The recorder asks for both path and capture device through callbacks, so a change in the
    // path box or the device list is seen without telling the recorder. Its path comes from the
    // text box while the take player's comes from m_transport.takePath, so code that changes one
    // must change the other.
    m_recorder = std::make_unique<VoiceRecorder>(
        m_engine, *this, m_dialogs, [this] { return m_txtPathToFile->text(); },
        [this] { return m_captureDevices->captureObject(); });
    // Made before the take transport, which reads framesNow() at the start of each recording and
    // keeps that value as the take's voice correction.
    m_voiceSync = std::make_unique<VoiceSync>(m_engine, m_recordingInput, AppPaths::settingsFile());
    connect(control<QPushButton>("cmdSync"), &QPushButton::clicked, this, &frmsing::openSync);

    // The take player with the chain's pop-up menu.
    auto* mnuPop = new QMenu(QStringLiteral("pop"), this);
    mnuPop->setObjectName(QStringLiteral("mnuPop"));
    QAction* mnuRemove = mnuPop->addAction(QStringLiteral("Remove"));
    mnuRemove->setObjectName(QStringLiteral("mnuRemove"));
    QAction* mnuChange = mnuPop->addAction(QStringLiteral("Change Settings..."));
    mnuChange->setObjectName(QStringLiteral("mnuChange"));
    // The take path is asked for on demand, which matters here: step 10 fills it in only after
    // this object is made, and LoadSong and RecordTake set it again.
    m_takePlayer.reset(new TakePlayer(
        m_engine, m_dialogs, m_transport.takeOffset, [this] { return m_transport.takePath; },
        {.lstAvail = control<QListWidget>("lstAvail"),
         .lstUse = control<QListWidget>("lstUse"),
         .mnuPop = mnuPop,
         .mnuRemove = mnuRemove,
         .mnuChange = mnuChange,
         .chkLoop = m_chkLoop,
         .sldPlayVolumeControl = control<QSlider>("sldPlayVolumeControl"),
         .Command1 = control<QPushButton>("Command1"),
         .Command2 = control<QPushButton>("Command2"),
         .Command21 = control<QPushButton>("Command21"),
         .Command23 = control<QPushButton>("Command23")},
        this));
    // Needs the take player, dereferenced right here. Whether a take is loaded is asked each time,
    // since the transport releases and reloads the take during playback and recording.
    m_effectSettings.reset(new EffectSettings(
        *m_takePlayer, [this] { return m_takePlayer->takeLoaded(); },
        {.sld3 = control<DynaSlider>("sld3"),
         .sld4 = control<DynaSlider>("sld4"),
         .sld5 = control<DynaSlider>("sld5"),
         .revslide = control<DynaSlider>("revslide"),
         .sld1 = control<QSlider>("sld1"),
         .sld2 = control<QSlider>("sld2"),
         .LED12 = control<NumberDisplay>("LED12"),
         .owner = this},
        this));

    // The song player for WAV, RMI and MIDI songs; a song's end lets the take loop again.
    m_songPlayer.reset(new SongPlayer(
        m_engine, soundFont, *this, m_dialogs, [this] { return m_transport.songPath; },
        [this] { m_chkLoop->setEnabled(true); },
        {.status = m_status,
         .Command17 = control<QPushButton>("Command17"),
         .Command18 = control<QPushButton>("Command18")},
        this));

    // The MP3 player with its speed and volume sliders.
    m_mp3 = std::make_unique<modDirectShow>(m_engine);
    // Takes the player made just above by reference. A speed chosen on these controls also comes
    // back through speedChanged, connected further down, and goes to the current song.
    m_mp3Controls.reset(new Mp3Controls(*m_mp3,
                                        {.Dynmp3 = control<DynaSlider>("Dynmp3"),
                                         .Text6 = control<QLineEdit>("Text6"),
                                         .Command24 = control<QPushButton>("Command24"),
                                         .ScrlSpeed = control<QScrollBar>("ScrlSpeed"),
                                         .DynaSlider2 = control<DynaSlider>("DynaSlider2"),
                                         .Text8 = control<QLineEdit>("Text8"),
                                         .LED16 = control<NumberDisplay>("LED16"),
                                         .ScrlVolume = control<QScrollBar>("ScrlVolume"),
                                         .Command19 = control<QPushButton>("Command19"),
                                         .Command20 = control<QPushButton>("Command20"),
                                         .Check1 = check1},
                                        this));

    // The MIDI channel strip with the transposition, the tempo and the playback level.
    ChannelStrip::Controls strip{};
    // Gathers the strip's numbered controls: for c = 3 the names are "sldVolume(3)", "Label3(3)"
    // and "chkOnOff(3)". The 3 in "Label3" belongs to the name and is not the channel.
    for (int c = 0; c < ChannelStrip::kChannels; ++c) {
        const QString index = QStringLiteral("(%1)").arg(c);
        strip.sldVolume[std::size_t(c)] =
            findChild<DynaSlider*>(QStringLiteral("sldVolume") + index);
        strip.Label3[std::size_t(c)] = findChild<ClickLabel*>(QStringLiteral("Label3") + index);
        strip.chkOnOff[std::size_t(c)] = findChild<QCheckBox*>(QStringLiteral("chkOnOff") + index);
    }
    strip.DynaSlider4 = control<DynaSlider>("DynaSlider4");
    strip.VScroll1 = control<QScrollBar>("VScroll1");
    strip.Text1 = control<QLineEdit>("Text1");
    strip.Command16 = control<QPushButton>("Command16");
    strip.HScroll1 = control<QScrollBar>("HScroll1");
    strip.Command12 = control<QPushButton>("Command12");
    strip.sldmid = control<DynaSlider>("sldmid");
    strip.LED14 = control<NumberDisplay>("LED14");
    strip.Check1 = check1;
    strip.status = m_status;
    // The strip gets its view of the lyric panel and the transport variables as callbacks. It thus
    // reads the song path and the loaded flag as they are at the moment it asks, and needs to know
    // neither LyricPanel nor TransportState.
    m_strip.reset(
        new ChannelStrip(*m_songPlayer, strip,
                         {.clearPicture1 = [this] { m_picture1->Cls(); },
                          .printPicture1 = [this](const QString& text) { m_picture1->Print(text); },
                          .songPath = [this] { return m_transport.songPath; },
                          .musicLoaded = [this] { return m_transport.musicLoaded; }},
                         this));

    // The loaded song, of the kind its file is, over the players it plays on.
    m_song = std::make_unique<LoadedSong>(SongParts{.dialogs = m_dialogs,
                                                    .Cl = m_cl,
                                                    .lyrics = *m_lyrics,
                                                    .Picture1 = *m_picture1,
                                                    .songPlayer = *m_songPlayer,
                                                    .strip = *m_strip,
                                                    .mp3 = *m_mp3,
                                                    .mp3Controls = *m_mp3Controls,
                                                    .musicLoaded = m_transport.musicLoaded,
                                                    .Check1 = check1,
                                                    .ScrlVolume = control<QScrollBar>("ScrlVolume"),
                                                    .sldmid = control<DynaSlider>("sldmid")},
                                          [this] { return m_transport.songPath; });

    // The take transport: the five transport buttons, the voice delay and the take's timers.
    m_takeTransport.reset(new TakeTransport({.engine = m_engine,
                                             .transport = m_transport,
                                             .dialogs = m_dialogs,
                                             .Cl = m_cl,
                                             .lyrics = *m_lyrics,
                                             .Picture1 = *m_picture1,
                                             .song = *m_song,
                                             .recorder = *m_recorder,
                                             .takePlayer = *m_takePlayer,
                                             .effects = *m_effectSettings,
                                             .NCT1 = *m_nct1,
                                             .sync = *m_voiceSync},
                                            {.command6 = control<QPushButton>("command6"),
                                             .command7 = control<ShapedButton>("command7"),
                                             .command8 = control<ShapedButton>("command8"),
                                             .command9 = control<ShapedButton>("command9"),
                                             .command10 = control<ShapedButton>("command10"),
                                             .Picture6 = control<Lamp>("Picture6"),
                                             .Picture7 = control<Lamp>("Picture7"),
                                             .Picture8 = control<Lamp>("Picture8"),
                                             .Picture9 = control<Lamp>("Picture9"),
                                             .led = control<QWidget>("led"),
                                             .Picpoz = control<QWidget>("Picpoz"),
                                             .Label5 = control<QLabel>("Label5"),
                                             .lbltime = control<QLabel>("lbltime"),
                                             .status = m_status,
                                             .txtPathToFile = m_txtPathToFile,
                                             .HScroll2 = control<QScrollBar>("HScroll2"),
                                             .Command22 = control<QPushButton>("Command22"),
                                             .Check1 = check1,
                                             .Chk2 = control<QCheckBox>("Chk2"),
                                             .chkLoop = m_chkLoop,
                                             .VScroll1 = control<QScrollBar>("VScroll1"),
                                             .sld1 = control<QSlider>("sld1"),
                                             .sld2 = control<QSlider>("sld2"),
                                             .sld5 = control<DynaSlider>("sld5"),
                                             .sldvol = control<DynaSlider>("sldvol")},
                                            this));

    // The "Key" control for whatever song is loaded; it and the speed slider hold while a take
    // records or plays back, and come back to the take's key and speed for its playback.
    m_keyControl.reset(new KeyControl(
        {.KeyText = control<QLineEdit>("KeyText"),
         .KeyDown = control<QPushButton>("KeyDown"),
         .KeyUp = control<QPushButton>("KeyUp"),
         .KeyZero = control<QPushButton>("KeyZero")},
        {.range = [this] { return m_song->current()->keyRange(); },
         .key = [this] { return m_song->current()->key(); },
         .setKey = [this](int semitones) { return m_song->current()->setKey(semitones); }},
        this));
    // A transposition made on the channel strip changes the key without passing through
    // KeyControl, so its display has to read the key again. KeyControl's callbacks fetch
    // m_song->current() on each call, so after LoadSong renews the song they reach the new one.
    connect(m_strip.get(), &ChannelStrip::transposed, m_keyControl.get(), &KeyControl::refresh);
    // The speed goes to whichever song is current when the slider moves; no song pointer is held
    // in the connection.
    connect(m_mp3Controls.get(), &Mp3Controls::speedChanged, this,
            [this](double rate) { m_song->current()->setSpeed(rate); });
    connect(m_takeTransport.get(), &TakeTransport::commandsAt, this,
            [this](CommandMoment moment, bool takeRecording) {
                // Three outcomes: true holds the key control, false releases it, and no value
                // means this moment does not concern it, so its state stays. Treating an empty
                // result as false would release the control in the middle of a recording or
                // playback.
                if (const std::optional<bool> held = keyHeldAfter(moment, takeRecording))
                    m_keyControl->setHeld(*held);
            });
    // PlayTake sets the take's key and speed directly on the song, past the controls, which would
    // go on showing the old values. For example, with a take sung at key 2 and the control since
    // moved to 5, the song goes back to 2 and refresh() reads that 2 again.
    connect(m_takeTransport.get(), &TakeTransport::takeSettingsRestored, this, [this] {
        m_keyControl->refresh();
        // Holding the shared pointer keeps the song alive through both calls. The offersSpeed()
        // test matches PlayTake's own, which restores a speed only on songs that offer one.
        if (const std::shared_ptr<Song> song = m_song->current(); song->offersSpeed())
            m_mp3Controls->showSpeed(song->speed());
    });

    // The voice file tools and the saving of the song, on the transport's commands.
    const TransportCommands transport{
        .StopPlayback = [this] { m_takeTransport->StopPlayback(); },
        .PlayTake = [this] { m_takeTransport->PlayTake(); },
        .setLed = [this](double width) { m_takeTransport->setLed(width); },
        .takeRecording = [this] { return m_recorder->isCapturing(); }};
    // The tools share NCT1 and the take player with the transport, and reach its commands through
    // the callbacks above instead of through TakeTransport itself. Their takeRecording callback
    // tells them whether the recorder is still capturing, and so still has the take file in use.
    m_voiceTools.reset(new VoiceTools({.NCT1 = *m_nct1,
                                       .takePlayer = *m_takePlayer,
                                       .dialogs = m_dialogs,
                                       .takePath = [this] { return m_transport.takePath; },
                                       .transport = transport},
                                      {.Command11 = control<QWidget>("Command11"),
                                       .Cmdamp = control<QWidget>("Cmdamp"),
                                       .Command3 = control<QWidget>("Command3"),
                                       .norm = control<QWidget>("norm"),
                                       .Command4 = control<QWidget>("Command4"),
                                       .Command5 = control<QWidget>("Command5"),
                                       .command9 = control<QWidget>("command9")},
                                      this));
    // Saving uses both wave players, unlike the voice tools, which are given NCT1 alone.
    m_songSaver.reset(new SongSaver({.NCT1 = *m_nct1,
                                     .NCT2 = *m_nct2,
                                     .dialogs = m_dialogs,
                                     .transport = transport,
                                     .takePath = [this] { return m_transport.takePath; },
                                     .resetTakePath =
                                         [this] {
                                             // Both holders of the take path are set together: the
                                             // take player reads the variable and the recorder
                                             // reads the text box.
                                             m_transport.takePath = AppPaths::takeFile();
                                             m_txtPathToFile->setText(m_transport.takePath);
                                         },
                                     .clearLyrics =
                                         [this] {
                                             m_picture1->Cls();
                                             // repaint() draws at once, where update() would wait
                                             // for the event loop. The cleared panel is therefore
                                             // on screen before the caller goes on with its work.
                                             m_picture1->repaint();
                                         }},
                                    {.Cmdstr = control<QWidget>("Cmdstr"),
                                     .Cmdfinish = control<QWidget>("Cmdfinish"),
                                     .Command13 = control<QWidget>("Command13"),
                                     .Command15 = control<QWidget>("Command15"),
                                     .BSS16 = control<QWidget>("BSS16"),
                                     .BSS17 = control<QWidget>("BSS17"),
                                     .BSS18 = control<QWidget>("BSS18"),
                                     .BSS19 = control<QWidget>("BSS19"),
                                     .Shape2 = control<Lamp>("Shape2"),
                                     .Shape3 = control<Lamp>("Shape3"),
                                     .command9 = control<QWidget>("command9"),
                                     .status = m_status},
                                    this));
    connect(control<QPushButton>("CmdSaveHelp"), &QPushButton::clicked, this, [this] {
        // open() returns while the dialog is still showing, so the object has to live on the heap.
        // It deletes itself when closed, and the next click makes a new one.
        auto* help = new frmhlp(this);
        help->setAttribute(Qt::WA_DeleteOnClose);
        help->open();
    });

    // The side buttons.
    m_sideCommands.reset(new SideCommands(
        {.shell = *m_shell,
         .dialogs = m_dialogs,
         .effects = *m_effectSettings,
         .takePlayer = *m_takePlayer,
         .song = *m_song,
         .reverseVoice = [this] { m_voiceTools->Command3_Click(); },
         .exitButton = [this] { Shutdown(); },
         .startSystemMove = [this] { return windowHandle() && windowHandle()->startSystemMove(); }},
        {.BSS2 = control<ShapedButton>("BSS2"),
         .BSS3 = control<ShapedButton>("BSS3"),
         .BSS4 = control<ShapedButton>("BSS4"),
         .BSS5 = control<ShapedButton>("BSS5"),
         .BSS6 = control<ShapedButton>("BSS6"),
         .BSS8 = control<ShapedButton>("BSS8"),
         .BSS10 = control<ShapedButton>("BSS10"),
         .BSS11 = control<ShapedButton>("BSS11"),
         .BSS12 = control<ShapedButton>("BSS12"),
         .BSS13 = control<ShapedButton>("BSS13"),
         .BSS14 = control<ShapedButton>("BSS14"),
         .BSS15 = control<ShapedButton>("BSS15"),
         .Label13 = control<ClickLabel>("Label13"),
         .Shape11 = control<Lamp>("Shape11"),
         .Shape12 = control<Lamp>("Shape12"),
         .Check1 = check1,
         .Chk2 = control<QCheckBox>("Chk2"),
         .status = m_status,
         .background = this},
        this));

    // The input source list and the program's end.
    m_sources.reset(new SourceList(*control<QComboBox>("Combo1"), *m_nct1, this));
    // The namespace is written out because inside this class the plain name Shutdown means the
    // member function. It comes last because it takes references to the recorder, the players and
    // the lyric display made above.
    m_shutdown.reset(new tunelarke::Shutdown({.window = *this,
                                              .dialogs = m_dialogs,
                                              .recorder = *m_recorder,
                                              .NCT1 = *m_nct1,
                                              .NCT2 = *m_nct2,
                                              .takePlayer = *m_takePlayer,
                                              .lyrics = *m_lyrics,
                                              .songPlayer = *m_songPlayer,
                                              .mp3 = *m_mp3,
                                              .Cl = m_cl},
                                             this));
}

// Only registers the steps; nothing here runs until the constructor calls run(). A step reports
// success with 0 and failure with another code. The steps capture by value or through `this`,
// because this function's local variables are gone by the time they run.
void frmsing::addInitSteps()
{
    InitSequence& s = *m_init;
    // Steps that use this helper copy it with [=]. A capture by reference would point at a local
    // variable that no longer exists when the step runs.
    const auto disable = [this](std::initializer_list<const char*> names) {
        for (const char* name : names)
            setCommandEnabled(control<QWidget>(name), false);
    };
    s.add(1, "busy pointer", [this] {
        // Kept in a member because the pointer must stay busy across the following steps, until
        // step 24 resets it.
        m_busy = std::make_unique<BusyPointer>();
        return 0;
    });
    s.add(2, "centre in the work area", [this] {
        centreOnDesktop();
        return 0;
    });
    s.add(3, "CreateTakePlayer", [this]() -> std::int32_t {
        std::int32_t result = 0;
        if (m_takePlayer->CreateTakePlayer(&result))
            return 0;
        // A failed creation that left the code at 0 would look like success, so kSoundFail stands
        // in for it. A failure with its own code, say 5, is passed on as 5.
        return result ? result : std::int32_t(kSoundFail);
    });
    s.add(4, "EnumerateCaptureDevices", [this] {
        m_captureDevices->EnumerateCaptureDevices();
        return 0;
    });
    // A change of HScroll2 stops playback and runs PlayTake, which has nothing to play before the
    // first take.
    s.add(5, "voice delay off", [=] {
        disable({"HScroll2"});
        return 0;
    });
    s.add(6, "mixer", [this] {
        // The mixer, kept for the window's life, read for the master level it starts at.
        m_mixer = std::make_unique<clsVolume>(m_engine, m_recordingInput, m_dialogs);
        // Made after the mixer, which it is given by reference. The take buffer is a callback
        // because each playback releases the old buffer and loads a new one, so a pointer taken
        // here would go stale. The controls in braces are matched by position, not by name as
        // elsewhere, so their order counts.
        m_levels.reset(new LevelControls(
            *m_mixer, m_engine, [this] { return m_takePlayer->takeBuffer(); },
            {control<DynaSlider>("sldwav"), control<QSlider>("Slider1"),
             control<NumberDisplay>("LED15"), control<DynaSlider>("sldvol"),
             control<NumberDisplay>("LED13")},
            this));
        return 0;
    });
    // These are the values until a take has been recorded: at its end EndTake overwrites the
    // stored reverb with the effect's shared values.
    s.add(7, "stored reverb", [this] {
        m_effectSettings->storedReverb().reverbTime = 3000;
        m_effectSettings->storedReverb().highFreq = 999;
        return 0;
    });
    // The karaoke player itself was made in the constructor's initialiser list. What this step
    // sets is the nudge offset of the take, which RecordTake also sets back to 0.
    s.add(8, "karaoke player", [this] {
        m_transport.takeOffset = 0;
        return 0;
    });
    s.add(9, "reverb edit off", [=] {
        disable({"BSS12"});
        return 0;
    });
    s.add(10, "take path", [this] {
        // Fills both holders of the path, the variable and the text box, so that recorder and take
        // player start with the same file.
        m_transport.takePath = AppPaths::takeFile();
        m_txtPathToFile->setText(m_transport.takePath);
        return 0;
    });
    s.add(11, "greeting on the status line", [this] {
        m_status->setText(QStringLiteral("Load a song to start."));
        return 0;
    });
    s.add(12, "level displays", [this] {
        const auto* sldvol = control<DynaSlider>("sldvol");
        const auto* sldmid = control<DynaSlider>("sldmid");
        // The sliders count downwards: the display shows the distance from the maximum, 0 with the
        // slider at its maximum. Here 250 below it reads 2.5; on the next line the divisor is 60,
        // so 150 below reads 2.5. The decimal divisors keep the fraction, which a whole-number
        // division would drop.
        control<NumberDisplay>("LED13")->setValue((sldvol->maxvalue() - sldvol->value()) / 100.0);
        control<NumberDisplay>("LED14")->setValue((sldmid->maxvalue() - sldmid->value()) / 60.0);
        return 0;
    });
    s.add(13, "lyric panel, progress, saved song", [=, this] {
        m_picture1->Cls();
        auto* led = control<QWidget>("led");
        // Sets the widget directly and not through setLed(). The transport's remembered width
        // starts at 0.0, so the two agree.
        led->resize(0, led->height());
        disable({"Command13", "Command15"});
        return 0;
    });
    s.add(14, "tools and lamps off", [=, this] {
        disable({"norm", "Command21", "Command22", "Command23"});
        for (const char* lamp : {"Picture6", "Picture7", "Picture8", "Picture9"})
            control<Lamp>(lamp)->setLit(false);
        return 0;
    });
    s.add(15, "playback and recording devices", [this] {
        // When a selection is not usable, the first usable device of its list, else the default.
        const auto choose = [](auto usable, auto count, auto select) {
            // usable() speaks of the device selected now, so a candidate has to be selected before
            // it can be tested. A usable selection is left alone.
            if (usable())
                return;
            // Devices are numbered from 1. With three devices of which the first is unusable and
            // the second usable, 1 is selected and rejected, 2 is selected and kept, and 3 is
            // never tried.
            for (int d = 1; d <= count(); ++d) {
                select(d);
                if (usable())
                    return;
            }
            // Reached when no listed device is usable, and also when the list is empty and the
            // loop never ran. Number 0 stands for the default.
            select(0);
        };
        NCTWavPlayer& nct = *m_nct1;
        choose([&] { return nct.Device1Usable(); }, [&] { return nct.Device1Count(); },
               [&](int d) { nct.setDevice1(d); });
        choose([&] { return nct.Device2Usable(); }, [&] { return nct.Device2Count(); },
               [&](int d) { nct.setDevice2(d); });
        return 0;
    });
    // The list works on m_nct1, whose devices the step before has just settled.
    s.add(16, "FillSourceList", [this] {
        m_sources->FillSourceList();
        return 0;
    });
    // Both sliders come back in the transport's finishPlayTake, once a take plays. That same
    // function switches the loop box off, and the song player's end callback switches it on again.
    s.add(17, "equaliser sliders off, loop on", [=, this] {
        disable({"sld1", "sld2"});
        m_chkLoop->setEnabled(true);
        return 0;
    });
    // The single-instance check runs before the window is made, before any sound is opened.
    s.add(18, "single instance (checked before)", [] { return 0; });
    s.add(19, "CreateMusicPlayer", [this] {
        m_songPlayer->CreateMusicPlayer();  // no song chosen yet: the performance waits, ready
        // The song player has the status line among its controls, so the greeting of step 11 is
        // set again after it has been created.
        m_status->setText(QStringLiteral("Load a song to start."));
        return 0;
    });
    // command6 and command7 are left out on purpose of the list's effect: load stays available,
    // and record without a song leads to LoadSong.
    s.add(20, "transport off", [=] {
        disable({"command9", "command10", "command8"});
        return 0;
    });
    s.add(21, "take waveform on", [this] {
        m_nct1->setActive(true);
        return 0;
    });
    // The fourth voice tool, norm, went off in step 14.
    s.add(22, "voice tools off", [=] {
        disable({"Command3", "Command11", "Cmdamp"});
        return 0;
    });
    s.add(23, "effect sliders", [this] {
        m_effectSettings->startUp();
        return 0;
    });
    s.add(24, "normal pointer", [this] {
        m_busy.reset();
        return 0;
    });
}

// Centres on the work area, or on the whole screen when the shell reports no work area. If both
// are empty the window stays where it is.
void frmsing::centreOnDesktop()
{
    QRect area = m_shell->workArea();
    if (area.isEmpty())
        area = m_shell->screenArea();
    if (area.isEmpty())
        return;
    // Half the spare room goes on each side: 300 spare pixels put the window 150 in from the
    // area's left edge. Adding the area's own x and y keeps this right when the area does not
    // start at 0. An area narrower than the window gives a negative half, and the window overhangs
    // both sides equally.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

bool frmsing::Shutdown()
{
    return m_shutdown->fromExitButton();
}

// The order of the test matters. Once the end is under way the close is accepted without calling
// fromClose() a second time. Otherwise fromClose() decides, and on false the event is ignored and
// the window stays open.
void frmsing::closeEvent(QCloseEvent* event)
{
    if (m_shutdown->ending() || m_shutdown->fromClose())
        event->accept();
    else
        event->ignore();
}

// Runs the handler registered for an engine event. Nothing runs once the program is ending, when
// handlers could reach parts already being shut down. The null test covers an event that comes
// before makeControllers has made m_shutdown. An id without a handler is ignored.
void frmsing::DirectXEvent8_DXCallback(int eventId)
{
    if (m_shutdown && m_shutdown->ending())
        return;
    const auto it = m_eventHandlers.find(eventId);
    if (it != m_eventHandlers.end() && it->second)
        it->second();
}

// Replaces the handler an id already has. An empty function removes the entry, which is how
// destroyEvent clears it.
void frmsing::setEventHandler(int eventId, std::function<void()> handler)
{
    if (handler)
        m_eventHandlers[eventId] = std::move(handler);
    else
        m_eventHandlers.erase(eventId);
}

int frmsing::createEvent(std::function<void()> handler)
{
    // The callback needs the id that the engine returns only after it has been given the callback.
    // Both share this integer: it holds 0 at first, and if the engine returns 7, the callback
    // looks up handler 7 from then on. A plain local captured by reference would be gone when the
    // event fires.
    auto id = std::make_shared<int>(0);
    *id = m_engine.createEvent([this, id] { DirectXEvent8_DXCallback(*id); });
    // An id of 0 means that no event was made. The handler is then dropped, and the caller sees
    // the 0.
    if (*id)
        setEventHandler(*id, std::move(handler));
    return *id;
}

void frmsing::destroyEvent(int eventId)
{
    // The engine's event goes first, then the handler. A callback that still arrives afterwards
    // finds no entry and does nothing.
    m_engine.destroyEvent(eventId);
    setEventHandler(eventId, {});
}

QString frmsing::caption(bool soundServer, ServerHealth health)
{
    // The version macro must be a string literal, since it is joined to the name when compiled.
    const QString title = QStringLiteral("Tunelarke " TUNELARKE_VERSION);
    // Comes before the health test: without a real sound server the health says nothing, and this
    // text wins whatever value was passed.
    if (!soundServer)
        return title + QStringLiteral(" — no sound server answered: playing silently");
    switch (health) {
    case ServerHealth::NotAnswering:
        return title + QStringLiteral(" — the sound server does not answer: silent until it does");
    case ServerHealth::Gone:
        return title + QStringLiteral(" — the sound server went away: silent, connecting again");
    case ServerHealth::Fine:
        break;
    }
    return title;
}

void frmsing::openSync()
{
    // The test hiss would go into the take.
    if (m_recorder->isCapturing()) {
        m_status->setText(QStringLiteral("Stop recording before you measure the voice delay."));
        return;
    }
    // Made at the first use and kept, so later calls open the same window again. The main window
    // is its parent and deletes it.
    if (!m_syncWindow)
        m_syncWindow = new SyncWindow(m_engine, *m_voiceSync, this);
    m_syncWindow->open();
}

void frmsing::paintEvent(QPaintEvent*)
{
    // The window's own background: a deep stage-blue gradient, the areas as raised panels with
    // engraved captions, the progress track's groove and the pointer to the load button.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0.0, look::backgroundTop);
    g.setColorAt(1.0, look::backgroundBottom);
    p.fillRect(rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont captionFont = look::smallFont(8.0, true);
    for (const Area& area : kAreas) {
        // A one-pixel pen is drawn centred on the path, so the half-pixel inset puts the line on
        // whole pixels instead of smearing it over two. The first panel runs from 4 to 278 across
        // and becomes 4.5 to 277.5, and its edges fill exactly columns 4 and 277.
        const QRectF r = QRectF(area.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(look::panelEdgeDark, 1));
        p.setBrush(look::panel);
        p.drawRoundedRect(r, 7, 7);
        p.setPen(QPen(look::panelEdgeLight, 1));
        // The light edge is an outline alone; with the panel brush still set it would fill the
        // panel a second time. It lies one pixel further in, and its radius of 6 instead of 7
        // keeps the two corners parallel.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
        if (*area.caption) {
            p.setFont(captionFont);
            // drawText takes the baseline, not the top of the letters, hence the extra 12 pixels.
            // For "Voice tools" the corner (146, 454) plus (8, 76) gives (154, 530), and the
            // baseline lies at (154, 542).
            const QPointF at = QPointF(area.rect.topLeft() + area.captionAt) + QPointF(0, 12);
            p.setPen(look::engraveShadow);
            // The shadow is drawn first, one pixel right and down, so that the lighter text lies
            // over it. The other order would cover the letters.
            p.drawText(at + QPointF(1, 1), QString::fromLatin1(area.caption));
            p.setPen(look::engraveText);
            p.drawText(at, QString::fromLatin1(area.caption));
        }
    }
    // The groove the progress strip runs in stays when the track itself narrows.
    const QRect groove = controlRect(QStringLiteral("Picpoz"));
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(look::trackGroove);
    // The outline is set 1.5 pixels out, so the one-pixel border lies clear of the track and stays
    // visible around it.
    p.drawRoundedRect(QRectF(groove).adjusted(-1.5, -1.5, 1.5, 1.5), 4, 4);
    // "START HERE" beside the load button, with an arrow pointing at it.
    const QRect load = controlRect(QStringLiteral("command6"));
    // QRect::right() is the last column inside the button, one less than left plus width. A button
    // at 10 with width 50 ends at 59, so the tip is at 65, five free pixels beyond it.
    const QPointF tip(load.right() + 6, load.center().y());
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(10, -7));
    arrow.lineTo(tip + QPointF(10, 7));
    arrow.closeSubpath();
    p.fillPath(arrow, look::progress);
    p.setFont(look::windowFont());
    p.setPen(look::engraveShadow);
    // Starts 14 pixels right of the tip, 4 beyond the arrow's base at 10. It has the button's top
    // and height, so vertical centring puts the words level with the arrow.
    const QRectF words(tip.x() + 14, load.top(), 140, load.height());
    p.drawText(words.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("START HERE"));
    p.setPen(look::progress);
    p.drawText(words, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("START HERE"));
}

}  // namespace tunelarke
