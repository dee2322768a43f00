// The MP3 player on the private test sound server: a 1 kHz song heard at its pitch at its own
// speed and faster, 20 dB softer at volume -50, in another key, and never a dry ring on the way.
#include "engine/AudioEngine.h"
#include "engine/CaptureStream.h"
#include "engine/modDirectShow.h"
#include "support/Signal.h"
#include "support/TestPulse.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

using namespace tunelarke;
using namespace tunelarke::test;

namespace
{

// A 10-second 1 kHz MP3 song loaded in the player on the test server, whose output is heard on
// the server's monitor.
class Mp3PlayerOnServer : public testing::Test
{
  protected:
    void SetUp() override
    {
        REQUIRE_TEST_PULSE();
        server.emplace();
        ASSERT_TRUE(server->ok());
        const QString path = dir.filePath(QStringLiteral("tone.mp3"));
        ASSERT_TRUE(writeMp3(path, sine(1000.0, 0.4, 10.0)));
        player = std::make_unique<modDirectShow>(*server->engine);
        ASSERT_TRUE(player->LoadMP3(path)) << qPrintable(player->loadError());
    }

    std::optional<MonitoredEngine> server;  // made once the server is known to be there
    QTemporaryDir dir;
    std::unique_ptr<modDirectShow> player;
};

}  // namespace

TEST_F(Mp3PlayerOnServer, HeardAtItsPitchAtAnyRateAndSofterByItsVolume)
{
    modDirectShow& player = *this->player;
    EXPECT_EQ(measureUntilItHolds([&] {
                  collectCapture(*server->monitor, 300);
                  player.SetPlayBackSpeed(1.0f);
                  player.SetPlayBackVolume(0);
                  if (!player.PlayMP3())
                      return std::string("it did not play");
                  const std::vector<float> first = collectCapture(*server->monitor, 1200).first;
                  player.SetPlayBackSpeed(1.5f);
                  collectCapture(*server->monitor, 400);
                  const std::vector<float> faster = collectCapture(*server->monitor, 800).first;
                  player.SetPlayBackVolume(-50);
                  collectCapture(*server->monitor, 300);
                  const std::vector<float> softer = collectCapture(*server->monitor, 800).first;
                  player.StopMP3();
                  const long onset = firstAbove(first, 0.05f);
                  if (onset < 0 || first.size() < std::size_t(onset) + 35280
                      || faster.size() < 30000 || softer.size() < 30000)
                      return std::string("it was not heard");
                  const float* steady = first.data() + onset + 4410;
                  std::string wrong;
                  const double atOne = medianFrequency(steady, 30870);
                  const double atFaster = medianFrequency(faster.data(), 30000);
                  if (std::abs(atOne - 1000.0) > 2.0 || std::abs(atFaster - 1000.0) > 2.0)
                      wrong += "heard at " + std::to_string(atOne) + " Hz and at rate 1.5 "
                               + std::to_string(atFaster) + " Hz; ";
                  const double lowered =
                      toDb(medianRms(softer.data(), 30000) / medianRms(faster.data(), 30000));
                  if (std::abs(lowered + 20.0) > 0.5)
                      wrong += "volume -50 lowered it by " + std::to_string(-lowered) + " dB";
                  return wrong;
              }),
              "");
    EXPECT_EQ(player.underruns(), 0u);
}

// A key set before the song plays is heard from its start, and a key changed while it plays is
// heard at the new pitch, at a speed other than the song's own too.
TEST_F(Mp3PlayerOnServer, HeardInTheKeyItIsGivenBeforeAndWhileItPlays)
{
    modDirectShow& player = *this->player;
    EXPECT_EQ(measureUntilItHolds([&] {
                  collectCapture(*server->monitor, 300);
                  player.SetKey(3);
                  player.SetPlayBackSpeed(1.0f);
                  if (!player.PlayMP3())
                      return std::string("it did not play");
                  const std::vector<float> up = collectCapture(*server->monitor, 1200).first;
                  player.SetPlayBackSpeed(0.8f);
                  player.SetKey(-6);
                  collectCapture(*server->monitor, 500);
                  const std::vector<float> down = collectCapture(*server->monitor, 800).first;
                  player.StopMP3();
                  const long onset = firstAbove(up, 0.05f);
                  if (onset < 0 || up.size() < std::size_t(onset) + 35280 || down.size() < 30000)
                      return std::string("it was not heard");
                  const double atUp = medianFrequency(up.data() + onset + 4410, 30870);
                  const double atDown = medianFrequency(down.data(), 30000);
                  std::string wrong;
                  if (std::abs(atUp - 1000.0 * std::pow(2.0, 3 / 12.0)) > 2.0
                      || std::abs(atDown - 1000.0 * std::pow(2.0, -6 / 12.0)) > 2.0)
                      wrong = "heard at " + std::to_string(atUp) + " Hz at +3 and "
                              + std::to_string(atDown) + " Hz at -6";
                  return wrong;
              }),
              "");
    EXPECT_EQ(player.underruns(), 0u);
}
