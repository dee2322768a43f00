// tunelarke-tool fx: a file through the chain, settings by name, refusals with the effect's error.
#include "support/Signal.h"
#include "support/ToolRun.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tunelarke::test;

namespace
{

// Runs the fx command on a short mono noise file and checks the exit code, the sound written and
// the error text. The helper puts the command name before the arguments, and one test makes the
// input first, since the later runs reuse the same input and output paths.
ToolRun fx(const QStringList& args)
{
    return runTool(QStringLiteral("fx"), args);
}

}  // namespace

TEST(EffectsTool, PlaysAFileThroughTheChainAndRefusesSettingsOutOfRange)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("voice.wav"));
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    const std::vector<float> voice = noise(0.3, 1.0, 8);
    ASSERT_TRUE(writeMono(in, voice));
    const QString chain = QStringLiteral("wavesreverb,parameq,echo,compressor");

    ToolRun r = fx({QStringLiteral("--chain"), chain, QStringLiteral("--set"),
                    QStringLiteral("wavesreverb.reverbtime=2000"), QStringLiteral("--set"),
                    QStringLiteral("echo.feedback=0"), in, out});
    // A failed run ends the test here, because the checks below read the file it should have
    // written.
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    int rate = 0;
    const std::vector<float> heard = readMono(out, &rate);
    EXPECT_EQ(rate, 44100);
    EXPECT_GT(heard.size(), voice.size()) << "the effects' tail follows the sound";
    // Reading starts at the input's own length, so these 4410 samples, a tenth of a second at
    // 44100 Hz, hold only what rings on after it. Silence added at the end would fail here.
    EXPECT_GT(rms(heard.data() + voice.size(), 4410), 1e-3);

    struct Refusal {
        const char* setting;
        int exitCode;
        const char* says;
    };
    // A value the effect itself refuses ends in 1, a name the tool cannot place in 2. Chorus
    // exists, as the last run shows, but is not in this chain.
    for (const Refusal& bad :
         {Refusal{"wavesreverb.reverbtime=5000", 1, "refused (error 0x80070057)"},
          Refusal{"parameq.center=16000", 1, "refused (error 0x80070057)"},
          Refusal{"echo.nosuchfield=1", 2, "has no field"},
          Refusal{"chorus.depth=1", 2, "no effect"}}) {
        SCOPED_TRACE(bad.setting);
        r = fx({QStringLiteral("--chain"), chain, QStringLiteral("--set"),
                QString::fromLatin1(bad.setting), in, out});
        EXPECT_EQ(r.exitCode, bad.exitCode);
        EXPECT_TRUE(r.errors.contains(QLatin1String(bad.says))) << r.errors.toStdString();
    }
    EXPECT_EQ(fx({QStringLiteral("--chain"), QStringLiteral("nosuch"), in, out}).exitCode, 2);
    // The other effects are there too.
    r = fx({QStringLiteral("--chain"), QStringLiteral("chorus,flanger,gargle,distortion"),
            QStringLiteral("--set"), QStringLiteral("gargle.ratehz=40"), in, out});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
}
