// The wave recorder and editor component: record, play, edit and show a wave.
#include "NCTWavPlayer.h"

#include "engine/CaptureStream.h"
#include "platform/RecordingInput.h"

#include <QPainter>

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace tunelarke
{

namespace
{

// Plays the content where it is held, at the engine's rate: the component stops playback before
// every change of its content, so the samples stay put while they play.
class HeldWaveSource final : public AudioSource
{
  public:
    // Keeps only a pointer into the samples: the source must be out of the engine before they are
    // changed, moved or freed, which is what stopPlaying is for.
    HeldWaveSource(const std::int16_t* samples, std::size_t frames, int channels)
        : m_samples(samples), m_frames(frames), m_stereo(channels == 2)
    {
    }
    std::size_t render(float* out, std::size_t frames) override  // real-time
    {
        // The inner min keeps the unsigned subtraction from wrapping. With 1000 frames held and
        // 900 played, a request for 256 gives 100, and the next gives 0.
        const std::size_t n = std::min(frames, m_frames - std::min(m_frames, m_at));
        const std::int16_t* x = m_samples + (m_stereo ? 2 * m_at : m_at);
        for (std::size_t i = 0; i < n; ++i) {
            // The output is interleaved stereo; a mono sample goes to both sides.
            out[2 * i] = (m_stereo ? x[2 * i] : x[i]) * WaveContent::kToValue;
            out[2 * i + 1] = (m_stereo ? x[2 * i + 1] : x[i]) * WaveContent::kToValue;
        }
        m_at += n;
        return n;
    }

  private:
    const std::int16_t* m_samples;
    std::size_t m_frames;
    bool m_stereo;
    std::size_t m_at = 0;
};

// Plays stereo float frames that it owns: content at another rate, converted for the engine.
class ConvertedWaveSource final : public AudioSource
{
  public:
    // Owning the frames makes this source independent of the component's content.
    explicit ConvertedWaveSource(std::vector<float> stereo) : m_frames(std::move(stereo)) {}
    std::size_t render(float* out, std::size_t frames) override  // real-time
    {
        const std::size_t total = m_frames.size() / 2;
        const std::size_t n = std::min(frames, total - std::min(total, m_at));
        std::copy_n(m_frames.data() + 2 * m_at, 2 * n, out);
        m_at += n;
        return n;
    }

  private:
    std::vector<float> m_frames;
    std::size_t m_at = 0;
};

// The content at another rate than the engine's, as stereo float frames at the engine's rate.
std::vector<float> converted(const WaveContent& c)
{
    // Mono is doubled to stereo first, so the resampler and the source deal with one layout only.
    std::vector<float> stereo(c.frames() * 2);
    for (std::size_t i = 0; i < c.frames(); ++i) {
        stereo[2 * i] = c.value(c.channels() == 2 ? 2 * i : i);
        stereo[2 * i + 1] = c.value(c.channels() == 2 ? 2 * i + 1 : i);
    }
    const double ratio = double(AudioEngine::kSampleRate) / c.rate();
    // Sized for the expected length plus 16 spare frames for rounding; the vector is cut to what
    // was really produced below.
    std::vector<float> resampled(static_cast<std::size_t>(c.frames() * ratio + 16) * 2);
    std::size_t produced = 0;
    // Without an explicit format, soxr takes and gives interleaved 32-bit floats, which is how
    // both vectors are laid out. Its lengths count frames per channel, hence size() / 2.
    soxr_oneshot(c.rate(), AudioEngine::kSampleRate, 2, stereo.data(), c.frames(), nullptr,
                 resampled.data(), resampled.size() / 2, &produced, nullptr, nullptr, nullptr);
    resampled.resize(produced * 2);
    return resampled;
}

}  // namespace

NCTWavPlayer::NCTWavPlayer(AudioEngine& engine, RecordingInput& input, QWidget* parent)
    : QWidget(parent), m_engine(engine), m_client(engine, "NCTWavPlayer"), m_input(input)
{
    // Gives the empty content a format from the start: Close and Record take their channels from
    // it, and paintEvent divides the height by them.
    m_content.reset(1, AudioEngine::kSampleRate);
    m_drain.setInterval(20);
    connect(&m_drain, &QTimer::timeout, this, &NCTWavPlayer::drainCapture);
    setMinimumSize(40, 20);
}

NCTWavPlayer::~NCTWavPlayer()
{
    // Playback may still be reading m_content, so it has to end before the members are destroyed.
    Stop();
}

bool NCTWavPlayer::fail(const QString& error)
{
    // Returns false so that a caller can store the reason and leave in one statement. Successes
    // don't clear the text, so errorText() means something only right after a failure.
    m_error = error;
    return false;
}

WaveContent::Progress NCTWavPlayer::progress()
{
    return [this](int percent) { emit Progress(percent); };
}

// --- Content ---

bool NCTWavPlayer::OpenFile(const QString& path)
{
    Stop();
    // Loads into a separate object and moves it in only on success, so a file that can't be read
    // leaves the present content and its unsaved mark as they were.
    WaveContent loaded;
    QString error;
    if (!loaded.load(path, &error, progress()))
        return fail(error);
    m_content = std::move(loaded);
    m_unsaved = false;
    showWhole();
    return true;
}

bool NCTWavPlayer::SaveFile(const QString& path)
{
    QString error;
    if (!m_content.save(path, &error, progress()))
        return fail(error);
    m_unsaved = false;
    return true;
}

void NCTWavPlayer::NewWave(int channels, int samplesPerSecond)
{
    Stop();
    m_content.reset(channels, samplesPerSecond);
    m_unsaved = false;
    showWhole();
}

void NCTWavPlayer::Close()
{
    // Empties the content but keeps its format for the next recording.
    NewWave(m_content.channels(), m_content.rate());
}

bool NCTWavPlayer::ChangeLevel(int percent)
{
    // HeldWaveSource reads these very samples, so playback ends before they are rewritten; the
    // other edits do the same.
    stopPlaying();
    m_content.changeLevel(percent, progress());
    // An edit of an empty wave leaves nothing to save, but a mark set earlier must survive.
    m_unsaved = m_unsaved || m_content.frames() > 0;
    update();
    return true;
}

bool NCTWavPlayer::Normalize(int percent)
{
    stopPlaying();
    m_content.normalize(percent, progress());
    m_unsaved = m_unsaved || m_content.frames() > 0;
    update();
    return true;
}

bool NCTWavPlayer::RaiseLevel(int percent, int ceilingPercent, double* applied)
{
    stopPlaying();
    const double done = m_content.raise(percent, ceilingPercent, progress());
    if (applied)
        *applied = done;
    // An applied level of exactly 100 percent means the samples kept their level, so the raise
    // alone doesn't mark the sound as unsaved.
    m_unsaved = m_unsaved || (m_content.frames() > 0 && done != 100.0);
    update();
    return true;
}

bool NCTWavPlayer::Reverse()
{
    stopPlaying();
    m_content.reverse(progress());
    m_unsaved = m_unsaved || m_content.frames() > 0;
    update();
    return true;
}

void NCTWavPlayer::showWhole()
{
    // Fits the wave to the width, but never spreads a short one out: 80000 frames on 800 pixels
    // give 100 frames a pixel, while 400 frames stay at 1 and fill the middle 400 pixels.
    m_framesPerPixel = std::max(1.0, double(m_content.frames()) / std::max(1, width()));
    m_centre = m_content.frames() / 2.0;
    update();
}

void NCTWavPlayer::clampView()
{
    // The view can't zoom out past the whole wave, nor in past 16 pixels a frame.
    const double whole = std::max(1.0, double(m_content.frames()) / std::max(1, width()));
    m_framesPerPixel = std::clamp(m_framesPerPixel, 1.0 / 16, whole);
    const double half = m_framesPerPixel * width() / 2.0;
    // Keeps the view inside the wave: 80000 frames at 50 a pixel on 800 pixels let the centre run
    // from 20000 to 60000. When the wave is narrower than the view, both limits become its middle,
    // which centres it and keeps the lower limit from passing the upper one, as std::clamp
    // requires.
    m_centre = std::clamp(m_centre, std::min(half, m_content.frames() / 2.0),
                          std::max(m_content.frames() - half, m_content.frames() / 2.0));
    update();
}

void NCTWavPlayer::ZoomIn()
{
    // The centre frame stays put while the scale halves; clampView then applies the limits and
    // repaints.
    m_framesPerPixel /= 2.0;
    clampView();
}

void NCTWavPlayer::ZoomOut()
{
    m_framesPerPixel *= 2.0;
    clampView();
}

void NCTWavPlayer::resizeEvent(QResizeEvent*)
{
    // The limits depend on the width: a view of the whole wave at 100 frames a pixel drops to 50
    // when the widget becomes twice as wide.
    clampView();
}

// --- Sound ---

bool NCTWavPlayer::isPlaying() const
{
    // The id stays set after a sound has run out, until stopPlaying clears it, so the engine has
    // to be asked as well.
    return m_playing != 0 && !m_engine.isFinished(m_playing);
}

void NCTWavPlayer::stopPlaying()
{
    if (m_playing) {
        m_engine.removeSource(m_playing);
        m_playing = 0;
    }
}

void NCTWavPlayer::Play()
{
    // Also ends a recording, whose last frames are then part of what plays.
    Stop();
    if (m_content.frames() == 0)
        return;
    if (m_content.rate() == AudioEngine::kSampleRate)
        m_playing = m_engine.addSource(std::make_shared<HeldWaveSource>(
            m_content.samples().data(), m_content.frames(), m_content.channels()));
    else
        m_playing = m_engine.addSource(std::make_shared<ConvertedWaveSource>(converted(m_content)));
}

bool NCTWavPlayer::Record()
{
    // Ends a recording in progress first, since m_capture and the content are about to be
    // replaced.
    Stop();
    SoundError error;
    auto capture = m_engine.openCapture(m_input.sourceName(), &error, 12 * AudioEngine::kSampleRate,
                                        m_content.channels());
    // The content is reset only once the capture is open, so a failure here keeps the old sound.
    if (!capture)
        return fail(AudioEngine::captureFailureText(m_input.sourceName(), error));
    // Keeps the channels but takes the engine's rate, whatever rate the previous content had.
    m_content.reset(m_content.channels(), AudioEngine::kSampleRate);
    // Room for the longest recording, taken from the system only as it fills: growing never
    // moves what was recorded.
    m_content.reserveFrames(m_recordLimit);
    m_capture = std::move(capture);
    m_unsaved = true;
    m_drain.start();
    showWhole();
    return true;
}

void NCTWavPlayer::drainCapture()
{
    // Runs from the timer every 20 ms while recording, and once more from Stop to fetch what is
    // left.
    if (!m_capture)
        return;
    m_block.resize(4096 * static_cast<std::size_t>(m_capture->channels()));
    bool full = false;
    while (const std::size_t n = m_capture->read(m_block.data(), 4096)) {
        // The last block is cut to fit: with a limit of 10000 frames and 8192 held, a block of
        // 4096 adds 1808 and ends the recording.
        const std::size_t room = m_recordLimit - std::min(m_recordLimit, m_content.frames());
        m_content.append(m_block.data(), std::min(n, room));
        if (n >= room) {
            full = true;
            break;
        }
    }
    showWhole();
    // Stop halts the timer before it calls here, so a final drain that reaches the limit neither
    // closes the capture twice nor reports the limit. The signal comes last, when isRecording() is
    // already false and a receiver may start something new.
    if (full && m_drain.isActive()) {
        m_drain.stop();
        m_engine.closeCapture(m_capture);
        m_capture.reset();
        emit recordingLimitReached();
    }
}

void NCTWavPlayer::Stop()
{
    stopPlaying();
    if (m_capture) {
        // The order matters: the timer halts, the capture closes, and only then are its remaining
        // frames read, while m_capture is still set; drainCapture returns at once without it.
        m_drain.stop();
        m_engine.closeCapture(m_capture);
        drainCapture();
        m_capture.reset();
    }
}

void NCTWavPlayer::setActive(bool active)
{
    m_active = active;
    if (!active)
        Stop();
}

// --- Devices and sources ---

std::vector<AudioDeviceInfo> NCTWavPlayer::devices(bool sinks) const
{
    // Builds the list afresh on every call, so a device's number holds only as long as the devices
    // stay the same.
    std::vector<AudioDeviceInfo> out;
    for (const AudioDeviceInfo& d : m_engine.devices())
        if (d.isSink == sinks)
            out.push_back(d);
    // The program's own output comes last, so that the server's inputs keep their numbers.
    if (!sinks) {
        AudioDeviceInfo own;
        own.isSink = false;
        own.name = AudioEngine::ownOutputName();
        own.description = AudioEngine::ownOutputDescription();
        own.isMonitor = true;
        out.push_back(own);
    }
    return out;
}

int NCTWavPlayer::Device1Count() const
{
    return static_cast<int>(devices(true).size());
}

void NCTWavPlayer::setDevice1(int device)
{
    // The number is kept even when no such device exists; the output then stays where it is and
    // Device1Usable returns false. With two outputs, 1 and 2 pick list entries 0 and 1, and 3
    // picks none.
    m_device1 = device;
    const auto sinks = devices(true);
    if (device == 0)
        m_engine.backend().moveOutput(QString());
    else if (device >= 1 && device <= static_cast<int>(sinks.size()))
        m_engine.backend().moveOutput(sinks[static_cast<std::size_t>(device - 1)].name);
}

bool NCTWavPlayer::Device1Usable() const
{
    if (m_device1 == 0)
        return m_engine.isRunning();
    return m_device1 >= 1 && m_device1 <= Device1Count();
}

int NCTWavPlayer::Device2Count() const
{
    return static_cast<int>(devices(false).size());
}

void NCTWavPlayer::setDevice2(int device)
{
    // Numbered like setDevice1, from 1 with 0 for the default, whereas the sources of SourceIndex
    // count from 0.
    m_device2 = device;
    const auto sources = devices(false);
    if (device == 0)
        m_input.setSourceName(QString());
    else if (device >= 1 && device <= static_cast<int>(sources.size()))
        m_input.setSourceName(sources[static_cast<std::size_t>(device - 1)].name);
}

bool NCTWavPlayer::Device2Usable() const
{
    if (m_device2 == 0)
        return m_engine.isRunning();
    return m_device2 >= 1 && m_device2 <= Device2Count();
}

int NCTWavPlayer::LastSource() const
{
    // Three server inputs and the program's own output make four sources, so the last is number 3.
    return Device2Count() - 1;
}

int NCTWavPlayer::SourceIndex() const
{
    // kInputInForce marks that no source has been set; any other number is returned as it is, even
    // outside the list, so callers check it against the list.
    if (m_sourceIndex != kInputInForce)
        return m_sourceIndex;
    // Until a source is asked for, the current one is the recording input in force.
    const auto sources = devices(false);
    const QString inForce = m_input.sourceName();
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (inForce.isEmpty() ? sources[i].isDefault : sources[i].name == inForce)
            return static_cast<int>(i);
    // No source matches the input in force; SourceName then returns an empty name and
    // setSourceSelected does nothing.
    return -1;
}

QString NCTWavPlayer::SourceName() const
{
    const auto sources = devices(false);
    const int index = SourceIndex();
    if (index < 0 || index >= static_cast<int>(sources.size()))
        return {};
    const AudioDeviceInfo& d = sources[static_cast<std::size_t>(index)];
    // The port can reveal a microphone that the description doesn't mention: "Built-in Audio" on a
    // port named "analog-input-mic" becomes "Built-in Audio (Microphone)", while "USB Mic" stays
    // as it is.
    const bool micPort = d.activePort.contains(QStringLiteral("mic"), Qt::CaseInsensitive);
    if (micPort && !d.description.contains(QStringLiteral("mic"), Qt::CaseInsensitive))
        return d.description + QStringLiteral(" (Microphone)");
    return d.description;
}

void NCTWavPlayer::setSourceSelected(bool selected)
{
    const auto sources = devices(false);
    const int index = SourceIndex();
    // Deselecting changes nothing; an input is only replaced by selecting another.
    if (!selected || index < 0 || index >= static_cast<int>(sources.size()))
        return;
    m_input.setSourceName(sources[static_cast<std::size_t>(index)].name);
}

// --- Drawing ---

void NCTWavPlayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(6, 10, 20));
    const int channels = m_content.channels();
    const double laneHeight = double(height()) / channels;
    p.setPen(QColor(30, 45, 70));
    // Each channel has its own lane with a zero line through its middle, drawn even for an empty
    // wave.
    for (int c = 0; c < channels; ++c)
        p.drawLine(QPointF(0, laneHeight * (c + 0.5)), QPointF(width(), laneHeight * (c + 0.5)));
    if (m_content.frames() == 0)
        return;
    // One vertical stroke per pixel column, from the lowest to the highest sample under it.
    const double firstFrame = m_centre - m_framesPerPixel * width() / 2.0;
    p.setPen(QColor(70, 200, 255));
    for (int x = 0; x < width(); ++x) {
        const double from = firstFrame + x * m_framesPerPixel;
        // Columns before the first or after the last frame stay blank, as at both sides of a
        // short, centred wave.
        if (from + m_framesPerPixel < 0 || from >= m_content.frames())
            continue;
        // A negative position is raised to 0 before the cast, as it has no valid unsigned value.
        const auto first = static_cast<std::size_t>(std::max(0.0, from));
        // Covers at least one frame, so a column still finds a sample when zoomed in: at 1/16
        // frame a pixel, 10.25 to 10.3125 becomes frames 10 to 11, the end not included.
        const auto last =
            std::max(first + 1, static_cast<std::size_t>(std::max(0.0, from + m_framesPerPixel)));
        for (int c = 0; c < channels; ++c) {
            const WaveContent::Peak peak = m_content.peakRange(c, first, last);
            // Slightly less than half a lane, so full-scale peaks of neighbouring channels don't
            // touch. Peaks are subtracted from the middle because y grows downwards.
            const double mid = laneHeight * (c + 0.5), half = laneHeight * 0.48;
            p.drawLine(QPointF(x + 0.5, mid - peak.max * half),
                       QPointF(x + 0.5, mid - peak.min * half));
        }
    }
}

}  // namespace tunelarke
