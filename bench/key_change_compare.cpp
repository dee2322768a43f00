// Key change of recorded songs, two stretch libraries side by side: SoundTouch (what the program
// links) and Rubber Band's R3 engine, each fed the way the song reader feeds its stretcher (20 ms
// stereo chunks at 44.1 kHz, in real time), on a tone, a sung vowel, struck piano notes and a full
// mix, at -6, -3, +3 and +6 semitones. Prints a JSON line per library, sound and key:
//   pitch_error_cents  the measured pitch shift against the asked one (tone and vowel)
//   pre_echo_db        sound before a piano note's onset, against the note's peak (the original's
//                      figure is printed as the "original" library)
//   rise_ms            a piano note's rise from 10 % to 90 % of its peak
//   cpu_percent        CPU of one core while the sound plays in real time
//   latency_ms         what the library holds back before the first frame comes out
// and writes every output to OUT_DIR for a spectrogram and a listen.
//   tunelarke-key-change-compare OUT_DIR [MIX.wav]
#include <rubberband/RubberBandStretcher.h>
#include <sndfile.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{

constexpr int kRate = 44100;
constexpr std::size_t kChunk = 882;  // 20 ms, as the song reader reads
constexpr double kPi = std::numbers::pi;

struct Stereo {
    std::vector<float> samples;  // interleaved
    std::size_t frames() const { return samples.size() / 2; }
};

Stereo fromMono(const std::vector<float>& mono)
{
    Stereo s;
    s.samples.resize(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        s.samples[2 * i] = s.samples[2 * i + 1] = mono[i];
    return s;
}

std::vector<float> left(const Stereo& s)
{
    std::vector<float> l(s.frames());
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = s.samples[2 * i];
    return l;
}

Stereo tone(double hz, double seconds)
{
    std::vector<float> m(std::size_t(seconds * kRate));
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = float(0.5 * std::sin(2 * kPi * hz * double(i) / kRate));
    return fromMono(m);
}

// A sung "ah" at 220 Hz: a glottal pulse train with a little vibrato through three formants.
Stereo vowel(double seconds)
{
    const std::size_t n = std::size_t(seconds * kRate);
    std::vector<float> src(n), out(n);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double f0 = 220.0 * std::pow(2.0, 0.3 / 12.0 * std::sin(2 * kPi * 5.5 * t));
        phase += f0 / kRate;
        phase -= std::floor(phase);
        src[i] =
            float(phase < 0.4 ? std::sin(kPi * phase / 0.4) * std::sin(kPi * phase / 0.4) : 0.0);
    }
    for (const auto& [f, bw, gain] : {std::tuple{800.0, 80.0, 1.0}, std::tuple{1150.0, 90.0, 0.5},
                                      std::tuple{2900.0, 120.0, 0.25}}) {
        const double r = std::exp(-kPi * bw / kRate);
        const double a1 = -2 * r * std::cos(2 * kPi * f / kRate), a2 = r * r;
        double y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double y = (1 - r) * src[i] - a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = y;
            out[i] += float(gain * y);
        }
    }
    const float peak = *std::max_element(out.begin(), out.end());
    for (float& v : out)
        v *= 0.5f / peak;
    return fromMono(out);
}

// Struck piano-like notes every half second: slightly stretched partials, a hard attack and an
// exponential decay.
constexpr double kNoteEvery = 0.5;
Stereo piano(double seconds)
{
    const std::size_t n = std::size_t(seconds * kRate);
    std::vector<float> m(n);
    const double notes[] = {261.63, 329.63, 392.0, 523.25, 440.0, 349.23};
    int k = 0;
    for (double at = 0.25; at + kNoteEvery < seconds; at += kNoteEvery, ++k) {
        const double f = notes[k % 6];
        for (std::size_t i = std::size_t(at * kRate); i < n; ++i) {
            const double t = double(i) / kRate - at;
            double v = 0.0;
            for (int p = 1; p <= 8; ++p)
                v += std::sin(2 * kPi * f * p * std::sqrt(1 + 0.0004 * p * p) * t) / p
                     * std::exp(-t * (2.0 + p));
            m[i] += float(0.25 * v * std::min(1.0, t * kRate / 20.0));
        }
    }
    return fromMono(m);
}

Stereo readWav(const char* path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    Stereo s;
    if (!f || info.samplerate != kRate)
        return s;
    std::vector<float> all(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    s.samples.resize(std::size_t(info.frames) * 2);
    for (std::size_t i = 0; i < std::size_t(info.frames); ++i) {
        s.samples[2 * i] = all[i * std::size_t(info.channels)];
        s.samples[2 * i + 1] = all[i * std::size_t(info.channels) + (info.channels > 1 ? 1 : 0)];
    }
    return s;
}

void writeWav(const std::string& path, const Stereo& s)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info)) {
        sf_writef_float(f, s.samples.data(), sf_count_t(s.frames()));
        sf_close(f);
    }
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Shifted {
    Stereo out;  // with the library's delay taken off
    double cpuSeconds = 0.0;
    double latencyMs = 0.0;
};

