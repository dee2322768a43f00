// The voice effects, each measured against the property it promises: reverb time and its high
// frequency ratio, a dry sound that passes untouched, the equaliser's gain and bandwidth, sample
// exact echoes, the compressor's curve and timing; and the parameter records they all share.
#include "engine/fx/Compressor.h"
#include "engine/fx/Distortion.h"
#include "engine/fx/Echo.h"
#include "engine/fx/Gargle.h"
#include "engine/fx/ModulatedDelay.h"
#include "engine/fx/ParamEq.h"
#include "engine/fx/SoundEffect.h"
#include "engine/fx/SoundResult.h"
#include "engine/fx/WavesReverb.h"
#include "support/Signal.h"
#include "support/TestSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

constexpr int kRate = 44100;

// Runs a mono (or interleaved stereo) signal through an effect in blocks of up to 256 frames,
// as the engine does.
std::vector<float> run(SoundEffect& effect, std::vector<float> x, int channels = 1)
{
    for (std::size_t at = 0; at < x.size();) {
        const std::size_t frames =
            std::min<std::size_t>(256 - (at / 7) % 64, (x.size() - at) / std::size_t(channels));
        effect.process(x.data() + at, frames);
        at += frames * std::size_t(channels);
    }
    return x;
}

template <typename Effect> std::unique_ptr<Effect> prepared(int channels = 1)
{
    auto e = std::make_unique<Effect>();
    e->prepare(kRate, channels, 256);
    return e;
}

std::vector<float> impulse(double seconds, float level = 1.0f)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate), 0.0f);
    x[0] = level;
    return x;
}

// Reverb time from the energy decay curve (backward integration) of an impulse response: the
// slope between -5 and -25 dB, extended to 60 dB.
double rt60(const std::vector<float>& response, std::size_t from = 0)
{
    std::vector<double> edc(response.size() - from);
    double sum = 0.0;
    for (std::size_t i = edc.size(); i-- > 0;) {
        sum += double(response[from + i]) * response[from + i];
        edc[i] = sum;
    }
    const double total = edc[0];
    long start = -1, end = -1;
    for (std::size_t i = 0; i < edc.size(); ++i) {
        const double db = 10.0 * std::log10(edc[i] / total);
        if (start < 0 && db <= -5.0)
            start = long(i);
        if (db <= -25.0) {
            end = long(i);
            break;
        }
    }
    if (start < 0 || end <= start)
        return 0.0;
    return 60.0 / 20.0 * double(end - start) / kRate;
}

// How far the energy decay curve strays from a straight line between -5 and -35 dB, in dB: a
// smooth tail decays evenly; ringing or flutter shows as bumps.
double decayBumpiness(const std::vector<float>& response)
{
    std::vector<double> db(response.size());
    double sum = 0.0;
    for (std::size_t i = response.size(); i-- > 0;) {
        sum += double(response[i]) * response[i];
        db[i] = sum;
    }
    for (double& d : db)
        d = 10.0 * std::log10(d / sum);
    std::size_t a = 0, b = 0;
    while (a < db.size() && db[a] > -5.0)
        ++a;
    b = a;
    while (b < db.size() && db[b] > -35.0)
        ++b;
    const double slope = (db[b] - db[a]) / double(b - a);
    double worst = 0.0;
    for (std::size_t i = a; i < b; ++i)
        worst = std::max(worst, std::abs(db[i] - (db[a] + slope * double(i - a))));
    return worst;
}

// A band-pass filter of the audio-EQ cookbook, for measuring one band of a response.
std::vector<float> bandPass(const std::vector<float>& x, double centre, double q)
{
    const double w = 2.0 * std::numbers::pi * centre / kRate, alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha, b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0,
                 a2 = (1.0 - alpha) / a0;
    std::vector<float> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = b0 * x[i] + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = v;
        y[i] = float(v);
    }
    return y;
}

double energy(const std::vector<float>& x, std::size_t from = 0)
{
    double e = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        e += double(x[i]) * x[i];
    return e;
}

