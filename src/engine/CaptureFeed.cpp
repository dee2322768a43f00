// A recording's sound on its way from a sound server's stream to its capture stream.
#include "CaptureFeed.h"

#include "CaptureStream.h"

#include <algorithm>

namespace tunelarke
{

CaptureFeed::CaptureFeed(std::shared_ptr<CaptureStream> sink)
    : m_sink(std::move(sink)), m_block(kBlockFrames * std::size_t(m_sink->channels()), 0.0f)
{
    m_timeline.prepare(m_sink->channels());
}

void CaptureFeed::deliver(const float* data, std::size_t frames, std::size_t channels,
                          std::int64_t arrival, std::int64_t stamp, bool judged)  // real-time
{
    CaptureStream& sink = *m_sink;
    const auto wanted = static_cast<std::size_t>(sink.channels());
    if (data && channels == wanted) {
        m_timeline.arrive(data, frames, arrival, stamp, judged, sink);
        return;
    }
    // A mono capture takes the input's own channels: their average. (Any other capture gets its
    // own channels from the server; should a server not keep to that, channels go across as they
    // come, the last one repeated.)
    const float scale = 1.0f / static_cast<float>(channels);
    while (frames > 0) {
        const std::size_t n = std::min(frames, kBlockFrames);
        if (!data) {
            std::fill(m_block.begin(), m_block.begin() + std::ptrdiff_t(n * wanted), 0.0f);
        } else if (wanted == 1) {
            for (std::size_t i = 0; i < n; ++i) {
                float sum = 0.0f;
                for (std::size_t c = 0; c < channels; ++c)
                    sum += data[i * channels + c];
                m_block[i] = sum * scale;
            }
        } else {
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t c = 0; c < wanted; ++c)
                    m_block[i * wanted + c] = data[i * channels + std::min(c, channels - 1)];
        }
        if (data)
            data += n * channels;
        m_timeline.arrive(m_block.data(), n, arrival, stamp, judged, sink);
        frames -= n;
        arrival += static_cast<std::int64_t>(n);
        stamp += static_cast<std::int64_t>(n);
    }
}

}  // namespace tunelarke