Shifted withSoundTouch(const Stereo& in, int semitones)
{
    soundtouch::SoundTouch st;
    st.setSampleRate(kRate);
    st.setChannels(2);
    st.setTempo(1.0);
    st.setPitchSemiTones(semitones);
    Shifted r;
    std::vector<float> buf(8192 * 2);
    const double start = threadCpuSeconds();
    for (std::size_t at = 0; at < in.frames(); at += kChunk) {
        const std::size_t n = std::min(kChunk, in.frames() - at);
        st.putSamples(in.samples.data() + 2 * at, unsigned(n));
        unsigned got;
        while ((got = st.receiveSamples(buf.data(), 8192)) > 0)
            r.out.samples.insert(r.out.samples.end(), buf.begin(), buf.begin() + 2 * got);
    }
    r.cpuSeconds = threadCpuSeconds() - start;
    // What came out lags the input by what the library held before it gave anything.
    const std::size_t held = in.frames() > r.out.frames() ? in.frames() - r.out.frames() : 0;
    r.latencyMs = 1000.0 * double(held) / kRate;
    // SoundTouch hands its sound on without a delay of its own at the start: what it holds back
    // is missing from the end.
    return r;
}

Shifted withRubberBand(const Stereo& in, int semitones)
{
    using RB = RubberBand::RubberBandStretcher;
    RB rb(kRate, 2,
          RB::OptionProcessRealTime | RB::OptionEngineFiner | RB::OptionChannelsTogether
              | RB::OptionPitchHighConsistency,
          1.0, std::pow(2.0, semitones / 12.0));
    rb.setMaxProcessSize(kChunk);
    Shifted r;
    std::vector<float> l(kChunk), rr(kChunk), ol(8192), orr(8192);
    const std::size_t delay = rb.getStartDelay();
    const std::size_t pad = rb.getPreferredStartPad();
    std::size_t dropped = 0;
    const double start = threadCpuSeconds();
    std::vector<float> silence(kChunk, 0.0f);
    for (std::size_t p = 0; p < pad; p += kChunk) {
        const std::size_t n = std::min(kChunk, pad - p);
        const float* chans[2] = {silence.data(), silence.data()};
        rb.process(chans, n, false);
    }
    const auto drain = [&] {
        int avail;
        while ((avail = rb.available()) > 0) {
            const std::size_t n = rb.retrieve(std::array<float*, 2>{ol.data(), orr.data()}.data(),
                                              std::min<std::size_t>(std::size_t(avail), 8192));
            for (std::size_t i = 0; i < n; ++i) {
                if (dropped < delay) {
                    ++dropped;
                    continue;
                }
                r.out.samples.push_back(ol[i]);
                r.out.samples.push_back(orr[i]);
            }
        }
    };
    for (std::size_t at = 0; at < in.frames(); at += kChunk) {
        const std::size_t n = std::min(kChunk, in.frames() - at);
        for (std::size_t i = 0; i < n; ++i) {
            l[i] = in.samples[2 * (at + i)];
            rr[i] = in.samples[2 * (at + i) + 1];
        }
        const float* chans[2] = {l.data(), rr.data()};
        rb.process(chans, n, false);
        drain();
    }
    r.cpuSeconds = threadCpuSeconds() - start;
    r.latencyMs = 1000.0 * double(delay) / kRate;
    return r;
}

// The fundamental of a voiced stretch by autocorrelation, in Hz.
double fundamental(const std::vector<float>& x, std::size_t from, std::size_t n)
{
    const std::size_t minLag = kRate / 1000, maxLag = kRate / 80;
    double best = 0.0;
    std::size_t bestLag = 0;
    std::vector<double> c(maxLag + 2, 0.0);
    for (std::size_t lag = minLag; lag <= maxLag + 1; ++lag) {
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            s += double(x[from + i]) * x[from + i + lag];
        c[lag] = s;
    }
    // The first peak near the highest: octave errors are avoided by taking the smallest lag whose
    // correlation is within 10 % of the highest.
    for (std::size_t lag = minLag + 1; lag <= maxLag; ++lag)
        best = std::max(best, c[lag]);
    for (std::size_t lag = minLag + 1; lag <= maxLag; ++lag)
        if (c[lag] >= 0.9 * best && c[lag] >= c[lag - 1] && c[lag] >= c[lag + 1]) {
            bestLag = lag;
            break;
        }
    if (!bestLag)
        return 0.0;
    const double a = c[bestLag - 1], b = c[bestLag], d = c[bestLag + 1];
    const double shift = (a - d) / (2 * (a - 2 * b + d));
    return kRate / (double(bestLag) + shift);
}

