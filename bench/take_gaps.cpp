// tunelarke-take-gaps-bench TAKE.wav HZ [SKIP_S]
//
// Looks at a take of a steady sine of HZ sung into the microphone, as bench/take_gaps.sh records
// them, and prints one JSON line: how long it is, its level, the holes the program filled with
// silence (runs of digital silence inside the sound), and the splices nobody filled (places where
// the sine jumps: sound lost or repeated without a trace).
//
// A hole filled in its place has the sine go on after it as if the silence had been sung (the
// sound lost was the sine). The program learns of a hole only block by block, so a fill may stand
// up to a block (10 ms) after the place inside that block where the sound was lost: then the sine
// jumps there, and is back in step after the fill. Such a fill counts as "late", with how late;
// one after which the sine is not back in step counts as "false" (silence where nothing was
// lost, or the wrong length). The first SKIP_S seconds (default 0.5) and the last half second
// are left out: the sine starts and ends there.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The sine of `hz` fitted to x[from, from + n) by least squares: its value at any sample.
struct Sine {
    double a = 0, b = 0, w = 0;
    double at(double n) const { return a * std::cos(w * n) + b * std::sin(w * n); }
};

Sine fit(const std::vector<double>& x, std::size_t from, std::size_t n, double w)
{
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (std::size_t i = from; i < from + n; ++i) {
        const double c = std::cos(w * double(i)), s = std::sin(w * double(i));
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += x[i] * c;
        xs += x[i] * s;
    }
    const double det = cc * ss - cs * cs;
    Sine f;
    f.w = w;
    if (std::abs(det) > 1e-12) {
        f.a = (xc * ss - xs * cs) / det;
        f.b = (xs * cc - xc * cs) / det;
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tunelarke-take-gaps-bench TAKE.wav HZ [SKIP_S]\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(argv[1], SFM_READ, &info);
    if (!f) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    std::vector<float> all(static_cast<std::size_t>(info.frames) * std::size_t(info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    std::vector<double> x(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < x.size(); ++i) {
        double sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += all[i * std::size_t(info.channels) + std::size_t(c)];
        x[i] = sum / info.channels;
    }
    const double hz = std::atof(argv[2]);
    const double skip = argc > 3 ? std::atof(argv[3]) : 0.5;
    const auto rate = static_cast<double>(info.samplerate);
    const auto from = static_cast<std::size_t>(skip * rate);
    const std::size_t to = x.size() > std::size_t(rate / 2) ? x.size() - std::size_t(rate / 2) : 0;

    // A sine follows x[n] = 2cos(w) x[n-1] - x[n-2]; where it does not, the sound was cut.
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double power = 0.0;
    std::size_t counted = 0, silentRuns = 0, silentFrames = 0, falseFills = 0, lateFills = 0;
    double latest = 0.0;
    const double w = 2.0 * M_PI * hz / rate;
    std::vector<std::size_t> splicesFound;
    std::vector<std::pair<std::size_t, std::size_t>> fills;  // start, length
    std::size_t run = 0, lastBad = 0;
    for (std::size_t n = std::max<std::size_t>(from, 2); n < to; ++n) {
        const bool silent = std::abs(x[n]) < 1.0 / 32768.0;
        if (silent) {
            ++run;
            continue;
        }
        if (run >= 16) {  // a filled hole: its edges are not splices
            ++silentRuns;
            silentFrames += run;
            lastBad = n;
            fills.push_back({n - run, run});
        }
        run = 0;
        power += x[n] * x[n];
        ++counted;
        const double e = x[n] - (c * x[n - 1] - x[n - 2]);
        if (std::abs(e) > 0.02 && std::abs(x[n - 1]) >= 1.0 / 32768.0
            && std::abs(x[n - 2]) >= 1.0 / 32768.0) {
            if (lastBad == 0 || n - lastBad > 64)
                splicesFound.push_back(n);
            lastBad = n;
        }
    }
    // Each fill: is the sine back in step after it, carried on from before the block it may
    // have come late for?
    constexpr std::size_t kBlock = 512, kFit = 256;
    for (const auto& [start, length] : fills) {
        if (start < kBlock + kFit || start + length + 64 >= x.size())
            continue;
        const Sine before = fit(x, start - kBlock - kFit, kFit, w);
        double err = 0, lvl = 0;
        for (std::size_t i = start + length; i < start + length + 64; ++i) {
            err += (x[i] - before.at(double(i))) * (x[i] - before.at(double(i)));
            lvl += x[i] * x[i];
        }
        if (err > 0.01 * lvl) {
            ++falseFills;
            continue;
        }
        // In step again: a splice just before it was where the sound went.
        for (auto it = splicesFound.begin(); it != splicesFound.end(); ++it)
            if (*it + kBlock >= start && *it <= start + 2) {
                ++lateFills;
                latest = std::max(latest, double(start - std::min(start, *it)) * 1000.0 / rate);
                splicesFound.erase(it);
                break;
            }
    }
    const double level = counted ? 10.0 * std::log10(power / double(counted) + 1e-30) : -300.0;
    std::string at;
    for (std::size_t i = 0; i < splicesFound.size() && i < 8; ++i)
        at += (at.empty() ? "" : ",") + std::to_string(double(splicesFound[i]) / rate);
    std::printf("{\"seconds\":%.3f,\"level_db\":%.2f,\"filled_gaps\":%zu,\"filled_frames\":%zu,"
                "\"late_fills\":%zu,\"latest_fill_ms\":%.1f,\"false_fills\":%zu,\"splices\":%zu,"
                "\"splices_at_s\":[%s]}\n",
                double(x.size()) / rate, level, silentRuns, silentFrames, lateFills, latest,
                falseFills, splicesFound.size(), at.c_str());
    return 0;
}