double peakDb(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float p = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        p = std::max(p, std::abs(x[i]));
    return toDb(p);
}

ReverbParameters reverb(float time, float ratio = 0.999f, float mix = 0.0f, float inGain = 0.0f)
{
    ReverbParameters r;
    r.reverbTime = time;
    r.highFreqRtRatio = ratio;
    r.reverbMix = mix;
    r.inGain = inGain;
    return r;
}

}  // namespace

TEST(Reverb, TheTailDiesAwayInTheReverbTime)
{
    for (const float time : {300.0f, 1000.0f, 3000.0f}) {
        SCOPED_TRACE(time);
        auto e = prepared<WavesReverb>();
        ASSERT_EQ(e->SetAllParameters(reverb(time)), kSoundOk);
        std::vector<float> out = run(*e, impulse(time / 1000.0 * 1.5 + 0.3));
        out[0] -= 1.0f;  // the dry impulse
        EXPECT_NEAR(rt60(out), time / 1000.0, 0.2 * time / 1000.0);
        EXPECT_LT(decayBumpiness(out), 2.0) << "the tail decays unevenly";
    }
}

TEST(Reverb, HighFrequenciesDieAwayInRatioTimesTheReverbTime)
{
    for (const float ratio : {0.3f, 0.6f}) {
        SCOPED_TRACE(ratio);
        auto e = prepared<WavesReverb>();
        ASSERT_EQ(e->SetAllParameters(reverb(2000.0f, ratio)), kSoundOk);
        std::vector<float> out = run(*e, impulse(3.5));
        out[0] -= 1.0f;
        const double low = rt60(bandPass(out, 500.0, 8.0), 2205);
        const double high = rt60(bandPass(out, 8000.0, 8.0), 2205);
        EXPECT_NEAR(low, 2.0, 0.4);
        EXPECT_NEAR(high / low, ratio, 0.25 * ratio);
    }
}

TEST(Reverb, TheDryPassesAtFullLevelAndTheTailAtTheMixLevel)
{
    auto tail = [](const ReverbParameters& p) {
        auto e = prepared<WavesReverb>();
        EXPECT_EQ(e->SetAllParameters(p), kSoundOk);
        std::vector<float> out = run(*e, impulse(2.0, 0.5f));
        EXPECT_EQ(out[0], 0.5f) << "the dry sound passes untouched and at once";
        out[0] = 0.0f;
        return energy(out);
    };
    const double full = tail(reverb(1000.0f));
    // A tail about as strong as the sound that made it, whatever the reverb time.
    EXPECT_NEAR(10.0 * std::log10(full / 0.25), 0.0, 3.0);
    EXPECT_NEAR(10.0 * std::log10(tail(reverb(300.0f)) / full), 0.0, 2.5);
    EXPECT_NEAR(10.0 * std::log10(tail(reverb(3000.0f)) / full), 0.0, 2.5);
    EXPECT_NEAR(10.0 * std::log10(tail(reverb(1000.0f, 0.999f, -20.0f)) / full), -20.0, 0.5);
    EXPECT_NEAR(10.0 * std::log10(tail(reverb(1000.0f, 0.999f, 0.0f, -6.0f)) / full), -6.0, 0.5);
    EXPECT_LT(10.0 * std::log10(tail(reverb(1000.0f, 0.999f, -96.0f)) / full + 1e-30), -90.0);
}

TEST(Reverb, TheTailIsDenseSoon)
{
    // Echo density: in a dense tail, samples beyond one standard deviation of their 20 ms
    // neighbourhood are as many as in Gaussian noise (31.7 %); a sparse one has far fewer.
    auto e = prepared<WavesReverb>();
    ASSERT_EQ(e->SetAllParameters(reverb(2000.0f)), kSoundOk);
    std::vector<float> out = run(*e, impulse(0.5));
    const std::size_t window = 882;
    for (std::size_t at :
         {std::size_t(0.08 * kRate), std::size_t(0.2 * kRate), std::size_t(0.4 * kRate)}) {
        const double sd = rms(out.data() + at - window / 2, window);
        int beyond = 0;
        for (std::size_t i = at - window / 2; i < at + window / 2; ++i)
            beyond += std::abs(out[i]) > sd;
        EXPECT_GT(double(beyond) / window / 0.3173, 0.8) << "at " << at << " samples";
    }
}

