// A recording's sound on its way from a sound server's stream to its capture stream.
#pragma once

#include "CaptureTimeline.h"
#include "RunningMedian.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tunelarke
{

class CaptureStream;

// What a server backend does with a recording's sound once the server has handed it over, with
// nothing of any server's protocol in it: the sound made the capture's channels (a mono capture
// takes the input's own channels and gets their average, since servers mix channels down each
// their own way and a singer's take must have the same level on every desktop), and placed on
// the capture's timeline, holes included. Also kept here: the input device's latency as the
// server's timing reports give it. The server's real-time callback, or the UI thread while no
// stream runs.
class CaptureFeed
{
  public:
    // Frames made mono at a time.
    static constexpr std::size_t kBlockFrames = 1024;

    explicit CaptureFeed(std::shared_ptr<CaptureStream> sink);  // UI thread
    CaptureFeed(const CaptureFeed&) = delete;
    CaptureFeed& operator=(const CaptureFeed&) = delete;

    CaptureStream& sink() const { return *m_sink; }
    const std::shared_ptr<CaptureStream>& sinkPointer() const { return m_sink; }
    CaptureTimeline& timeline() { return m_timeline; }

    // Hands `frames` frames of `channels` channels (null: a hole the server marked) on to the
    // timeline, made the capture's channels; `arrival`, `stamp` and `judged` as for
    // CaptureTimeline::arrive. // real-time
    void deliver(const float* data, std::size_t frames, std::size_t channels, std::int64_t arrival,
                 std::int64_t stamp, bool judged);
    // Hands on everything the timeline holds. // real-time, or the UI thread with no stream
    void flush() { m_timeline.flush(*m_sink); }

    // The input device's latency in frames, as the server's timing reports say. // real-time
    void reportSourceLatency(std::int64_t frames) { m_sourceLatency.add(frames); }
    std::int64_t sourceLatency() const { return m_sourceLatency.middle(); }
    void forgetSourceLatency() { m_sourceLatency.clear(); }  // a stream opened again

  private:
    std::shared_ptr<CaptureStream> m_sink;
    CaptureTimeline m_timeline;
    RunningMedian<16> m_sourceLatency;
    std::vector<float> m_block;  // a block made the capture's channels
};

}  // namespace tunelarke
