// The main window frmsing: its controls, and the wiring between the areas' controllers.
#include "frmsing.h"

#include "ControlGeometry.h"
#include "platform/AppPaths.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureDevice.h"
#include "voice/CaptureDeviceList.h"
#include "engine/midi/modDirectShow.h"
#include "music/ChannelStrip.h"
#include "music/LevelControls.h"
#include "music/Mp3Controls.h"
#include "music/clsVolume.h"
#include "music/SongPlayer.h"
#include "voice/EffectSettings.h"
#include "voice/TakePlayer.h"
#include "voice/VoiceRecorder.h"
#include "widgets/NCTWavPlayer.h"
#include "widgets/StatusLine.h"

#include "karaoke/LyricDisplay.h"
#include "karaoke/LyricPanel.h"
#include "widgets/ClickLabel.h"
#include "widgets/DynaSlider.h"
#include "widgets/NumberDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

namespace tunelarke {

frmsing::frmsing(AudioEngine& engine, SoundFontBank& soundFont, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_engine(engine), m_client(engine, "frmsing"),
      m_dialogs(dialogs),
      m_sequencer(engine, soundFont),
      m_cl(m_sequencer, dialogs)
{
    setObjectName(QStringLiteral("frmsing"));
    setWindowTitle(caption(engine.isReal()));
    connect(&engine, &AudioEngine::healthChanged, this, [this](ServerHealth health) {
        setWindowTitle(caption(m_engine.isReal(), health));
    });
    setFixedSize(kWidth, kHeight);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    setFont(font);

    m_transport.takePath = AppPaths::takeFile();

    // The lyric area: the panel with its marker and level display, the font size buttons, the
    // lyrics screen button, the karaoke level slider and the music switch.
    m_picture1 = place(new LyricPanel(15.0, this), QStringLiteral("Picture1"));
    m_picture1->setToolTip(QStringLiteral("lyrics shown when a \"kar\" song is loaded"));
    auto* shape4 = place(new QWidget(m_picture1), QStringLiteral("Shape4"));
    shape4->setAttribute(Qt::WA_StyledBackground);
    shape4->setStyleSheet(QStringLiteral("background: red; border-radius: 8px;"));
    auto* label4 = place(new QLabel(QStringLiteral("*"), m_picture1), QStringLiteral("Label4"));
    QFont star(QStringLiteral("DejaVu Sans"));
    star.setPointSizeF(13.5);
    star.setBold(true);
    label4->setFont(star);
    label4->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    label4->hide();
    auto* led11 = place(new NumberDisplay(m_picture1), QStringLiteral("LED11"));
    led11->setToolTip(QStringLiteral("Kar level"));
    auto* label24 = place(new QLabel(QStringLiteral("Fonts size"), this), QStringLiteral("Label24"));
    label24->setStyleSheet(QStringLiteral("color: rgb(128,128,255);"));
    const QString sizeButton = QStringLiteral("background: rgb(128,128,255); color: black;");
    auto* label23 = place(new ClickLabel(QStringLiteral(" -"), this), QStringLiteral("Label23"));
    label23->setStyleSheet(sizeButton);
    auto* label22 = place(new ClickLabel(QStringLiteral(" +"), this), QStringLiteral("Label22"));
    label22->setStyleSheet(sizeButton);
    auto* command26 = place(new QPushButton(QStringLiteral("Lyric screen"), this), QStringLiteral("Command26"));
    command26->setStyleSheet(QStringLiteral("background: rgb(192,192,255); color: black;"));
    auto* caption = place(new QLabel(QStringLiteral("    Kar songs level"), this), QStringLiteral("KarLevelCaption"));
    caption->setStyleSheet(QStringLiteral("color: white;"));
    auto* dynaSlider1 = place(new DynaSlider(this), QStringLiteral("DynaSlider1"));
    dynaSlider1->setMinvalue(1);
    dynaSlider1->setMaxvalue(30000);
    dynaSlider1->setValue(30000);
    dynaSlider1->setToolTipText(QStringLiteral("Kar music level"));
    auto* check1 = place(new QCheckBox(QStringLiteral("Music"), this), QStringLiteral("Check1"));
    check1->setChecked(true);
    check1->setStyleSheet(QStringLiteral("color: white;"));
    m_lyrics = new LyricDisplay(m_cl, {m_picture1, shape4, label4, label22, label23, command26, dynaSlider1, led11, check1}, this);

    m_nct1 = place(new NCTWavPlayer(engine, m_recordingInput, this), QStringLiteral("NCT1"));
    m_nct1->setToolTip(QStringLiteral("Wave analize"));
    m_nct2 = new NCTWavPlayer(engine, m_recordingInput, this);
    m_nct2->setObjectName(QStringLiteral("NCT2"));
    m_nct2->hide();

    // The voice: the capture device with the formats it accepts, and the recorder, which writes
    // the take to the path in txtPathToFile.
    auto* formats = place(new QLabel(QStringLiteral("Microphone"), this), QStringLiteral("CaptureCaption"));
    formats->setStyleSheet(QStringLiteral("color: white;"));
    const auto list = [this](const char* name) {
        auto* box = place(new QComboBox(this), QString::fromLatin1(name));
        box->setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        return box;
    };
    QComboBox* cbxDeviceList = list("cbxDeviceList");
    cbxDeviceList->setToolTip(QStringLiteral("The input your voice is recorded from"));
    QComboBox* cbxSamplesPerSecond = list("cbxSamplesPerSecond");
    QComboBox* cbxBitsPerSample = list("cbxBitsPerSample");
    QComboBox* cbxWaveType = list("cbxWaveType");
    for (QComboBox* box : {cbxSamplesPerSecond, cbxBitsPerSample, cbxWaveType})
        box->setToolTip(QStringLiteral("What the input can record (takes are 44 100 Hz, 16 bits, mono)"));
    m_txtPathToFile = new QLineEdit(m_transport.takePath, this);
    m_txtPathToFile->setObjectName(QStringLiteral("txtPathToFile"));
    m_txtPathToFile->hide();
    m_captureDevices = new CaptureDeviceList(
        engine, m_recordingInput, dialogs, {cbxDeviceList, cbxSamplesPerSecond, cbxBitsPerSample, cbxWaveType}, this);
    m_recorder = std::make_unique<VoiceRecorder>(
        engine, *this, dialogs, [this] { return m_txtPathToFile->text(); },
        [this] { return m_captureDevices->captureObject(); });

    // The take player: the voice effects panel with the effects to add and the take's chain, the
    // chain's pop-up menu, and the hidden controls the transport works through.
    auto* picture111 = place(new QFrame(this), QStringLiteral("Picture111"));
    picture111->setStyleSheet(QStringLiteral("QFrame#Picture111 { background: rgb(24,32,64); border: 1px solid rgb(96,96,160); }"));
    auto* effectsCaption = place(new QLabel(QStringLiteral("Double-click to add or remove"), picture111),
                                 QStringLiteral("EffectsCaption"));
    effectsCaption->setStyleSheet(QStringLiteral("color: white;"));
    effectsCaption->setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    auto* lstAvail = place(new QListWidget(picture111), QStringLiteral("lstAvail"));
    auto* lstUse = place(new QListWidget(picture111), QStringLiteral("lstUse"));
    auto* mnuPop = new QMenu(QStringLiteral("pop"), this);
    mnuPop->setObjectName(QStringLiteral("mnuPop"));
    QAction* mnuRemove = mnuPop->addAction(QStringLiteral("Remove"));
    mnuRemove->setObjectName(QStringLiteral("mnuRemove"));
    QAction* mnuChange = mnuPop->addAction(QStringLiteral("Change Settings..."));
    mnuChange->setObjectName(QStringLiteral("mnuChange"));
    const auto hidden = [this](QWidget* control, const char* name) {
        control->setObjectName(QString::fromLatin1(name));
        control->hide();
        return control;
    };
    auto* chkLoop = static_cast<QCheckBox*>(hidden(new QCheckBox(QStringLiteral("Loop Sound"), this), "chkLoop"));
    m_chkLoop = chkLoop;
    auto* sldPlayVolumeControl = static_cast<QSlider*>(hidden(new QSlider(Qt::Horizontal, this), "sldPlayVolumeControl"));
    const auto button = [&](const char* caption, const char* name) {
        return static_cast<QPushButton*>(hidden(new QPushButton(QString::fromLatin1(caption), this), name));
    };
    m_takePlayer = new TakePlayer(
        engine, dialogs, m_transport.takeOffset, [this] { return m_transport.takePath; },
        {lstAvail, lstUse, mnuPop, mnuRemove, mnuChange, chkLoop, sldPlayVolumeControl,
         button("load (called)", "Command1"), button("Process(called)", "Command2"), button("21", "Command21"),
         button("23", "Command23")},
        this);

    // The effect sliders under their caption, the hall readout, and the equaliser's hidden
    // bandwidth and gain; the effect settings they drive while a take is ready.
    auto* slidersCaption = place(new QLabel(QStringLiteral(" Eq Comp Echo Hall   "), picture111),
                                 QStringLiteral("EffectSlidersCaption"));
    slidersCaption->setStyleSheet(QStringLiteral("color: white;"));
    const auto effectSlider = [&](const char* name, int min, int max, const char* tip) {
        auto* slider = place(new DynaSlider(picture111), QString::fromLatin1(name));
        slider->setSlidervertical(true);
        slider->setMinvalue(min);
        slider->setMaxvalue(max);
        slider->setToolTipText(QString::fromLatin1(tip));
        return slider;
    };
    DynaSlider* sld3 = effectSlider("sld3", 80, 16000, "Equalizer  high -Low bands");
    DynaSlider* sld5 = effectSlider("sld5", 1, 100, "Chorus effect");
    DynaSlider* sld4 = effectSlider("sld4", 1, 100, "Echo delay");
    DynaSlider* revslide = effectSlider("revslide", 0, 96, "Hall reverb ");
    sld3->setValue(16000);
    sld5->setValue(100);
    sld4->setValue(100);
    revslide->setValue(55);
    auto* led12 = place(new NumberDisplay(picture111), QStringLiteral("LED12"));
    led12->setToolTip(QStringLiteral("Hall amount"));
    const auto hiddenSlider = [&](const char* name, int min, int max, int value) {
        auto* slider = static_cast<QSlider*>(hidden(new QSlider(Qt::Horizontal, this), name));
        slider->setRange(min, max);
        slider->setValue(value);
        return slider;
    };
    QSlider* sld1 = hiddenSlider("sld1", 1, 35, 5);
    QSlider* sld2 = hiddenSlider("sld2", -15, 15, 15);
    m_effectSettings = new EffectSettings(
        *m_takePlayer, [this] { return m_takePlayer->takeLoaded(); },
        {sld3, sld4, sld5, revslide, sld1, sld2, led12, this}, this);

    // Start-up makes the take player before it lists the capture devices, and sets the effect
    // sliders last.
    m_takePlayer->CreateTakePlayer();
    m_captureDevices->EnumerateCaptureDevices();
    m_effectSettings->startUp();

    m_status = place(new StatusLine(this), QStringLiteral("status"));
    m_status->setText(QStringLiteral("          Karaoke Sound Recorder\r\n"));
    m_status->setBackground(this);

    // The song player for WAV, RMI and MIDI songs; a song's end lets the take loop again.
    m_songPlayer = new SongPlayer(
        engine, soundFont, *this, dialogs, [this] { return m_transport.songPath; },
        [this] { m_chkLoop->setEnabled(true); },
        {m_status, button("playmid", "Command17"), button("stopmid", "Command18")}, this);
    m_songPlayer->CreateMusicPlayer();  // no song chosen yet: the performance waits, ready

    // The MP3 player with its speed and volume sliders, and the hidden scroll bars and buttons
    // through which they and the transport reach it.
    m_mp3 = std::make_unique<modDirectShow>(engine);
    const auto whiteLabel = [this](const char* text, const char* name) {
        auto* label = place(new QLabel(QString::fromLatin1(text), this), QString::fromLatin1(name));
        label->setStyleSheet(QStringLiteral("color: white;"));
        label->setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    };
    whiteLabel("Mp3 speed", "Mp3SpeedCaption");
    auto* dynmp3 = place(new DynaSlider(this), QStringLiteral("Dynmp3"));
    dynmp3->setSlidervertical(true);
    dynmp3->setToolTipText(QStringLiteral("Mp3 speed"));
    const auto readout = [this](const char* name) {
        auto* box = place(new QLineEdit(this), QString::fromLatin1(name));
        box->setAlignment(Qt::AlignCenter);
        return box;
    };
    QLineEdit* text6 = readout("Text6");
    auto* command24 = place(new QPushButton(QStringLiteral("0"), this), QStringLiteral("Command24"));
    command24->setToolTip(QStringLiteral("Mp3 normal speed"));
    whiteLabel("Mp3 volume", "Mp3VolumeCaption");
    auto* dynaSlider2 = place(new DynaSlider(this), QStringLiteral("DynaSlider2"));
    dynaSlider2->setSlidervertical(true);
    dynaSlider2->setToolTipText(QStringLiteral("Mp3 volume"));
    QLineEdit* text8 = readout("Text8");
    auto* led16 = place(new NumberDisplay(this), QStringLiteral("LED16"));
    led16->setToolTip(QStringLiteral("Mp3 volume"));
    auto* scrlSpeed = static_cast<QScrollBar*>(hidden(new QScrollBar(Qt::Horizontal, this), "ScrlSpeed"));
    auto* scrlVolume = static_cast<QScrollBar*>(hidden(new QScrollBar(Qt::Horizontal, this), "ScrlVolume"));
    m_mp3Controls = new Mp3Controls(
        *m_mp3, {dynmp3, text6, command24, scrlSpeed, dynaSlider2, text8, led16, scrlVolume,
                 button("play mp3", "Command19"), button("stop mp3", "Command20"), check1},
        this);

    // The mixer, kept for the window's life, with the master level and the recorded voice level.
    m_mixer = std::make_unique<clsVolume>(engine, m_recordingInput, dialogs);
    whiteLabel("Master", "MasterCaption");
    whiteLabel("Voice", "VoiceLevelCaption");
    const auto levelSlider = [this](const char* name) {
        auto* slider = place(new DynaSlider(this), QString::fromLatin1(name));
        slider->setSlidervertical(true);
        return slider;
    };
    DynaSlider* sldwav = levelSlider("sldwav");
    DynaSlider* sldvol = levelSlider("sldvol");
    auto* led15 = place(new NumberDisplay(this), QStringLiteral("LED15"));
    led15->setToolTip(QStringLiteral("Master level"));
    auto* led13 = place(new NumberDisplay(this), QStringLiteral("LED13"));
    led13->setToolTip(QStringLiteral("Recorded voice level"));
    auto* slider1 = static_cast<QSlider*>(hidden(new QSlider(Qt::Vertical, this), "Slider1"));
    m_levels = new LevelControls(*m_mixer, engine, [this] { return m_takePlayer->takeBuffer(); },
                                 {sldwav, slider1, led15, sldvol, led13}, this);

    // The MIDI channel strip with the transposition, the tempo and the playback level.
    ChannelStrip::Controls strip{};
    for (int c = 0; c < ChannelStrip::kChannels; ++c) {
        const QString index = QStringLiteral("(%1)").arg(c);
        strip.sldVolume[std::size_t(c)] = place(new DynaSlider(this), QStringLiteral("sldVolume") + index);
        auto* label = place(new ClickLabel(QString(), this), QStringLiteral("Label3") + index);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
        label->setStyleSheet(QStringLiteral("color: white; background: rgb(40,48,96);"));
        m_status->setHint(label, QStringLiteral("Midi instruments for mid songs"));
        strip.Label3[std::size_t(c)] = label;
        strip.chkOnOff[std::size_t(c)] = static_cast<QCheckBox*>(
            hidden(new QCheckBox(this), qPrintable(QStringLiteral("chkOnOff") + index)));
    }
    whiteLabel("Transpose", "TransposeCaption");
    strip.DynaSlider4 = levelSlider("DynaSlider4");
    strip.DynaSlider4->setToolTipText(QStringLiteral("Transpose midi music"));
    strip.VScroll1 = static_cast<QScrollBar*>(hidden(new QScrollBar(Qt::Vertical, this), "VScroll1"));
    strip.Text1 = readout("Text1");
    strip.Command16 = place(new QPushButton(QStringLiteral("0"), this), QStringLiteral("Command16"));
    whiteLabel("Midi tempo", "TempoCaption");
    strip.HScroll1 = place(new QScrollBar(Qt::Horizontal, this), QStringLiteral("HScroll1"));
    strip.HScroll1->setToolTip(QStringLiteral("Midi song tempo"));
    strip.Command12 = place(new QPushButton(QStringLiteral("0"), this), QStringLiteral("Command12"));
    whiteLabel("Midi level", "MidiLevelCaption");
    strip.sldmid = levelSlider("sldmid");
    strip.LED14 = place(new NumberDisplay(this), QStringLiteral("LED14"));
    strip.LED14->setToolTip(QStringLiteral("Playback level"));
    strip.Check1 = check1;
    strip.status = m_status;
    m_strip = new ChannelStrip(
        *m_songPlayer, strip,
        {[this] { m_picture1->Cls(); }, [this](const QString& text) { m_picture1->Print(text); },
         [this] { return m_transport.songPath; }, [this] { return m_transport.musicLoaded; }},
        this);
    m_status->setText(QStringLiteral("Load a song to start."));
}

frmsing::~frmsing()
{
    // A take still being recorded is completed before the window's events go.
    m_recorder.reset();
    // The song player gives its event back while the window's events are still there; the
    // controllers go before the controls they watch.
    delete m_strip;
    delete m_songPlayer;
    delete m_mp3Controls;
    m_mp3.reset();
    delete m_levels;
    delete m_effectSettings;
    delete m_takePlayer;
}

template <typename Control>
Control* frmsing::place(Control* control, const QString& name)
{
    control->setObjectName(name);
    control->setGeometry(controlRect(name));
    return control;
}

void frmsing::DirectXEvent8_DXCallback(int eventId)
{
    const auto it = m_eventHandlers.find(eventId);
    if (it != m_eventHandlers.end() && it->second)
        it->second();
}

void frmsing::setEventHandler(int eventId, std::function<void()> handler)
{
    if (handler)
        m_eventHandlers[eventId] = std::move(handler);
    else
        m_eventHandlers.erase(eventId);
}

int frmsing::createEvent(std::function<void()> handler)
{
    auto id = std::make_shared<int>(0);
    *id = m_engine.createEvent([this, id] { DirectXEvent8_DXCallback(*id); });
    if (*id)
        setEventHandler(*id, std::move(handler));
    return *id;
}

void frmsing::destroyEvent(int eventId)
{
    m_engine.destroyEvent(eventId);
    setEventHandler(eventId, {});
}

QString frmsing::caption(bool soundServer, ServerHealth health)
{
    const QString title = QStringLiteral("Tunelarke " TUNELARKE_VERSION);
    if (!soundServer)
        return title + QStringLiteral(" — no sound server answered: playing silently");
    switch (health) {
    case ServerHealth::NotAnswering:
        return title + QStringLiteral(" — the sound server does not answer: silent until it does");
    case ServerHealth::Gone:
        return title + QStringLiteral(" — the sound server went away: silent, connecting again");
    case ServerHealth::Fine: break;
    }
    return title;
}

void frmsing::paintEvent(QPaintEvent*)
{
    // The window's own background: a deep stage-blue gradient that the controls sit on.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0.0, QColor(18, 24, 48));
    g.setColorAt(1.0, QColor(6, 8, 18));
    p.fillRect(rect(), g);
}

}  // namespace tunelarke