TEST(ParamEq, GainAtTheCentreAndHalfGainHalfABandwidthAway)
{
    struct Case {
        float centre, bandwidth, gain;
    };
    for (const Case c : {Case{1000, 12, 12}, Case{200, 6, -9}, Case{4000, 24, 15},
                         Case{14700, 3, -15}, Case{80, 36, 6}}) {
        SCOPED_TRACE(testing::Message()
                     << c.centre << " Hz, " << c.bandwidth << " semitones, " << c.gain << " dB");
        auto e = prepared<ParamEq>();
        ASSERT_EQ(e->SetAllParameters({c.centre, c.bandwidth, c.gain}), kSoundOk);
        const auto gainAt = [&](double f) {
            auto fresh = prepared<ParamEq>();
            fresh->SetAllParameters({c.centre, c.bandwidth, c.gain});
            const std::vector<float> in = sine(f, 0.25, 1.0);
            const std::vector<float> out = run(*fresh, in);
            return toDb(rms(out.data() + kRate / 2, kRate / 2)
                        / rms(in.data() + kRate / 2, kRate / 2));
        };
        EXPECT_NEAR(gainAt(c.centre), c.gain, 0.5);
        for (const double edge : {c.centre * std::pow(2.0, -c.bandwidth / 24.0),
                                  c.centre * std::pow(2.0, c.bandwidth / 24.0)})
            if (edge > 20.0 && edge < 20000.0) {
                EXPECT_NEAR(gainAt(edge), c.gain / 2.0, 1.0) << "at " << edge << " Hz";
            }
        EXPECT_NEAR(gainAt(c.centre * 16 < 20000 ? c.centre * 16 : c.centre / 16), 0.0, 1.5)
            << "far away: flat";
    }
}

TEST(ParamEq, ACentreAboveAThirdOfTheSampleRateIsRefused)
{
    auto e = prepared<ParamEq>();
    EXPECT_EQ(e->SetAllParameters({16000, 12, 0}), kSoundInvalidParam);
    EXPECT_EQ(e->SetAllParameters({14700, 12, 0}), kSoundOk);
    EXPECT_EQ(e->SetAllParameters({14701, 12, 0}), kSoundInvalidParam);
    ParamEqParameters kept;
    e->GetAllParameters(&kept);
    EXPECT_EQ(kept.center, 14700.0f);
}

TEST(Echo, RepeatsComeBackExactToTheSampleEachTheFeedbackShareOfTheLast)
{
    auto e = prepared<Echo>();
    EchoParameters p;  // 50 % wet, 50 % feedback, 500 ms
    ASSERT_EQ(e->SetAllParameters(p), kSoundOk);
    const std::vector<float> out = run(*e, impulse(1.6));
    const std::size_t d = 22050;
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[d], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * d], 0.25f);
    EXPECT_FLOAT_EQ(out[3 * d], 0.125f);
    for (std::size_t i = 1; i < out.size(); ++i)
        if (i % d != 0) {
            ASSERT_EQ(out[i], 0.0f) << "sound at " << i;
        }

    // A delay of 1.5 ms is 66 samples (rounded); no wet share leaves the sound alone.
    auto other = prepared<Echo>();
    ASSERT_EQ(other->SetAllParameters({100, 0, 1.5f, 1.5f, 0}), kSoundOk);
    const std::vector<float> wet = run(*other, impulse(0.1));
    EXPECT_EQ(wet[0], 0.0f);
    EXPECT_FLOAT_EQ(wet[66], 1.0f);
    auto dry = prepared<Echo>();
    ASSERT_EQ(dry->SetAllParameters({0, 50, 100, 100, 0}), kSoundOk);
    const std::vector<float> voice = noise(0.3, 0.5, 3);
    EXPECT_TRUE(run(*dry, voice) == voice);
}

