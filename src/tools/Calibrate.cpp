// tunelarke-tool calibrate: measures how late the program's sound comes back through the
// recording input, as the Sync window does, and prints it as JSON.
#include "Calibrate.h"

#include "engine/AudioEngine.h"
#include "engine/EngineFactory.h"
#include "engine/RoundTrip.h"
#include "platform/AppPaths.h"
#include "platform/RecordingInput.h"
#include "voice/VoiceSync.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace tunelarke
{

namespace
{

// Gives the word printed in the JSON's "verdict" field. The switch names its cases with no
// default, so a compiler that warns about unhandled enumerators can point at a verdict added
// later.
const char* verdictName(RoundTripResult::Verdict v)
{
    switch (v) {
    case RoundTripResult::Verdict::Measured:
        return "measured";
    case RoundTripResult::Verdict::NoSignal:
        return "no-signal";
    case RoundTripResult::Verdict::TooNoisy:
        return "too-noisy";
    case RoundTripResult::Verdict::Disagree:
        return "disagree";
    case RoundTripResult::Verdict::NothingToMeasure:
        return "nothing-to-measure";
    case RoundTripResult::Verdict::Failed:
        return "failed";
    }
    // Reached only by a value outside the cases above; it also gives the function a return on that
    // path.
    return "failed";
}

}  // namespace

// Returns 2 for a bad command line and 1 when there is no real engine, when the measurement is not
// ok, or when a delay that was to be kept could not be stored. Once a probe has been tried the
// JSON is printed, whatever the verdict.
int runCalibrate(const QStringList& args)
{
    RecordingInput input;
    bool keep = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // An --input that comes last has no name after it, so it fails this test and ends in the
        // usage message.
        if (args[i] == QLatin1String("--input") && i + 1 < args.size()) {
            input.setSourceName(args[++i]);
        } else if (args[i] == QLatin1String("--keep")) {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: tunelarke-tool calibrate [--input NAME] [--keep]\n");
            return 2;
        }
    }
    const auto engine = createDefaultEngine();
    // The factory can hand back an engine that is not real, and the probe needs sound that truly
    // leaves the machine and comes back.
    if (!engine->isReal()) {
        std::fprintf(stderr, "calibrate: %s\n", qPrintable(engine->startError().text));
        return 1;
    }
    VoiceSync sync(*engine, input, AppPaths::settingsFile());
    QElapsedTimer clock;
    clock.start();
    RoundTripProbe probe(*engine);
    // A probe that did not start is not waited for; its result is read at once and carries the
    // verdict and reason.
    const RoundTripResult r = probe.start(sync.inputName()) ? probe.wait() : probe.result();
    const qint64 elapsed = clock.elapsed();

    QJsonObject out;
    out[QStringLiteral("ok")] = r.ok();
    out[QStringLiteral("verdict")] = QString::fromLatin1(verdictName(r.verdict));
    out[QStringLiteral("output")] = sync.outputName();
    out[QStringLiteral("input")] = sync.inputName();
    out[QStringLiteral("elapsed_ms")] = double(elapsed);
    // A delay only where the signal was found.
    if (r.verdict == RoundTripResult::Verdict::Measured
        || r.verdict == RoundTripResult::Verdict::Disagree) {
        out[QStringLiteral("delay_frames")] = r.frames;
        out[QStringLiteral("delay_ms")] = r.ms();
        out[QStringLiteral("first_frames")] = r.firstFrames;
        out[QStringLiteral("second_frames")] = r.secondFrames;
        // One decimal is enough here: 23.456 becomes 234.56, rounds to 235 and prints as 23.5.
        out[QStringLiteral("snr_db")] = std::round(r.snrDb * 10.0) / 10.0;
    }
    if (!r.ok())
        out[QStringLiteral("reason")] = r.why;
    bool kept = false;
    // Only a measurement that is ok is stored, rounded to whole frames, while delay_frames above
    // is printed as measured.
    if (r.ok() && keep)
        kept = sync.keep(static_cast<std::int64_t>(std::llround(r.frames)));
    out[QStringLiteral("kept")] = kept;
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    // The condition groups as ok and (not asked to keep, or kept). A good measurement whose --keep
    // failed therefore exits with 1, though its JSON says "ok": true and "kept": false.
    return r.ok() && (!keep || kept) ? 0 : 1;
}

}  // namespace tunelarke
