// Measuring the delay that the room adds between the program's output and its recording input.
#include "RoundTrip.h"

#include "AudioSource.h"
#include "CaptureStream.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tunelarke
{

namespace
{

using Complex = std::complex<double>;

// In place, radix 2; `inverse` leaves the 1/n scaling to the caller.
void fft(std::vector<Complex>& a, bool inverse)
{
    // The length has to be a power of two: the loops below halve and double it. findArrival()
    // rounds its length up for this.
    const std::size_t n = a.size();
    // Puts the elements in bit-reversed order, so the butterflies below can work in place. j
    // counts upwards with its bits mirrored; swapping only when i < j keeps a pair from being
    // swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2.0 * std::numbers::pi / double(len) * (inverse ? 1.0 : -1.0);
        const Complex step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            // w is the twiddle factor, stepped by multiplication rather than a new sine and cosine
            // for each butterfly. The rounding this gathers over a long block is small in double
            // precision.
            Complex w(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// One period of the maximum-length sequence of x^15 + x^14 + 1, as ±1.
std::vector<float> maximumLengthSequence()
{
    std::vector<float> out(static_cast<std::size_t>(RoundTrip::kBurstFrames));
    // Any start but 0 would do: from 0 the feedback gives only zeros, and from another state the
    // register never gets there.
    std::uint32_t state = 1;
    for (float& v : out) {
        const std::uint32_t bit = ((state >> 14) ^ (state >> 13)) & 1u;
        v = (state & 1u) ? 1.0f : -1.0f;
        // Bits 14 and 13 feed bit 0, and the mask keeps 15 bits. From 1 the lone bit walks up, so
        // the output is +1, thirteen times −1, then +1 when state reaches 16385.
        state = ((state << 1) | bit) & 0x7FFFu;
    }
    return out;
}

struct Arrival {
    double lag = 0.0;       // frames after where the burst was played
    double peak = 0.0;      // the correlation at the arrival
    double distinct = 0.0;  // the peak against the correlation elsewhere
    double gain = 0.0;      // how loud the burst came back, against how it was played
};

// Where `burst`, played at captured index `at`, arrived in `captured`.
Arrival findArrival(const std::vector<float>& captured, std::int64_t at,
                    const std::vector<float>& burst)
{
    // Both ends of the range count as lags, hence the + 1.
    const auto lags =
        static_cast<std::size_t>(RoundTrip::kLatestFrames - RoundTrip::kEarliestFrames + 1);
    // Correlating through an FFT is circular. With room for the lags and the whole burst, the last
    // lag plus the last burst sample still falls inside n, so nothing wraps round onto an early
    // lag.
    const std::size_t span = lags + burst.size();
    std::size_t n = 1;
    while (n < span)
        n <<= 1;
    std::vector<Complex> x(n), t(n);
    const std::int64_t from = at + RoundTrip::kEarliestFrames;
    for (std::size_t i = 0; i < span; ++i) {
        const std::int64_t k = from + static_cast<std::int64_t>(i);
        // The search window may begin before the recording or run past its end; what lies outside
        // stays zero, as if silent.
        if (k >= 0 && k < static_cast<std::int64_t>(captured.size()))
            x[i] = captured[static_cast<std::size_t>(k)];
    }
    double energy = 0.0;
    for (std::size_t i = 0; i < burst.size(); ++i) {
        t[i] = burst[i];
        energy += double(burst[i]) * burst[i];
    }
    fft(x, false);
    fft(t, false);
    // Multiplying by the conjugate correlates instead of convolving: after the inverse transform,
    // x[j] is the sum of captured sound times burst with the burst shifted by j frames.
    for (std::size_t i = 0; i < n; ++i)
        x[i] *= std::conj(t[i]);
    fft(x, true);
    std::vector<double> c(lags);
    for (std::size_t j = 0; j < lags; ++j)
        c[j] = x[j].real() / double(n);

    // The size counts and not the sign, since a speaker or microphone may turn the polarity round.
    // Of equal peaks the earliest wins.
    std::size_t best = 0;
    for (std::size_t j = 1; j < lags; ++j)
        if (std::abs(c[j]) > std::abs(c[best]))
            best = j;
    // A fraction of a frame from the peak's neighbours (a parabola through the three).
    double fraction = 0.0;
    if (best > 0 && best + 1 < lags) {
        const double l = std::abs(c[best - 1]), m = std::abs(c[best]), r = std::abs(c[best + 1]);
        const double curve = l - 2.0 * m + r;
        // Only a real peak curves downwards; a flat top would divide by zero. With neighbours 0.6
        // and 0.8 around 1.0, curve is −0.6 and the fraction +0.17, towards the larger neighbour.
        if (curve < 0.0)
            fraction = std::clamp(0.5 * (l - r) / curve, -0.5, 0.5);
    }
    // The correlation away from the arrival and its echoes (a room rings for a while).
    constexpr std::size_t kBefore = 50, kRinging = 13230;
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t j = 0; j < lags; ++j) {
        // Written as j + kBefore because best - kBefore would wrap round below zero. With best at
        // 1000, lags 950 to 14230 are left out.
        if (j + kBefore >= best && j <= best + kRinging)
            continue;
        sum += c[j] * c[j];
        ++count;
    }
    const double elsewhere = count > 0 ? std::sqrt(sum / double(count)) : 0.0;

    Arrival a;
    a.lag = double(RoundTrip::kEarliestFrames) + double(best) + fraction;
    a.peak = std::abs(c[best]);
    // With nothing at all elsewhere, any peak counts as fully distinct; complete silence gives 0
    // and so fails the threshold in analyse().
    a.distinct = elsewhere > 0.0 ? a.peak / elsewhere : (a.peak > 0.0 ? 1e9 : 0.0);
    // A burst that comes back g times as loud correlates to g times its own energy, so this
    // quotient is g.
    a.gain = energy > 0.0 ? a.peak / energy : 0.0;
    return a;
}

// The signal played as a source: mono to both sides, once.
class SignalSource final : public AudioSource
{
  public:
    std::size_t render(float* out, std::size_t frames) override  // real-time
    {
        const std::vector<float>& s = m_signal;
        // The inner min keeps the subtraction from wrapping. With 300 frames left and 1024 asked
        // for, 300 are copied, 724 are zeroed and 300 is returned; after the end it is silence and
        // 0.
        const std::size_t n = std::min(frames, s.size() - std::min(m_position, s.size()));
        for (std::size_t i = 0; i < n; ++i)
            out[2 * i] = out[2 * i + 1] = s[m_position + i];
        std::fill(out + 2 * n, out + 2 * frames, 0.0f);
        m_position += n;
        return n;
    }

  private:
    // The first call of signal() allocates, which render() must not do, so the reference is taken
    // at construction. It refers to a function static and does not dangle while the engine plays
    // the source.
    const std::vector<float>& m_signal = RoundTrip::signal();  // made here, on the UI thread
    std::size_t m_position = 0;
};

}  // namespace

const std::vector<float>& RoundTrip::signal()
{
    // Burst, pause, then the burst backwards. analyse() cuts its templates from the two ends and
    // finds the second burst by kBurstFrames + kPauseFrames, so layout and lengths must change
    // together.
    static const std::vector<float> s = [] {
        const std::vector<float> burst = maximumLengthSequence();
        std::vector<float> out;
        out.reserve(static_cast<std::size_t>(kSignalFrames));
        for (float v : burst)
            out.push_back(kLevel * v);
        out.insert(out.end(), static_cast<std::size_t>(kPauseFrames), 0.0f);
        for (auto it = burst.rbegin(); it != burst.rend(); ++it)
            out.push_back(kLevel * *it);
        return out;
    }();
    return s;
}

RoundTripResult RoundTrip::analyse(const std::vector<float>& captured, std::int64_t capturedAt,
                                   std::int64_t playedAt)
{
    const std::vector<float>& s = signal();
    const std::vector<float> first(s.begin(), s.begin() + kBurstFrames);
    const std::vector<float> second(s.end() - kBurstFrames, s.end());
    // From engine frames to an index into captured: a recording begun at frame 1000 and a signal
    // played at 5000 give 4000.
    const std::int64_t at = playedAt - capturedAt;
    const Arrival a = findArrival(captured, at, first);
    // Each lag counts from where its own burst was played, so a steady delay gives the same number
    // twice.
    const Arrival b = findArrival(captured, at + kBurstFrames + kPauseFrames, second);

    // The room before anything of the signal can be there.
    const std::int64_t quietEnd =
        std::clamp<std::int64_t>(at + kEarliestFrames, 0, std::int64_t(captured.size()));
    double noise = 0.0;
    for (std::int64_t i = 0; i < quietEnd; ++i)
        noise += double(captured[std::size_t(i)]) * captured[std::size_t(i)];
    // No captured sound before the signal leaves the noise at 0, which the floor in snrDb below
    // then stands in for.
    const double noiseRms = quietEnd > 0 ? std::sqrt(noise / double(quietEnd)) : 0.0;
    // A sequence of ±kLevel has an RMS of kLevel, so gain times kLevel is the level that came
    // back. The weaker burst decides.
    const double returnedRms = std::min(a.gain, b.gain) * kLevel;

    RoundTripResult r;
    r.firstFrames = a.lag;
    r.secondFrames = b.lag;
    r.frames = 0.5 * (a.lag + b.lag);
    // The floors keep the logarithm and the division away from zero. 0.01 returned over 0.001 of
    // noise is 20 dB.
    r.snrDb = 20.0 * std::log10(std::max(returnedRms, 1e-12) / std::max(noiseRms, 1e-9));
    // A correlation peak that stands out this far is the signal: noise alone reaches about 5.
    constexpr double kDistinct = 12.0;
    // A room this loud hides a signal rather than lacking it (−50 dB).
    constexpr double kLoudRoom = 0.00316;
    // The order matters: level and agreement mean something only once both peaks are known to be
    // the signal.
    if (std::min(a.distinct, b.distinct) < kDistinct)
        r.verdict = noiseRms > kLoudRoom ? RoundTripResult::Verdict::TooNoisy
                                         : RoundTripResult::Verdict::NoSignal;
    else if (r.snrDb < kLeastSnrDb)
        r.verdict = RoundTripResult::Verdict::TooNoisy;
    else if (std::abs(a.lag - b.lag) > kAgreeFrames)
        r.verdict = RoundTripResult::Verdict::Disagree;
    else
        r.verdict = RoundTripResult::Verdict::Measured;
    r.why = reasonText(r.verdict);
    return r;
}

RoundTripResult RoundTrip::refusal(RoundTripResult::Verdict verdict)
{
    RoundTripResult r;
    r.verdict = verdict;
    r.why = reasonText(verdict);
    return r;
}

QString RoundTrip::reasonText(RoundTripResult::Verdict verdict)
{
    switch (verdict) {
    case RoundTripResult::Verdict::Measured:
        return {};
    case RoundTripResult::Verdict::NoSignal:
        return QStringLiteral("No sound came back: turn the volume up or hold the microphone near "
                              "the speaker.");
    case RoundTripResult::Verdict::TooNoisy:
        return QStringLiteral("Too noisy: the sound that came back was not clear above the noise. "
                              "Make the room quiet or hold the microphone nearer the speaker.");
    case RoundTripResult::Verdict::Disagree:
        return QStringLiteral("The two measurements did not agree: keep the microphone still and "
                              "try again.");
    case RoundTripResult::Verdict::NothingToMeasure:
        return QStringLiteral(
            "The recording input is the monitor of an output: it hears the "
            "sound at once, so there is nothing to measure. Choose a microphone.");
    case RoundTripResult::Verdict::Failed:
        return QStringLiteral("The recording input could not be heard.");
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // about an enumerator left out above.
    return {};
}

// --- RoundTripProbe ---

RoundTripProbe::RoundTripProbe(AudioEngine& engine) : m_engine(engine) {}

RoundTripProbe::~RoundTripProbe()
{
    // The source and the capture belong to the engine's running state, so the engine has to
    // outlive the probe.
    stop();
}

bool RoundTripProbe::start(const QString& input)
{
    // A run still going is dropped first. Wherever this method returns false, m_capture is empty
    // and m_result is set, so poll() reports the end at once.
    stop();
    m_captured.clear();
    // All it will hear, so that taking it in never moves it.
    m_captured.reserve(std::size_t(kLeadFrames + kListenFrames + AudioEngine::kSampleRate));
    // −1 means that no block has been read yet; poll() sets it from the first one.
    m_capturedAt = -1;
    m_result = RoundTripResult{};
    // An output's monitor hears the signal the moment it is played: nothing is added to measure.
    bool monitor = input == AudioEngine::ownOutputName();
    // An empty name stands for the default input; otherwise the name has to match. Sinks are
    // passed over.
    for (const AudioDeviceInfo& d : m_engine.devices())
        if (!d.isSink && (input.isEmpty() ? d.isDefault : d.name == input))
            monitor = monitor || d.isMonitor;
    if (monitor) {
        finish(RoundTrip::refusal(RoundTripResult::Verdict::NothingToMeasure));
        return false;
    }
    SoundError error;
    m_capture = m_engine.openCapture(input, &error, std::size_t(8 * AudioEngine::kSampleRate), 1);
    if (!m_capture) {
        m_result = RoundTrip::refusal(RoundTripResult::Verdict::Failed);
        m_result.why = AudioEngine::captureFailureText(input, error);
        return false;
    }
    m_startedAt = m_engine.engineFrame();
    AudioEngine::SourceOptions options;
    // The lead leaves a stretch of recording without the signal, from which analyse() takes the
    // room's noise.
    options.startFrame = m_startedAt + kLeadFrames;
    m_source = m_engine.addSource(std::make_shared<SignalSource>(), options);
    if (m_source == 0) {
        stop();
        m_result = RoundTrip::refusal(RoundTripResult::Verdict::Failed);
        return false;
    }
    m_clock.start();
    return true;
}

bool RoundTripProbe::poll()
{
    if (!m_capture)
        return true;
    float block[1024];
    for (;;) {
        // Asked before the read, so that it is the place of this block's first frame.
        const std::int64_t at = m_capture->nextReadEngineFrame();
        const std::size_t n = m_capture->read(block, std::size(block));
        if (n == 0)
            break;
        if (m_capturedAt < 0)
            m_capturedAt = at;
        // Each block in its place on the engine clock: a hole the server left stays silent.
        const std::int64_t offset = at - m_capturedAt;
        // A block placed before the first one has no index in m_captured and is dropped.
        if (offset < 0)
            continue;
        // After a first block of 1024 frames at 1000, one at 3000 goes to index 2000, and 1024 to
        // 1999 stay zero.
        const auto end = static_cast<std::size_t>(offset) + n;
        if (end > m_captured.size())
            m_captured.resize(end, 0.0f);
        std::copy(block, block + n, m_captured.begin() + offset);
    }
    const std::int64_t played = m_engine.firstFrameRendered(m_source);
    const std::int64_t heardUpTo = m_capturedAt + std::int64_t(m_captured.size());
    // Both clocks must have started: the signal has been rendered, and the recording reaches
    // kListenFrames past that frame.
    if (played >= 0 && m_capturedAt >= 0 && heardUpTo >= played + kListenFrames) {
        finish(RoundTrip::analyse(m_captured, m_capturedAt, played));
        return true;
    }
    // An input that stopped giving sound, or a server that stopped altogether, ends it.
    constexpr std::int64_t kSpareFrames = 3 * AudioEngine::kSampleRate / 2;
    constexpr qint64 kLongestMs = 10000;
    // The first limit counts engine frames, with one and a half seconds to spare; the second is
    // real time, for when the engine's clock itself stands still.
    if (m_engine.engineFrame() - m_startedAt > kLeadFrames + kListenFrames + kSpareFrames
        || m_clock.elapsed() > kLongestMs) {
        RoundTripResult r = played >= 0 && m_capturedAt >= 0
                                ? RoundTrip::analyse(m_captured, m_capturedAt, played)
                                : RoundTrip::refusal(RoundTripResult::Verdict::Failed);
        // A run cut short is never passed off as a measurement. Only a verdict that explains the
        // trouble, such as TooNoisy, is kept with its reason.
        if (r.ok() || r.verdict == RoundTripResult::Verdict::Failed) {
            r.verdict = RoundTripResult::Verdict::Failed;
            r.why = RoundTrip::reasonText(r.verdict);
        }
        finish(r);
        return true;
    }
    return false;
}

RoundTripResult RoundTripProbe::wait()
{
    while (!poll()) {
        // When nothing was rendered offline, events are handled and the thread sleeps, so the loop
        // does not spin. A cancel() from one of those events empties m_capture, and the next
        // poll() ends the wait.
        if (!m_engine.renderOffline(1024)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
    }
    return m_result;
}

void RoundTripProbe::cancel()
{
    stop();
    m_result = RoundTripResult{};
}

double RoundTripProbe::progress() const
{
    // With no run going, a failed one shows 0 and any other verdict 1.
    if (!m_capture)
        return m_result.verdict == RoundTripResult::Verdict::Failed ? 0.0 : 1.0;
    const double heard = double(m_engine.engineFrame() - m_startedAt);
    // The engine's clock can reach the end before the captured sound does, so this may stand at 1
    // while poll() still returns false.
    return std::clamp(heard / double(kLeadFrames + kListenFrames), 0.0, 1.0);
}

void RoundTripProbe::finish(RoundTripResult result)
{
    stop();
    // Keeps a more exact reason if the caller gave one; for Measured the text stays empty.
    if (result.why.isEmpty())
        result.why = RoundTrip::reasonText(result.verdict);
    m_result = result;
}

void RoundTripProbe::stop()
{
    // Clearing each handle makes a second call harmless; start(), finish(), cancel() and the
    // destructor all come through here. The recorded sound stays until the next start().
    if (m_source != 0) {
        m_engine.removeSource(m_source);
        m_source = 0;
    }
    if (m_capture) {
        m_engine.closeCapture(m_capture);
        m_capture.reset();
    }
}

}  // namespace tunelarke