TEST(Echo, PanDelaySwapsTheSidesAtEachRepeat)
{
    auto e = prepared<Echo>(2);
    ASSERT_EQ(e->SetAllParameters({100, 50, 100, 200, 1}), kSoundOk);
    std::vector<float> x(2 * kRate, 0.0f);
    x[0] = 1.0f;  // left only
    const std::vector<float> out = run(*e, x, 2);
    const auto left = [&](std::size_t i) { return out[2 * i]; };
    const auto right = [&](std::size_t i) { return out[2 * i + 1]; };
    EXPECT_FLOAT_EQ(left(4410), 1.0f);          // first repeat: left, after the left delay
    EXPECT_FLOAT_EQ(right(4410 + 8820), 0.5f);  // second: right, after the right delay
    EXPECT_FLOAT_EQ(left(4410 + 8820 + 4410), 0.25f);
    EXPECT_EQ(right(4410), 0.0f);
    EXPECT_EQ(left(4410 + 8820), 0.0f);
}

TEST(Compressor, StaticCurveFollowsThresholdAndRatio)
{
    struct Case {
        float threshold, ratio, gain, inputDb;
    };
    for (const Case c :
         {Case{-20, 4, 0, -40}, Case{-20, 4, 0, -20}, Case{-20, 4, 0, -10}, Case{-20, 4, 0, 0},
          Case{-30, 2, 6, -6}, Case{-10, 100, 0, -1}, Case{-40, 1, -6, -20}}) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", ratio " << c.ratio
                                        << ", gain " << c.gain << ", input " << c.inputDb << " dB");
        auto e = prepared<Compressor>();
        CompressorParameters p;
        p.threshold = c.threshold;
        p.ratio = c.ratio;
        p.gain = c.gain;
        ASSERT_EQ(e->SetAllParameters(p), kSoundOk);
        const std::vector<float> out = run(*e, sine(1000.0, std::pow(10.0, c.inputDb / 20.0), 1.5));
        const double above = std::max(0.0f, c.inputDb - c.threshold);
        const double expected = c.inputDb - above * (1.0 - 1.0 / c.ratio) + c.gain;
        EXPECT_NEAR(peakDb(out, kRate, out.size()), expected, 1.0);
    }
}

TEST(Compressor, GainMovesWithTheAttackAndReleaseTimes)
{
    for (const float attack : {5.0f, 40.0f}) {
        SCOPED_TRACE(attack);
        auto e = prepared<Compressor>();
        CompressorParameters p;
        p.attack = attack;
        p.release = 300.0f;
        p.threshold = -30.0f;
        p.ratio = 10.0f;
        p.predelay = 0.0f;
        ASSERT_EQ(e->SetAllParameters(p), kSoundOk);
        // Quiet, loud, quiet again: the gain goes down and comes back.
        std::vector<float> in = sine(1000.0, 0.01, 0.5);
        const std::vector<float> loud = sine(1000.0, 0.5, 1.0);
        const std::vector<float> quiet = sine(1000.0, 0.01, 2.0);
        in.insert(in.end(), loud.begin(), loud.end());
        in.insert(in.end(), quiet.begin(), quiet.end());
        const std::vector<float> out = run(*e, in);
        // Gain per millisecond, from the peaks of output over input.
        const auto gainDb = [&](std::size_t ms) {
            const std::size_t from = ms * 44;
            return peakDb(out, from, from + 44) - peakDb(in, from, from + 44);
        };
        const double settled = gainDb(1450);
        ASSERT_LT(settled, -20.0);
        // Time constant: 63 % of the way down after the attack time.
        std::size_t reached = 500;
        while (reached < 1500 && gainDb(reached) > 0.632 * settled)
            ++reached;
        EXPECT_NEAR(double(reached - 500), attack, 0.3 * attack + 2.0);
        // …and 63 % of the way back after the release time (the 5 ms peak window first).
        std::size_t back = 1500;
        while (back < 3500 && gainDb(back) < 0.368 * settled)
            ++back;
        EXPECT_NEAR(double(back - 1500), 300.0 + 5.0, 0.25 * 300.0);
    }
}

