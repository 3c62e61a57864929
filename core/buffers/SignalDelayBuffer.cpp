#include "buffers/SignalDelayBuffer.h"

#include "buffers/ChannelCount.h"
#include "buffers/DelayRingPass.h"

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
    : numChannels (checkedChannelCount (numChannelsToUse, "A delay line")), delaySamples (checkedDelay (delay)),
      ringPass (DelayRingPass::fastest())
{
    queues.reserve (static_cast<std::size_t> (numChannels));
    for (int c = 0; c < numChannels; ++c)
        queues.push_back (std::make_unique<FixedQueue<double>> (delaySamples));
}

int SignalDelayBuffer::ProcessBlock (int numSamples, float** channels)
{
    if (numSamples <= 0 || numChannels == 0 || delaySamples == 0)
        return std::max (0, numSamples);

    // All queues fill in step; channel 0 decides. The first samples only fill the line; from
    // then on each sample hands out the one delaySamples before it. A full queue is a ring whose
    // next slot holds the oldest sample: it is read and overwritten in place, a stretch of the
    // ring at a time, instead of by a pop and a push per sample.
    const int missing = std::min (numSamples, delaySamples - queues[0]->count);
    for (int c = 0; c < numChannels; ++c)
    {
        auto& queue = *queues[static_cast<std::size_t> (c)];
        float* samples = channels[c];
        for (int j = 0; j < missing; ++j)
            queue.push (samples[j]);

        int slot = queue.readIndex + 1 == delaySamples ? 0 : queue.readIndex + 1;
        double* ring = queue.buffer.data();
        for (int j = missing; j < numSamples;)
        {
            const int stretch = std::min (numSamples - j, delaySamples - slot);
            ringPass (ring + slot, samples + j, samples + j - missing, stretch);
            j += stretch;
            slot += stretch;
            if (slot == delaySamples)
                slot = 0;
        }
        if (numSamples > missing)
        {
            const int last = slot == 0 ? delaySamples - 1 : slot - 1;
            queue.readIndex = last;
            queue.writeIndex = last;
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