double medianPitch(const std::vector<float>& x)
{
    std::vector<double> f;
    const std::size_t n = 2048;
    for (std::size_t at = kRate / 2; at + n + kRate / 40 < x.size() && at < 5 * kRate; at += n)
        if (const double v = fundamental(x, at, n); v > 0)
            f.push_back(v);
    if (f.empty())
        return 0.0;
    std::sort(f.begin(), f.end());
    return f[f.size() / 2];
}

// Envelope in 1 ms steps.
std::vector<double> envelope(const std::vector<float>& x)
{
    const std::size_t step = kRate / 1000;
    std::vector<double> e(x.size() / step);
    for (std::size_t i = 0; i < e.size(); ++i) {
        double s = 0.0;
        for (std::size_t k = 0; k < step; ++k)
            s += double(x[i * step + k]) * x[i * step + k];
        e[i] = std::sqrt(s / double(step));
    }
    return e;
}

struct Onsets {
    double preEchoDb = 0.0, riseMs = 0.0;
};

Onsets onsets(const std::vector<float>& x)
{
    const std::vector<double> e = envelope(x);
    Onsets o;
    int count = 0;
    for (double at = 0.25 + kNoteEvery; at + kNoteEvery < double(e.size()) / 1000.0 - 0.5;
         at += kNoteEvery) {
        const std::size_t on = std::size_t(at * 1000);
        const double peak = *std::max_element(e.begin() + long(on), e.begin() + long(on + 50));
        // What the note before left, which the original has too, is taken off: only what rises
        // before the onset counts.
        const double before =
            *std::max_element(e.begin() + long(on - 30), e.begin() + long(on - 3));
        const double earlier = e[on - 40];
        o.preEchoDb += 20 * std::log10(std::max(1e-9, std::max(0.0, before - earlier)) / peak);
        std::size_t t10 = on - 30, t90 = on - 30;
        while (t10 < on + 50 && e[t10] - earlier < 0.1 * (peak - earlier))
            ++t10;
        t90 = t10;
        while (t90 < on + 50 && e[t90] - earlier < 0.9 * (peak - earlier))
            ++t90;
        o.riseMs += double(t90 - t10);
        ++count;
    }
    if (count) {
        o.preEchoDb /= count;
        o.riseMs /= count;
    }
    return o;
}

void report(const char* library, const char* sound, int key, const Stereo& original,
            const Shifted* shifted)
{
    const Stereo& s = shifted ? shifted->out : original;
    std::printf("{\"library\":\"%s\",\"sound\":\"%s\",\"key\":%d", library, sound, key);
    const std::vector<float> l = left(s);
    if (std::string(sound) == "tone" || std::string(sound) == "vowel") {
        const double base = medianPitch(left(original));
        const double got = medianPitch(l);
        const double cents = 1200.0 * std::log2(got / base) - 100.0 * key;
        std::printf(",\"pitch_error_cents\":%.2f", cents);
    }
    if (std::string(sound) == "piano") {
        const Onsets o = onsets(l);
        std::printf(",\"pre_echo_db\":%.1f,\"rise_ms\":%.1f", o.preEchoDb, o.riseMs);
    }
    if (shifted)
        std::printf(",\"cpu_percent\":%.2f,\"latency_ms\":%.1f",
                    100.0 * shifted->cpuSeconds / (double(original.frames()) / kRate),
                    shifted->latencyMs);
    std::printf("}\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tunelarke-key-change-compare OUT_DIR [MIX.wav]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::pair<const char*, Stereo>> sounds = {
        {"tone", tone(440.0, 6.0)}, {"vowel", vowel(6.0)}, {"piano", piano(6.0)}};
    if (argc > 2) {
        Stereo mix = readWav(argv[2]);
        if (mix.frames() > 0) {
            mix.samples.resize(std::min(mix.samples.size(), std::size_t(2 * 30 * kRate)));
            sounds.emplace_back("mix", std::move(mix));
        }
    }
    for (const auto& [name, sound] : sounds) {
        writeWav(dir + "/" + name + "-original.wav", sound);
        report("original", name, 0, sound, nullptr);
        for (int key : {-6, -3, 3, 6}) {
            for (const auto& [library, shift] :
                 {std::pair<const char*, std::function<Shifted(const Stereo&, int)>>{
                      "soundtouch", withSoundTouch},
                  {"rubberband-r3", withRubberBand}}) {
                const Shifted s = shift(sound, key);
                writeWav(dir + "/" + name + "-" + library + "-" + std::to_string(key) + ".wav",
                         s.out);
                report(library, name, key, sound, &s);
            }
        }
    }
    return 0;
}