TEST(Compressor, PreDelayIsALookAhead)
{
    // The sound comes out the pre-delay later…
    auto e = prepared<Compressor>();
    CompressorParameters p;
    p.predelay = 4.0f;
    p.threshold = -20.0f;
    p.attack = 0.01f;
    ASSERT_EQ(e->SetAllParameters(p), kSoundOk);
    const std::vector<float> click = run(*e, impulse(0.05, 0.05f));  // below the threshold
    EXPECT_FLOAT_EQ(click[176], 0.05f);
    for (std::size_t i = 0; i < click.size(); ++i)
        if (i != 176) {
            ASSERT_EQ(click[i], 0.0f);
        }
    // …so a sudden loud sound is already turned down when it comes out; without the pre-delay
    // its first moments pass at full level.
    const auto firstPeak = [](float predelay) {
        auto c = prepared<Compressor>();
        CompressorParameters q;
        q.predelay = predelay;
        q.threshold = -30.0f;
        q.ratio = 20.0f;
        q.attack = 0.01f;
        c->SetAllParameters(q);
        std::vector<float> x(kRate / 10, 0.0f);
        x.resize(x.size() + kRate / 5, 0.9f);  // a sudden loud sound
        const std::vector<float> out = run(*c, x);
        const std::size_t onset = kRate / 10 + std::size_t(std::lround(predelay * 44.1));
        return peakDb(out, onset, onset + 4);
    };
    EXPECT_LT(firstPeak(4.0f), -10.0);
    EXPECT_GT(firstPeak(0.0f), -1.0);
}

TEST(EffectParameters, StartAtTheirDefaultsAndRefuseARecordWithAnyFieldOutOfRange)
{
    std::vector<std::unique_ptr<SoundEffect>> effects;
    effects.push_back(prepared<WavesReverb>());
    effects.push_back(prepared<ParamEq>());
    effects.push_back(prepared<Echo>());
    effects.push_back(prepared<Compressor>());
    effects.push_back(prepared<Chorus>());
    effects.push_back(prepared<Flanger>());
    effects.push_back(prepared<Gargle>());
    effects.push_back(prepared<Distortion>());
    for (auto& e : effects) {
        SCOPED_TRACE(e->classText().toStdString());
        for (std::size_t f = 0; f < e->fieldCount(); ++f) {
            const EffectField& field = e->field(f);
            SCOPED_TRACE(field.name);
            EXPECT_FLOAT_EQ(float(e->fieldValue(f)), float(field.defaultValue));
            const double span = field.max - field.min;
            for (const double bad :
                 {field.min - span * 0.01 - 0.001, field.max + span * 0.01 + 0.001}) {
                EXPECT_EQ(e->setFieldValue(f, bad), kSoundInvalidParam);
                for (std::size_t g = 0; g < e->fieldCount(); ++g)
                    EXPECT_FLOAT_EQ(float(e->fieldValue(g)), float(e->field(g).defaultValue))
                        << "the old record stays";
            }
            EXPECT_EQ(e->setFieldValue(f, field.min), kSoundOk);
            EXPECT_EQ(e->setFieldValue(f, field.defaultValue), kSoundOk);
        }
    }
    // A whole record with one bad field changes nothing, not even its good fields.
    auto echo = prepared<Echo>();
    EXPECT_EQ(echo->SetAllParameters({20, 30, 40, 50, 2}), kSoundInvalidParam);
    EchoParameters now;
    ASSERT_EQ(echo->GetAllParameters(&now), kSoundOk);
    EXPECT_EQ(now.wetDryMix, 50.0f);
    EXPECT_EQ(now.panDelay, 0);
}

