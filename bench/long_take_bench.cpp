// Long takes: every sample kept and the memory flat.
//   tunelarke-long-take-bench [MINUTES]          a take of that length (60 by default) recorded on
//                                                the null backend as fast as the disk allows, from
//                                                a known signal; checks every sample and reports
//                                                the resident memory minute by minute
//   tunelarke-long-take-bench --find REF TAKE    whether the 16-bit mono sound of REF is found
//                                                whole, sample for sample, inside the take TAKE
#include "engine/AudioEngine.h"
#include "engine/CaptureDevice.h"
#include "engine/EngineEventHost.h"
#include "engine/EngineFactory.h"
#include "engine/NullBackend.h"
#include "platform/Dialogs.h"
#include "platform/RecordingInput.h"
#include "tools/ProcessCpu.h"
#include "voice/TakeWriter.h"
#include "voice/VoiceRecorder.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

using namespace tunelarke;

namespace
{

// Stands in for the program's message boxes so that an unattended run never waits for a click: the
// text goes to stderr, the answer is OK whatever buttons were offered, and both file pickers
// return an empty path.
class QuietDialogs final : public Dialogs
{
  public:
    MsgAnswer MsgBox(const QString& text, const QString&, MsgButtons, MsgIcon) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return MsgAnswer::OK;
    }
    QString ShowOpen(const FileDialogRequest&) override { return {}; }
    QString ShowSave(const FileDialogRequest&) override { return {}; }
};

