// Keeping a recording continuous in time: holes the server left, filled in their place.
#include "CaptureTimeline.h"

#include "CaptureStream.h"

#include <algorithm>
#include <array>
#include <climits>

namespace tunelarke
{

namespace
{
// Room for a second of sound and for as many blocks as a server hands over in that time.
constexpr std::size_t kCapacityFrames = 44100;
constexpr std::size_t kCapacityBlocks = 1024;
// Sound that arrives in step runs on in one block, up to this: the hold judges blocks.
constexpr std::size_t kLargestBlock = 1024;
// How quickly the level follows a microphone clock that runs slow, per block handed on.
constexpr double kDriftFollow = 1.0 / 64.0;

// The held blocks' judgements, as many as are looked at.
using Judgements = std::array<std::int64_t, 64>;

// The middle of the first `n` judgements (reordered); false when there are none.
bool middle(Judgements& values, std::size_t n, double* out)  // real-time
{
    if (n == 0)
        return false;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(n / 2),
                     values.begin() + std::ptrdiff_t(n));
    *out = static_cast<double>(values[n / 2]);
    return true;
}
}  // namespace

void CaptureTimeline::prepare(int channels)
{
    m_channels = static_cast<std::size_t>(std::max(1, channels));
    m_samples.assign(kCapacityFrames * m_channels, 0.0f);
    m_blocks.assign(kCapacityBlocks, Block{});
    m_sampleHead = m_heldFrames = m_blockHead = m_blockCount = 0;
    m_begun = m_levelKnown = m_engineLevelKnown = m_serverLevelKnown = m_behindKnown = false;
    m_aheadKnown = false;
    m_counted = 0;
}

void CaptureTimeline::arrive(const float* data, std::size_t frames, std::int64_t arrivalFrame,
                             std::int64_t engineFrame, bool judged,
                             CaptureStream& out)  // real-time
{
    while (frames > 0) {
        // Make room: what must go on goes on, judged on what is held.
        while (m_heldFrames == kCapacityFrames || m_blockCount == kCapacityBlocks)
            release(out, true);
        const std::size_t tail = (m_sampleHead + m_heldFrames) % kCapacityFrames;
        const std::size_t n =
            std::min({frames, kCapacityFrames - m_heldFrames, kCapacityFrames - tail});
        std::copy(data, data + n * m_channels,
                  m_samples.begin() + std::ptrdiff_t(tail * m_channels));
        const std::int64_t offset = arrivalFrame - m_counted;
        Block* last =
            m_blockCount ? &m_blocks[(m_blockHead + m_blockCount - 1) % kCapacityBlocks] : nullptr;
        if (last && last->offset == offset && last->frames + n <= kLargestBlock) {
            last->frames += n;  // the same arrival, continued
        } else {
            m_blocks[(m_blockHead + m_blockCount) % kCapacityBlocks] =
                Block{offset, m_counted, engineFrame, n, judged, m_behind, m_behindKnown};
            ++m_blockCount;
        }
        m_heldFrames += n;
        m_counted += static_cast<std::int64_t>(n);
        arrivalFrame += static_cast<std::int64_t>(n);
        engineFrame += static_cast<std::int64_t>(n);
        data += n * m_channels;
        frames -= n;
    }
    while (m_blockCount > 0 && m_heldFrames - m_blocks[m_blockHead].frames >= kHoldFrames)
        release(out, true);
}

void CaptureTimeline::serverBehind(std::int64_t frames)  // real-time
{
    m_behind = frames;
    m_behindKnown = true;
}

void CaptureTimeline::heardAhead(std::int64_t frames)  // real-time
{
    m_ahead = frames;
    m_aheadKnown = true;
}

void CaptureTimeline::flush(CaptureStream& out)  // real-time
{
    while (m_blockCount > 0)
        release(out, false);
    m_levelKnown = m_engineLevelKnown = m_serverLevelKnown = false;
}

void CaptureTimeline::begin()  // real-time
{
    m_begun = true;
    // A hole right after the first few milliseconds: the sound before it goes.
    std::int64_t highest = held(0).offset;
    for (std::size_t j = 1; j < m_blockCount && held(j).start - held(0).start <= kHeadFrames; ++j) {
        std::int64_t lowest = held(j).offset;
        for (std::size_t i = j + 1; i < m_blockCount; ++i)
            lowest = std::min(lowest, held(i).offset);
        if (lowest - highest > kGapFrames) {
            while (j-- > 0)
                drop();
            break;
        }
        highest = std::max(highest, held(j).offset);
    }
    if (steadyStamp(&m_nextStamp))
        return;
    // Each held block judges where the first frame lies on the engine clock; the middle one wins.
    // Guesses count only when the server gave no word for any held block.
    double offset = 0.0;
    if (!engineOffset(INT64_MAX, false, &offset))
        engineOffset(INT64_MAX, true, &offset);
    m_nextStamp = static_cast<std::int64_t>(offset) + held(0).start;
}