namespace
{

// Sets fields by their command-line names.
void setFields(SoundEffect& e, std::initializer_list<std::pair<const char*, double>> fields)
{
    for (const auto& [name, value] : fields)
        for (std::size_t i = 0; i < e.fieldCount(); ++i)
            if (std::string(e.field(i).name) == name) {
                ASSERT_EQ(e.setFieldValue(i, value), kSoundOk) << name << " " << value;
            }
}

// How rough a stretch of sound is for its level: over windows of 5 ms (a period of the test
// tone), the largest second difference over the largest sample. A sine of frequency f gives
// (2πf/rate)² whatever its level; a click (a jump in level or phase) stands far above it, while a
// level that only glides up or down does not.
double roughness(const std::vector<float>& x, std::size_t from, std::size_t n)
{
    constexpr std::size_t kWindow = 220;
    double worst = 0.0;
    for (std::size_t at = from; at + kWindow <= from + n; at += kWindow / 2) {
        float peak = 0.0f;
        for (std::size_t i = at; i < at + kWindow; ++i)
            peak = std::max(peak, std::abs(x[i]));
        worst = std::max(worst, largestSecondDifference(x.data() + at, kWindow) / (peak + 1e-4));
    }
    return worst;
}

}  // namespace

TEST(EffectParameters, ChangesWhilePlayingNeverClick)
{
    // A steady tone through each of the eight effects; 100 ms into it the settings jump. The
    // change glides: right after it the output is no rougher for its level than the effect's own
    // steady sound before and after (a click stands far above both).
    const struct {
        const char* effect;
        std::initializer_list<std::pair<const char*, double>> from, to;
    } cases[] = {
        {"echo",
         {{"wetdrymix", 0}, {"feedback", 0}, {"leftdelay", 10}, {"rightdelay", 10}},
         {{"wetdrymix", 100}, {"feedback", 60}, {"leftdelay", 13}, {"rightdelay", 13}}},
        {"parameq",
         {{"center", 220}, {"bandwidth", 12}, {"gain", -15}},
         {{"center", 300}, {"bandwidth", 3}, {"gain", 15}}},
        {"wavesreverb",
         {{"reverbmix", -96}, {"reverbtime", 300}, {"highfreqrtratio", 0.9}},
         {{"reverbmix", 0}, {"reverbtime", 1000}, {"highfreqrtratio", 0.5}}},
        {"compressor",
         {{"gain", 0}, {"threshold", 0}, {"ratio", 1}, {"predelay", 4}},
         {{"gain", 12}, {"threshold", -40}, {"ratio", 10}, {"predelay", 0}}},
        {"chorus",
         {{"wetdrymix", 0}, {"depth", 10}, {"delay", 16}, {"phase", 0}},
         {{"wetdrymix", 100}, {"depth", 40}, {"delay", 8}, {"phase", 4}}},
        {"flanger",
         {{"wetdrymix", 0}, {"depth", 20}, {"delay", 2}, {"waveform", 0}},
         {{"wetdrymix", 100}, {"depth", 90}, {"delay", 4}, {"waveform", 1}}},
        {"gargle", {{"ratehz", 2}, {"waveshape", 0}}, {{"ratehz", 3}, {"waveshape", 0}}},
        {"distortion",
         {{"gain", -30}, {"edge", 0}, {"prelowpasscutoff", 8000}},
         {{"gain", -6}, {"edge", 30}, {"prelowpasscutoff", 3000}}},
    };
    const std::vector<float> tone = sine(220.0, 0.5, 0.8);
    const std::size_t change = 4410, settled = tone.size() - 4410;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        auto e = createSoundEffect(effectClassForName(QString::fromLatin1(c.effect)));
        ASSERT_TRUE(e);
        setFields(*e, c.from);
        e->prepare(kRate, 1, 256);
        std::vector<float> x = tone;
        for (std::size_t at = 0; at < change; at += 245)
            e->process(x.data() + at, std::min<std::size_t>(245, change - at));
        setFields(*e, c.to);  // sound has passed: this one glides
        for (std::size_t at = change; at < x.size(); at += 245)
            e->process(x.data() + at, std::min<std::size_t>(245, x.size() - at));
        const double before = roughness(x, change - 2205, 2205);
        const double after = roughness(x, settled, x.size() - settled);
        const double during = roughness(x, change, 2205);
        EXPECT_GT(after, 0.0);
        // Level glides (a compressor catching up, a filter's gain moving) stay within a few times
        // the steady roughness; a jump in level or phase lands a hundred times above it.
        EXPECT_LE(during, 8.0 * std::max(before, after)) << "a click where the settings changed";
    }
}

