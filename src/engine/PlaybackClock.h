// Where the listener of a playback stream is, judged from the sound server's timing reports.
#pragma once

#include "RunningMedian.h"

#include <atomic>
#include <cstdint>

namespace tunelarke
{

// The listener of the program's output against the steady clock, from the server's timing reports,
// and how far the server has fallen behind the steady clock. Nothing in it speaks a server's
// protocol: a backend hands it the frame each report says is heard and the steady frame the report
// was current at, and asks it how much is queued before what it writes next.
//
// For each report, the frame then heard less when the report was current is kept (in steady
// frames, the backend's own count since it began). A report can tell a position that is already
// old (PipeWire counts what it took once a graph cycle and reports it at any moment of the next),
// never one that is still to come: the listener is where the freshest reports put it, the second
// largest of the last 32 (about 0.6 s of reports), which one stray report does not move.
//
// The sound written, against the steady clock: a server keeps asking for as much as it plays, so
// when its own time stands still it falls behind by that much, and the recordings' timelines tell
// lost sound from a server that stood still by it.
//
// The output stream's thread for all but serverBehind(), which any real-time thread may read.
class PlaybackClock
{
  public:
    // The listener is placed by the reports once this many have come.
    static constexpr std::size_t kLeastReports = 4;

    // Forgets the reports: a new stream starts from nothing (the sound written stays counted).
    void restart();
    // A timing report: `heardFrame`, in the stream's own frames, was heard at steady frame
    // `currentAt`.
    void report(std::int64_t heardFrame, std::int64_t currentAt);
    // Whether the reports have placed the listener yet.
    bool placed() const { return m_placed; }
    // What is queued before the frame `writeIndex` of the stream at steady frame `now`: what was
    // written less what the listener hears; never below 0. Only once placed().
    std::int64_t queuedBefore(std::int64_t writeIndex, std::int64_t now) const;
    // `frames` more were written at steady frame `now` (after they were).
    void wrote(std::int64_t frames, std::int64_t now);
    // How many frames the server's asking has fallen behind the steady clock; false until the
    // first write. Real-time, any thread.
    bool serverBehind(std::int64_t* frames) const;

  private:
    RunningMedian<32> m_offsets;
    std::int64_t m_offset = 0;  // their judgement, once kLeastReports have come
    bool m_placed = false;
    std::int64_t m_writtenFrames = 0;
    std::atomic<std::int64_t> m_behind{0};
    std::atomic<bool> m_behindKnown{false};
};

}  // namespace tunelarke
