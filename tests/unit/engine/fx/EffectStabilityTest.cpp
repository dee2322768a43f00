// Every voice effect over the whole of its parameter space: each field at its ends and middle and
// seeded random records, on silence, a click and loud noise, mono and stereo. Whatever a singer
// sets, the sound stays finite, silence stays silent, tails die away and nothing runs away.
#include "engine/fx/SoundEffect.h"
#include "engine/fx/SoundResult.h"
#include "engine/fx/WavesReverb.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

using namespace tunelarke;

namespace
{

constexpr int kRate = 44100;
constexpr std::size_t kBlock = 256;
// The sound buffer cuts a tail after 12 s; so does this test.
constexpr std::size_t kTailFrames = 12 * kRate;
constexpr std::size_t kWindow = kRate / 2;  // tail level measured per half second
constexpr float kQuiet = 1e-6f;             // -120 dB: the tail is over

const char* const kEffects[] = {"wavesreverb", "parameq", "echo",   "compressor",
                                "chorus",      "flanger", "gargle", "distortion"};

enum class Input { Silence, Click, Noise };

const char* inputName(Input i)
{
    return i == Input::Silence ? "silence" : i == Input::Click ? "click" : "noise";
}

std::unique_ptr<SoundEffect> makeEffect(const char* name)
{
    auto e = createSoundEffect(effectClassForName(QString::fromLatin1(name)));
    EXPECT_TRUE(e) << name;
    return e;
}

// A record as the values wanted for each field; a value the effect refuses (a fraction for a
// whole-number field, a combination it cannot do) is rounded, and else left at what it was.
void setRecord(SoundEffect& e, const std::vector<double>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        if (e.setFieldValue(i, values[i]) != kSoundOk)
            e.setFieldValue(i, std::round(values[i]));
}

std::string describe(const SoundEffect& e)
{
    std::ostringstream s;
    for (std::size_t i = 0; i < e.fieldCount(); ++i)
        s << (i ? " " : "") << e.field(i).name << '=' << e.fieldValue(i);
    return s.str();
}

// The records to try: defaults; every field at its minimum, middle and maximum together; each
// field alone at its minimum and maximum; and seeded random records.
std::vector<std::vector<double>> recordsFor(const SoundEffect& e)
{
    const std::size_t n = e.fieldCount();
    std::vector<double> lo(n), mid(n), hi(n), def(n);
    for (std::size_t i = 0; i < n; ++i) {
        lo[i] = e.field(i).min;
        hi[i] = e.field(i).max;
        mid[i] = (lo[i] + hi[i]) / 2.0;
        def[i] = e.field(i).defaultValue;
    }
    std::vector<std::vector<double>> out{def, lo, mid, hi};
    for (std::size_t i = 0; i < n; ++i)
        for (const double v : {lo[i], hi[i]}) {
            out.push_back(def);
            out.back()[i] = v;
        }
    std::mt19937 random(20261216);
    for (int r = 0; r < 12; ++r) {
        std::vector<double> values(n);
        for (std::size_t i = 0; i < n; ++i)
            values[i] = std::uniform_real_distribution<double>(lo[i], hi[i])(random);
        out.push_back(values);
    }
    return out;
}

struct Outcome {
    bool finite = true;
    float peak = 0.0f;            // over the whole output
    float peakAtInputEnd = 0.0f;  // the loudest half second of the first 2.5 s of the tail
    float worstRise = 0.0f;       // the loudest later half second, over peakAtInputEnd
    float lastWindow = 0.0f;      // the level of the last half second heard
    bool wentQuiet = false;
};

// Feeds half a second of the input, then silence until the tail is over or 12 s have passed.
Outcome drive(SoundEffect& e, Input input, int channels, std::uint32_t seed)
{
    e.prepare(kRate, channels, kBlock);
    e.reset();
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const std::size_t inputFrames = kRate / 2;
    std::vector<float> block(kBlock * std::size_t(channels));
    Outcome o;
    std::vector<float> windowPeaks;
    float window = 0.0f;
    std::size_t inWindow = 0;
    for (std::size_t at = 0; at < inputFrames + kTailFrames; at += kBlock) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            const std::size_t frame = at + i / std::size_t(channels);
            float v = 0.0f;
            if (frame < inputFrames && input == Input::Noise)
                v = noise(random);
            if (frame == 0 && input == Input::Click && i % std::size_t(channels) == 0)
                v = 1.0f;
            block[i] = v;
        }
        e.process(block.data(), kBlock);
        float blockPeak = 0.0f;
        for (const float v : block) {
            if (!std::isfinite(v)) {
                o.finite = false;
                return o;
            }
            blockPeak = std::max(blockPeak, std::abs(v));
        }
        o.peak = std::max(o.peak, blockPeak);
        if (at < inputFrames)
            continue;
        window = std::max(window, blockPeak);
        inWindow += kBlock;
        if (inWindow >= kWindow) {
            windowPeaks.push_back(window);
            if (window < kQuiet) {
                o.wentQuiet = true;
                break;
            }
            window = 0.0f;
            inWindow = 0;
        }
    }
    for (std::size_t w = 0; w < windowPeaks.size(); ++w) {
        if (w < 5)
            o.peakAtInputEnd = std::max(o.peakAtInputEnd, windowPeaks[w]);
        else
            o.worstRise =
                std::max(o.worstRise, windowPeaks[w] / std::max(o.peakAtInputEnd, kQuiet));
    }
    o.lastWindow = windowPeaks.empty() ? 0.0f : windowPeaks.back();
    return o;
}