namespace
{

// Where the clicks sent in at `spacing` come out, as the delay each one met (ms): the centre of
// the two samples a delay between samples spreads a click over.
std::vector<std::pair<double, double>> clickDelays(const std::vector<float>& out,
                                                   std::size_t spacing, int channels, int channel)
{
    std::vector<std::pair<double, double>> found;  // (when it came out in ms, delay in ms)
    const std::size_t frames = out.size() / std::size_t(channels);
    for (std::size_t click = 0; click + spacing < frames; click += spacing) {
        double weight = 0.0, at = 0.0;
        for (std::size_t n = click; n < click + spacing; ++n) {
            const double v = out[n * std::size_t(channels) + std::size_t(channel)];
            weight += v;
            at += v * double(n);
        }
        if (weight > 0.5)
            found.emplace_back(at / weight * 1000.0 / kRate,
                               (at / weight - double(click)) * 1000.0 / kRate);
    }
    return found;
}

double triangleWave(double cycle)
{
    const double c = cycle - std::floor(cycle);
    return c < 0.25 ? 4.0 * c : c < 0.75 ? 2.0 - 4.0 * c : 4.0 * c - 4.0;
}

}  // namespace

TEST(ChorusAndFlanger, TheDelaySweepsBetweenItsBoundsAtTheSetFrequencyAndPhase)
{
    struct Case {
        bool flanger;
        float delay, depth, frequency;
        std::int32_t waveform, phase;
    };
    for (const Case c : {Case{false, 16, 10, 1.1f, 1, 3}, Case{false, 10, 50, 2.0f, 0, 0},
                         Case{true, 2, 100, 0.25f, 1, 2}, Case{true, 3, 60, 1.0f, 0, 4}}) {
        SCOPED_TRACE(testing::Message() << (c.flanger ? "flanger" : "chorus") << " " << c.delay
                                        << " ms ± " << c.depth << " % at " << c.frequency
                                        << " Hz, wave " << c.waveform << ", phase " << c.phase);
        std::unique_ptr<SoundEffect> e;
        ModulatedDelayParameters p;
        p.wetDryMix = 100;
        p.feedback = 0;
        p.delay = c.delay;
        p.depth = c.depth;
        p.frequency = c.frequency;
        p.waveform = c.waveform;
        p.phase = c.phase;
        if (c.flanger) {
            auto f = prepared<Flanger>(2);
            FlangerParameters fp;
            static_cast<ModulatedDelayParameters&>(fp) = p;
            ASSERT_EQ(f->SetAllParameters(fp), kSoundOk);
            e = std::move(f);
        } else {
            auto ch = prepared<Chorus>(2);
            ChorusParameters cp;
            static_cast<ModulatedDelayParameters&>(cp) = p;
            ASSERT_EQ(ch->SetAllParameters(cp), kSoundOk);
            e = std::move(ch);
        }
        // Clicks on both sides every 50 ms for two sweeps.
        const std::size_t spacing = 2205;
        std::vector<float> x(2 * std::size_t(2.0 / c.frequency * kRate), 0.0f);
        for (std::size_t i = 0; i < x.size() / 2; i += spacing)
            x[2 * i] = x[2 * i + 1] = 1.0f;
        const std::vector<float> out = run(*e, x, 2);
        const double offset = (-180.0 + 90.0 * c.phase) / 360.0;
        double lowest = 1e9, highest = -1e9;
        for (int channel = 0; channel < 2; ++channel) {
            for (const auto& [when, delay] : clickDelays(out, spacing, 2, channel)) {
                const double cycle = c.frequency * when / 1000.0 + (channel == 1 ? offset : 0.0);
                const double wave = c.waveform == 1 ? std::sin(2.0 * std::numbers::pi * cycle)
                                                    : triangleWave(cycle);
                const double expected =
                    std::max(1000.0 / kRate, c.delay * (1.0 + c.depth / 100.0 * wave));
                ASSERT_NEAR(delay, expected, 0.06)
                    << "channel " << channel << " at " << when << " ms";
                lowest = std::min(lowest, delay);
                highest = std::max(highest, delay);
            }
        }
        // Over two sweeps the clicks came near both bounds: as near as clicks 50 ms apart can
        // come to the top of the wave.
        const double swing = c.delay * c.depth / 100.0, apart = c.frequency * 0.05;
        const double miss =
            swing * (c.waveform == 1 ? 1.0 - std::cos(std::numbers::pi * apart) : 2.0 * apart)
            + 0.06;
        EXPECT_NEAR(highest, c.delay + swing, miss);
        EXPECT_NEAR(lowest, std::max(1000.0 / kRate, c.delay - swing), miss);
    }
}

