// Songs on the private test sound server: a recording heard at its level and pitch with the
// master volume the transport gives it, and a MIDI scale heard note by note.
#include "engine/midi/Performance.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureStream.h"
#include "support/SharedSoundFont.h"
#include "support/Signal.h"
#include "support/SmfBuilder.h"
#include "support/TestPulse.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace tunelarke;
using namespace tunelarke::test;

// The WAV is a 660 Hz sine of amplitude 0.4 lasting 1.5 s. The lambda answers with a description
// of what went wrong, or an empty string when level and pitch both hold.
TEST(PerformanceOnServer, ARecordingIsHeardAtItsLevelAndPitch)
{
    REQUIRE_TEST_PULSE();
    // Declared before the performance, which is built on its engine, so it is destroyed after it.
    MonitoredEngine server;
    ASSERT_TRUE(server.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.wav"));
    ASSERT_TRUE(writeMono(path, sine(660.0, 0.4, 1.5)));
    Performance performance(*server.engine, sharedSoundFont());
    const auto segment = performance.LoadSegment(path, nullptr);
    ASSERT_NE(segment, nullptr);
    performance.SetMasterVolume(4000);  // what the transport gives a loaded song
    EXPECT_EQ(measureUntilItHolds([&] {
                  // What the monitor heard before the song is read out and dropped, so it cannot
                  // be taken for the onset.
                  collectCapture(*server.monitor, 300);
                  if (!performance.PlaySegmentEx(segment, 0x4000, 0))
                      return std::string("it did not play");
                  const std::vector<float> heard = collectCapture(*server.monitor, 1800).first;
                  // Stopped before the checks, so no early return below leaves the song playing.
                  performance.StopEx(0, 0);
                  const long onset = firstAbove(heard, 0.05f);
                  // The sign is tested first: cast to an unsigned size, -1 plus 44100 would wrap
                  // to 44099 and pass the length check.
                  if (onset < 0 || heard.size() < std::size_t(onset) + 44100)
                      return std::string("it was not heard");
                  // Measuring starts 0.1 s after the onset and covers 0.8 s. It ends at onset +
                  // 39690, inside the 44100 samples required above.
                  const double level = medianRms(heard.data() + onset + 4410, 35280);
                  const double frequency = medianFrequency(heard.data() + onset + 4410, 35280);
                  // A sine's RMS is its peak over the square root of 2, here about 0.283; 0.5 dB
                  // allows roughly 6 % either way.
                  if (std::abs(toDb(level / (0.4 / std::sqrt(2.0)))) > 0.5
                      || std::abs(frequency - 660.0) > 2.0)
                      return "heard at " + std::to_string(toDb(level / (0.4 / std::sqrt(2.0))))
                             + " dB and " + std::to_string(frequency) + " Hz";
                  return std::string();
              }),
              "");
}

TEST(PerformanceOnServer, AMidiScaleIsHeardNoteByNote)
{
    REQUIRE_TEST_PULSE();
    MonitoredEngine server;
    ASSERT_TRUE(server.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scale.mid"));
    // C major from C5 on a flute (almost a pure tone there), a quarter of a second a note with a
    // gap between.
    const int keys[] = {72, 74, 76, 77, 79, 81, 83, 84};
    std::vector<Note> notes;
    // Notes start every 300 ms and last 250; the eighth runs from 2100 to 2350 ms, before the
    // song's end at 2500.
    for (int i = 0; i < 8; ++i)
        notes.push_back({0, keys[i], std::uint32_t(300 * i), 250});
    ASSERT_TRUE(writeBytes(path, song(notes, 2500, 500000, {{0, 73}})));
    Performance performance(*server.engine, sharedSoundFont());
    const auto segment = performance.LoadSegment(path, nullptr);
    ASSERT_NE(segment, nullptr);
    performance.SetMasterVolume(4000);
    EXPECT_EQ(measureUntilItHolds([&] {
                  collectCapture(*server.monitor, 300);
                  if (!performance.PlaySegmentEx(segment, 0x4000, 0))
                      return std::string("it did not play");
                  const std::vector<float> heard = collectCapture(*server.monitor, 3200).first;
                  performance.StopEx(0, 0);
                  const long onset = firstAbove(heard, 0.01f);
                  // Eight slots of 13230 samples (300 ms at 44100 Hz) make 2.4 s, so the 3.2 s
                  // capture leaves up to 0.8 s for the song to start.
                  if (onset < 0 || heard.size() < std::size_t(onset) + 8 * 13230)
                      return std::string("the scale was not heard");
                  for (int i = 0; i < 8; ++i) {
                      // Equal temperament from A at key 69: key 72 gives 440 * 2^(3/12), about
                      // 523.25 Hz.
                      const double expected = 440.0 * std::pow(2.0, (keys[i] - 69) / 12.0);
                      // The slots are counted from the first note's onset. The 6615 samples
                      // measured span 50 to 200 ms into the slot, clear of the attack and of the
                      // gap after 250 ms.
                      const float* note = heard.data() + onset + i * 13230 + 2205;
                      const double f = medianFrequency(note, 6615, 3);
                      // One percent is far less than a semitone (about 6 %), so a neighbouring key
                      // fails.
                      if (std::abs(f - expected) > expected * 0.01)
                          return "note " + std::to_string(i) + " heard at " + std::to_string(f)
                                 + " Hz for " + std::to_string(expected);
                  }
                  return std::string();
              }),
              "");
}