// Endless repeats are what the echo's full feedback asks for; every other setting must end.
bool asksForEndlessRepeats(const SoundEffect& e)
{
    for (std::size_t i = 0; i < e.fieldCount(); ++i)
        if (std::string(e.field(i).name) == "feedback" && e.fieldValue(i) >= 100.0)
            return true;
    return false;
}

class EveryEffect : public ::testing::TestWithParam<const char*>
{
};

}  // namespace

TEST_P(EveryEffect, StaysFiniteSilentAndBoundedAndItsTailDiesAway)
{
    const char* name = GetParam();
    auto effect = makeEffect(name);
    ASSERT_TRUE(effect);
    const auto records = recordsFor(*effect);
    std::uint32_t seed = 1;
    for (const auto& values : records) {
        auto e = makeEffect(name);
        setRecord(*e, values);
        for (const int channels : {1, 2})
            for (const Input input : {Input::Silence, Input::Click, Input::Noise}) {
                SCOPED_TRACE(testing::Message() << name << " " << describe(*e) << ", " << channels
                                                << " channel(s), " << inputName(input));
                const Outcome o = drive(*e, input, channels, seed++);
                ASSERT_TRUE(o.finite) << "NaN or infinity in the output";
                if (input == Input::Silence) {
                    EXPECT_LE(o.peak, 1e-7f) << "silence in must give silence out";
                    continue;
                }
                // The loudest honest setting is the compressor's make-up gain of +60 dB.
                EXPECT_LE(o.peak, 1100.0f) << "the level ran away";
                if (input == Input::Noise)
                    continue;  // the peaks of noise wander; a click's tail shows the decay
                EXPECT_LE(o.worstRise, 1.12f) << "the tail grew again after the sound ended";
                if (!asksForEndlessRepeats(*e) && !o.wentQuiet) {
                    EXPECT_LT(o.lastWindow, o.peakAtInputEnd * 0.9f)
                        << "the tail does not die away";
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(AllEight, EveryEffect, ::testing::ValuesIn(kEffects));

// The reverb's damping over its whole range: long halls with the darkest high end were where its
// loop gained more than it lost. Every combination ends; where the high end is not cut much (a
// ratio of 0.5 or more) the tail also lasts the reverb time.
TEST(ReverbRange, EveryTimeAndHighFrequencyRatioDecaysAndKeepsItsTime)
{
    for (const float time : {1.0f, 10.0f, 100.0f, 300.0f, 1000.0f, 2000.0f, 3000.0f})
        for (const float ratio : {0.001f, 0.01f, 0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 0.75f, 0.999f}) {
            SCOPED_TRACE(testing::Message() << "reverb time " << time << " ms, ratio " << ratio);
            WavesReverb e;
            e.prepare(kRate, 1, kBlock);
            ReverbParameters p;
            p.reverbTime = time;
            p.highFreqRtRatio = ratio;
            ASSERT_EQ(e.SetAllParameters(p), kSoundOk);
            std::vector<float> x(std::size_t(time / 1000.0f * 2.0f + 1.0f) * kRate, 0.0f);
            x[0] = 1.0f;
            for (std::size_t at = 0; at < x.size(); at += kBlock)
                e.process(x.data() + at, std::min(kBlock, x.size() - at));
            x[0] -= 1.0f;  // the dry click
            // Energy decay curve: backward sum of the squared response.
            std::vector<double> edc(x.size());
            double sum = 0.0;
            for (std::size_t i = x.size(); i-- > 0;) {
                ASSERT_TRUE(std::isfinite(x[i]));
                sum += double(x[i]) * x[i];
                edc[i] = sum;
            }
            if (sum == 0.0)
                continue;  // shorter than the hall's first echo: nothing comes back
            // Falls steadily: after the first, no tenth of a second holds much more than the one
            // before (the hall's modes beat a little).
            const std::size_t tenth = kRate / 10;
            for (std::size_t i = 2 * tenth; i + tenth < x.size(); i += tenth) {
                const double before = edc[i - tenth] - edc[i], now = edc[i] - edc[i + tenth];
                ASSERT_LE(now, 1.5 * before + 1e-30) << "the tail grew at " << i;
            }
            EXPECT_LT(edc.back(), 1e-6 * sum) << "still ringing after twice the reverb time";
            if (ratio >= 0.5f && time >= 300.0f) {
                std::size_t a = 0, b = 0;
                while (a < edc.size() && edc[a] > sum * std::pow(10.0, -0.5))
                    ++a;
                b = a;
                while (b < edc.size() && edc[b] > sum * std::pow(10.0, -2.5))
                    ++b;
                const double rt60 = 3.0 * double(b - a) / kRate;
                EXPECT_NEAR(rt60, time / 1000.0, 0.2 * time / 1000.0);
            }
        }
}

// Endless repeats are what full feedback asks for, but a voice that keeps coming in must not
// pile up on them without end: a held note into the shortest echo stays near full scale.
TEST(EchoRange, FullFeedbackWithSoundComingInStaysBounded)
{
    auto e = makeEffect("echo");
    setRecord(*e, {100.0, 100.0, 1.0, 1.0, 0.0});
    e->prepare(kRate, 1, kBlock);
    std::vector<float> x(10 * kRate, 0.5f);
    float peak = 0.0f;
    for (std::size_t at = 0; at < x.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, x.size() - at);
        e->process(x.data() + at, n);
        for (std::size_t i = at; i < at + n; ++i)
            peak = std::max(peak, std::abs(x[i]));
    }
    EXPECT_LE(peak, 2.0f) << "the repeats piled up";
    EXPECT_GE(peak, 1.0f) << "the repeats should still be heard at full strength";
}