TEST(Gargle, TheLevelRisesAndFallsAtTheSetRateInTheSetShape)
{
    struct Case {
        std::int32_t rate, shape;
    };
    for (const Case c : {Case{20, 0}, Case{100, 1}, Case{441, 0}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, shape " << c.shape);
        auto e = prepared<Gargle>();
        ASSERT_EQ(e->SetAllParameters({c.rate, c.shape}), kSoundOk);
        const std::vector<float> out = run(*e, std::vector<float>(kRate / 2, 1.0f));
        for (std::size_t n = 0; n < out.size(); n += 7) {
            const double cycle = std::fmod(double(n) * c.rate / kRate, 1.0);
            const double expected = c.shape == 1 ? (cycle < 0.5 ? 1.0 : 0.0)
                                                 : (cycle < 0.5 ? 2.0 * cycle : 2.0 - 2.0 * cycle);
            // At the square's edges the sample may fall either side.
            if (c.shape == 1
                && std::min(std::fmod(cycle, 0.5), 0.5 - std::fmod(cycle, 0.5)) * kRate / c.rate
                       < 1.0)
                continue;
            ASSERT_NEAR(out[n], expected, 1e-3) << "at sample " << n;
        }
    }
}

TEST(Distortion, HarmonicsRiseWithTheEdgeAndTheLevelFollowsTheGain)
{
    const auto measure = [](float edge, float gain) {
        auto e = prepared<Distortion>();
        EXPECT_EQ(e->SetAllParameters({gain, edge, 2400, 8000, 8000}), kSoundOk);
        const std::vector<float> out = run(*e, sine(1000.0, 0.5, 0.5));
        const float* steady = out.data() + kRate / 4;
        const std::size_t n = kRate / 4;
        double harmonics = 0.0;
        for (int h = 2; h <= 7; ++h)
            harmonics += std::pow(toneAmplitude(steady, n, 1000.0 * h), 2.0);
        return std::pair{toDb(std::sqrt(harmonics) / toneAmplitude(steady, n, 1000.0)),
                         toDb(rms(steady, n))};
    };
    double last = -1000.0;
    for (const float edge : {0.0f, 15.0f, 30.0f, 50.0f, 75.0f, 100.0f}) {
        const double harmonics = measure(edge, -18.0f).first;
        EXPECT_GT(harmonics, last + 1.0) << "edge " << edge;
        last = harmonics;
    }
    EXPECT_LT(measure(0.0f, -18.0f).first, -50.0) << "no edge, almost clean";
    EXPECT_GT(measure(100.0f, -18.0f).first, -15.0) << "full edge, heavily distorted";
    EXPECT_NEAR(measure(50.0f, -6.0f).second - measure(50.0f, -24.0f).second, 18.0, 0.1);
}