bool CaptureTimeline::steadyStamp(std::int64_t* stamp) const  // real-time
{
    if (!m_aheadKnown)
        return false;
    std::int64_t soonest = INT64_MAX;
    for (std::size_t i = 0; i < m_blockCount; ++i)
        soonest = std::min(soonest, held(i).offset);
    // The soonest arrival, less the frames counted before it, is when the count's frame 0 left
    // the microphone on the steady clock. The engine clock against the steady one as last told:
    // a server stands still for a moment as a new stream joins it, and what is sung from then on
    // goes with the music as it is heard after that.
    *stamp = soonest + m_ahead + held(0).start;
    return true;
}

bool CaptureTimeline::engineOffset(std::int64_t upTo, bool guesses,
                                   double* offset) const  // real-time
{
    Judgements judged{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < m_blockCount && n < judged.size(); ++i)
        if ((held(i).judged || guesses) && held(i).offset <= upTo)
            judged[n++] = held(i).engine - held(i).start;
    return middle(judged, n, offset);
}

bool CaptureTimeline::serverOffset(double* behind) const  // real-time
{
    Judgements told{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < m_blockCount && n < told.size(); ++i)
        if (held(i).behindKnown)
            told[n++] = held(i).behind;
    return middle(told, n, behind);
}

void CaptureTimeline::drop()  // real-time
{
    const std::size_t frames = m_blocks[m_blockHead].frames;
    m_sampleHead = (m_sampleHead + frames) % kCapacityFrames;
    m_heldFrames -= frames;
    m_blockHead = (m_blockHead + 1) % kCapacityBlocks;
    --m_blockCount;
}

void CaptureTimeline::release(CaptureStream& out, bool judge)  // real-time
{
    if (!m_begun)
        begin();
    const Block block = m_blocks[m_blockHead];
    if (judge) {
        // The lowest offset from this block on: a rise that all of them keep is a hole.
        std::int64_t lowest = block.offset;
        for (std::size_t i = 1; i < m_blockCount; ++i)
            lowest = std::min(lowest, held(i).offset);
        const double low = static_cast<double>(lowest);
        // Where the engine clock puts the held blocks against the count: it moves with lost
        // sound, not with sound that comes later for good (the server's queue grew).
        double engine = 0.0;
        const bool engineKnown = engineOffset(INT64_MAX, false, &engine);
        // Where the server's own time stands: it falls behind when the server stood still.
        double server = 0.0;
        const bool serverKnown = serverOffset(&server);
        bool rose = false;
        if (!m_levelKnown) {
            // The level is that of the blocks that arrived soonest, before any rise.
            m_levelKnown = true;
            m_level = low;
            m_engineLevelKnown = engineOffset(lowest + kGapFrames / 2, false, &m_engineLevel);
        } else if (low - m_level > static_cast<double>(kGapFrames)) {
            const auto lost = static_cast<std::int64_t>(low - m_level + 0.5);
            const bool confirmed = engineKnown && m_engineLevelKnown
                                   && engine - m_engineLevel > static_cast<double>(lost) / 2.0;
            const bool stoodStill = serverKnown && m_serverLevelKnown
                                    && server - m_serverLevel > static_cast<double>(lost) / 2.0;
            if (confirmed && !stoodStill && lost <= kLongestGapFrames) {
                out.fillGap(static_cast<std::size_t>(lost), m_nextStamp);
                m_nextStamp += lost;
                m_engineLevel += static_cast<double>(lost);
            }
            m_level = low;
            rose = true;
        } else if (low < m_level) {
            m_level = low;  // sound arrives sooner than ever seen: the level was high
        } else {
            m_level += kDriftFollow * (low - m_level);
        }
        if (serverKnown && (!m_serverLevelKnown || rose || server < m_serverLevel)) {
            // First told, or moved on with the arrivals, or less behind than ever seen.
            m_serverLevelKnown = true;
            m_serverLevel = server;
        } else if (serverKnown) {
            m_serverLevel += kDriftFollow * (server - m_serverLevel);
        }
        if (engineKnown && !m_engineLevelKnown) {
            m_engineLevelKnown = true;
            m_engineLevel = engine;
        } else if (engineKnown) {
            m_engineLevel += kDriftFollow * (engine - m_engineLevel);
        }
    }
    push(out, block.frames);
    m_blockHead = (m_blockHead + 1) % kCapacityBlocks;
    --m_blockCount;
}

void CaptureTimeline::push(CaptureStream& out, std::size_t frames)  // real-time
{
    while (frames > 0) {
        const std::size_t n = std::min(frames, kCapacityFrames - m_sampleHead);
        out.pushCaptured(m_samples.data() + m_sampleHead * m_channels, n, m_nextStamp);
        m_nextStamp += static_cast<std::int64_t>(n);
        m_sampleHead = (m_sampleHead + n) % kCapacityFrames;
        m_heldFrames -= n;
        frames -= n;
    }
}

}  // namespace tunelarke
