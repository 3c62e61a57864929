#include "buffers/SignalDelayBuffer.h"

#include "buffers/ChannelCount.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kolu
{

namespace
{
int checkedDelay (float delay)
{
    if (!std::isfinite (delay) || delay < 0.0f)
        throw std::invalid_argument ("A delay line needs a delay of zero samples or more");
    return static_cast<int> (delay);
}

} // namespace

SignalDelayBuffer::SignalDelayBuffer (int numChannelsToUse, float delay)
    : numChannels (checkedChannelCount (numChannelsToUse, "A delay line")), delaySamples (checkedDelay (delay))
{
    queues.reserve (static_cast<std::size_t> (numChannels));
    for (int c = 0; c < numChannels; ++c)
        queues.push_back (std::make_unique<FixedQueue<double>> (delaySamples));
}

int SignalDelayBuffer::ProcessBlock (int numSamples, float** channels)
{
    if (numSamples <= 0 || numChannels == 0 || delaySamples == 0)
        return std::max (0, numSamples);

    // A full queue hands out its oldest sample before it takes the new one, so each sample
    // waits exactly delaySamples samples. All queues fill in step; channel 0 decides.
    int missing = 0;
    for (int j = 0; j < numSamples; ++j)
    {
        const bool full = queues[0]->count == delaySamples;
        if (!full)
            ++missing;

        for (int c = 0; c < numChannels; ++c)
        {
            auto& queue = *queues[static_cast<std::size_t> (c)];
            const double sample = channels[c][j];
            if (full)
                channels[c][j - missing] = static_cast<float> (queue.pop());
            queue.push (sample);
        }
    }
    return numSamples - missing;
}

void SignalDelayBuffer::clear() noexcept
{
    for (auto& queue : queues)
        queue->clear();
}

} // namespace kolu