// Two ways in: with `skipHeader` above zero the file is read as raw 16-bit samples from that byte
// on, whatever its header says about length; with zero libsndfile decodes it and the first channel
// is kept. A file that cannot be opened gives an empty vector, which findWhole answers with -1.
std::vector<std::int16_t> readMono16(const char* path, std::size_t skipHeader)
{
    std::vector<std::int16_t> out;
    if (skipHeader > 0) {
        std::ifstream f(path, std::ios::binary);
        f.seekg(std::streamoff(skipHeader));
        std::int16_t v;
        // A lone byte left at the end makes the read fall short, so it is dropped and not kept as
        // half a sample.
        while (f.read(reinterpret_cast<char*>(&v), sizeof v))
            out.push_back(v);
        return out;
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    if (!f)
        return out;
    std::vector<std::int16_t> frames(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_short(f, frames.data(), info.frames);
    sf_close(f);
    for (std::size_t i = 0; i < frames.size(); i += std::size_t(info.channels))
        out.push_back(frames[i]);
    return out;
}

// Where `ref` starts inside `take`, or -1 when it is not there whole.
long findWhole(const std::vector<std::int16_t>& ref, const std::vector<std::int16_t>& take)
{
    // The quick test below reads 64 samples of `ref`, so a shorter one must be turned away here.
    if (ref.size() < 64 || take.size() < ref.size())
        return -1;
    for (std::size_t at = 0; at + ref.size() <= take.size(); ++at) {
        // Comparing 64 samples first keeps the full comparison for likely places. The first place
        // that passes settles the result: if the rest differs there, the difference is printed and
        // the search ends with -1.
        if (!std::equal(ref.begin(), ref.begin() + 64, take.begin() + long(at)))
            continue;
        const auto mismatch = std::mismatch(ref.begin(), ref.end(), take.begin() + long(at));
        if (mismatch.first == ref.end())
            return long(at);
        std::printf("found at sample %zu, but it differs from sample %ld of %zu on\n", at,
                    long(mismatch.first - ref.begin()), ref.size());
        return -1;
    }
    return -1;
}

// The result becomes the exit status: 0 when the sound is found whole, 1 when not.
int find(const char* refPath, const char* takePath)
{
    const auto ref = readMono16(refPath, 0);
    const auto take = readMono16(takePath, TakeWriter::kHeaderBytes);
    const long at = findWhole(ref, take);
    if (at < 0) {
        std::printf("%s: the %zu samples of %s are not found whole in its %zu samples\n", takePath,
                    ref.size(), refPath, take.size());
        return 1;
    }
    std::printf("%s: all %zu samples of %s found, in order, from sample %ld\n", takePath,
                ref.size(), refPath, at);
    return 0;
}

int longTake(int minutes)
{
    // The microphone: ten seconds of noise in exact 16-bit steps, over and over.
    std::vector<float> loop(10 * 44100);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> sample(-12000, 12000);
    // Dividing by a power of two is exact in a float, so no rounding enters the signal: 12000
    // becomes 0.3662109375, and multiplying by 32768 later gives 12000 again.
    for (float& v : loop)
        v = float(sample(random)) / 32768.0f;
    NullBackendOptions options;
    options.realtime = false;
    options.captureSignal = loop;
    options.loopCapture = true;
    auto engine = createNullEngine(options);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1.wav"));
    std::vector<double> rss;
    {
        // These objects live in a block of their own, so the recorder is gone before the file is
        // read back. `device` is declared ahead of the recorder because the recorder's callback
        // refers to it and must not outlive it.
        RecordingInput input;
        EngineEventHost events(*engine);
        QuietDialogs dialogs;
        SoundError error;
        std::shared_ptr<CaptureDevice> device =
            CaptureDevice::create(*engine, input, QString(), &error);
        VoiceRecorder recorder(
            *engine, events, dialogs, [&] { return path; }, [&] { return device; });
        recorder.StartRecording();
        // StartRecording's outcome is asked for here, so a recording that did not start ends the
        // run with status 1 before any sound is rendered.
        if (!recorder.isCapturing())
            return 1;
        const auto began = std::chrono::steady_clock::now();
        for (int second = 1; second <= minutes * 60; ++second) {
            engine->renderOffline(44100);
            engine->drainEvents();
            // As fast as the writer keeps up: never more than two seconds ahead of the file.
            while (recorder.bytesWritten() < std::int64_t(second - 2) * 44100 * 2) {
                // The limit is in bytes, two to a sample: at second 5 the file must hold 3 * 44100
                // * 2 = 264600 before the next second is rendered. In seconds 1 and 2 the limit is
                // zero or less, so nothing waits.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                engine->drainEvents();
            }
            if (second % 60 == 0) {
                rss.push_back(tunelarke::residentMb());
                std::printf("minute %3d: resident %.1f MB\n", second / 60, rss.back());
                std::fflush(stdout);
            }
        }
        recorder.StopRecording();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("recorded %d min in %.0f s, %lld bytes of sound\n", minutes, took,
                    static_cast<long long>(recorder.bytesWritten()));
    }
    const auto take = readMono16(qPrintable(path), TakeWriter::kHeaderBytes);
    std::vector<std::int16_t> expected(loop.size());
    for (std::size_t i = 0; i < loop.size(); ++i)
        expected[i] = std::int16_t(std::lrint(loop[i] * 32768.0f));
    const long at = findWhole({expected.begin(), expected.begin() + 4096}, take);
    // The length must match exactly too: 60 minutes means 158760000 samples, so one too few or too
    // many fails.
    bool whole = at >= 0 && take.size() == std::size_t(minutes) * 60 * 44100;
    for (std::size_t i = 0; whole && i < take.size(); ++i)
        whole = take[i] == expected[(std::size_t(at) + i) % expected.size()];
    // The first minute's reading is the baseline, so start-up memory does not count: 80, 83 and 81
    // MB give a growth of 3. A one-minute run has a single reading and reports 0.
    const double growth =
        rss.size() > 1 ? *std::max_element(rss.begin() + 1, rss.end()) - rss[0] : 0.0;
    std::printf("every sample kept: %s (%zu samples); resident memory growth after the first "
                "minute: %.1f MB\n",
                whole ? "yes" : "NO", take.size(), growth);
    return whole && growth < 5.0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--find")
        return find(argv[2], argv[3]);
    // Text that is not a number reads as 0 and is raised to one minute.
    return longTake(argc > 1 ? std::max(1, std::atoi(argv[1])) : 60);
}
