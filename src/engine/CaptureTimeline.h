// Keeping a recording continuous in time: holes the server left, filled in their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tunelarke
{

class CaptureStream;

// Keeps a recording continuous in time on its way from the sound server to its capture stream.
//
// The server hands captured sound over in blocks, and frames follow each other: the block after
// a block of n frames starts n frames later — unless the server lost sound between them (a graph
// cycle it did not keep up with). Such a hole shows on the steady clock: sound keeps arriving at
// the microphone's pace, so when each block arrives, less the frames counted so far, stays level
// (the block's "offset") — except that a block delivered late lifts it for a moment, and a hole
// lifts it for good, by what was lost — and so does a server whose queue grew, which delivers
// everything later from then on without losing anything. To tell them apart the blocks are held
// back for kHoldFrames: a hole is a rise that every block of the next kHoldFrames keeps, and that
// the engine clock sees too (it judges each block by the server's latency figure, which grows
// with the queue but not with lost sound; too unsteady to find holes by itself, it tells the two
// kinds of rise apart). That many frames of silence then go in just before the first block that
// rose, where the sound was lost, so that everything sung after stays against the music it was
// sung to.
//
// The engine frame of each block follows from the first one's by counting, holes included. Where
// the first frame lies on the engine clock is judged from every block held when it goes on: where
// the backend can tell how the engine clock stands against the steady clock of arrivals
// (heardAhead()), by the blocks that arrived soonest, which left the microphone as soon as they
// could, and what the backend told last; else by the middle of the blocks' engine-clock
// judgements (the server's latency figure that each rests on wanders by a few milliseconds). A
// hole within the first few milliseconds of a recording (servers lose a piece as
// a stream starts) is not filled: the take starts after it instead, clean.
// A microphone whose clock runs a little slower or faster than the machine's drifts slowly: the
// drift is followed, not filled.
// A server whose own time stood still for a moment (a graph cycle it let pass on a busy machine)
// delivers everything later from then on too, and the engine clock, which runs on the server's
// smoothed figures, sees it much as lost sound; but nothing was lost, and the music stood still
// with the voice. Where the backend can tell how far the server's time has fallen behind the
// steady clock (serverBehind()), a rise that the server's time shares is no hole.
// Producer thread only, apart from prepare().
class CaptureTimeline
{
  public:
    // A rise of the offset beyond this is lost sound: 3 ms, far above how unevenly sound arrives
    // once late blocks are set aside, and below the smallest cycle a server loses (256 frames at
    // 48 kHz).
    static constexpr std::int64_t kGapFrames = 132;
    // The longest hole filled with silence (10 s): beyond it the clock is not believed.
    static constexpr std::int64_t kLongestGapFrames = 441000;
    // How long sound is held back to see whether a rise lasts: 150 ms.
    static constexpr std::size_t kHoldFrames = 6615;
    // A hole this close to the start of a recording drops the sound before it (30 ms).
    static constexpr std::int64_t kHeadFrames = 1323;

    // Makes room for `channels` channels; call before the first block. Not real-time.
    void prepare(int channels);

    // A block of `frames` frames arrived; `arrivalFrame` is when its first frame reached the
    // microphone judged by when it arrived, on the steady clock in frames, and `engineFrame` the
    // same moment on the engine clock; `judged` is false while the server has not yet said how
    // long sound takes to come, and the engine frame is a guess. Hands on to `out` what is older
    // than the hold. // real-time
    void arrive(const float* data, std::size_t frames, std::int64_t arrivalFrame,
                std::int64_t engineFrame, bool judged, CaptureStream& out);
    // How far the server's own time has fallen behind the steady clock, in frames (measured from
    // any fixed start), as of now: the blocks that arrive from now on are judged by it. Without
    // it, holes are told by the engine clock alone. // real-time
    void serverBehind(std::int64_t frames);
    // The engine frame heard when the steady clock of arrivals (that of arrive()'s
    // `arrivalFrame`) stood at 0, less how long the input device holds sound before it lets it
    // go, as of now: the recording is placed by it when its first block goes on. // real-time
    void heardAhead(std::int64_t frames);
    // Hands on everything held, without looking for holes, and starts looking afresh with the next
    // block: the end of a recording, or a server that came back (the engine clock stood still
    // while it was away, so its absence is no hole). // real-time
    void flush(CaptureStream& out);

  private:
    struct Block {
        std::int64_t offset = 0;  // arrival less the frames counted before it
        std::int64_t start = 0;   // frames counted before it
        std::int64_t engine = 0;  // the engine clock's judgement of its first frame
        std::size_t frames = 0;
        bool judged = false;      // on the server's word, not a guess
        std::int64_t behind = 0;  // how far the server's time was behind when it arrived
        bool behindKnown = false;
    };
    const Block& held(std::size_t i) const { return m_blocks[(m_blockHead + i) % m_blocks.size()]; }
    void begin();                                  // the first stamp, and a clean start
    void release(CaptureStream& out, bool judge);  // hands on the oldest block
    void drop();                                   // lets the oldest block go unheard
    // The middle of the engine-clock judgements, less their counts, of the held blocks whose
    // offset is at most `upTo` (with `guesses`, also those the server gave no word for); false
    // when there are none.
    bool engineOffset(std::int64_t upTo, bool guesses, double* offset) const;
    // The middle of how far the server's time was behind for the held blocks; false when the
    // backend never said.
    bool serverOffset(double* behind) const;
    // Where the first held frame lies on the engine clock, by the steady clock: false when the
    // backend never told heardAhead().
    bool steadyStamp(std::int64_t* stamp) const;
    void push(CaptureStream& out, std::size_t frames);

    std::size_t m_channels = 1;
    std::vector<float> m_samples;  // held sound, a ring of frames
    std::size_t m_sampleHead = 0, m_heldFrames = 0;
    std::vector<Block> m_blocks;  // held blocks, a ring
    std::size_t m_blockHead = 0, m_blockCount = 0;

    bool m_begun = false;          // the first block has gone on
    std::int64_t m_nextStamp = 0;  // engine frame of the next frame handed on
    std::int64_t m_counted = 0;    // frames arrived
    bool m_levelKnown = false;
    double m_level = 0.0;  // where the offset lies when no sound is lost
    bool m_engineLevelKnown = false;
    double m_engineLevel = 0.0;  // the same on the engine clock
    bool m_behindKnown = false;
    std::int64_t m_behind = 0;  // as last told by serverBehind()
    bool m_aheadKnown = false;
    std::int64_t m_ahead = 0;  // as last told by heardAhead()
    bool m_serverLevelKnown = false;
    double m_serverLevel = 0.0;  // how far the server's time is behind when no sound is lost
};

}  // namespace tunelarke
