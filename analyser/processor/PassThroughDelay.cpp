/*
 * Delays each channel by a fixed number of samples through its own ring and writes into output
 * buffers sized in advance, so process never allocates. prepare sizes everything and must run
 * before process. One ring position is shared by all channels.
 */
#include "PassThroughDelay.h"

#include <algorithm>

namespace kolu
{

void PassThroughDelay::prepare (int channelsToUse, int delay, int blockSize)
{
    numChannels = std::max (0, channelsToUse);
    delaySamples = std::max (0, delay);
    maxBlockSize = std::max (0, blockSize);
    position = 0;
    // Rings start silent, so the first delaySamples output samples are zeros.
    rings.assign ((std::size_t) numChannels, std::vector<float> ((std::size_t) delaySamples, 0.0f));
    outputs.assign ((std::size_t) numChannels, std::vector<float> ((std::size_t) maxBlockSize, 0.0f));
}

void PassThroughDelay::process (const float* const* channels, int n, int numSamples) noexcept
{
    // Input channels beyond the prepared count and samples beyond the prepared block size are
    // dropped.
    n = std::min (n, numChannels);
    numSamples = std::clamp (numSamples, 0, maxBlockSize);
    if (delaySamples == 0)
    {
        for (int c = 0; c < n; ++c)
            std::copy_n (channels[c], numSamples, outputs[(std::size_t) c].data());
        return;
    }

    // In stretches that end at the ring's end: each sample leaves the slot that the one entering takes.
    for (int c = 0; c < n; ++c)
    {
        float* ring = rings[(std::size_t) c].data();
        float* out = outputs[(std::size_t) c].data();
        const float* in = channels[c];
        int slot = position;
        for (int done = 0; done < numSamples;)
        {
            // For example, with delay 4, position 3 and 6 samples, the runs are 1 sample at slot
            // 3, then 4 at slots 0–3, then 1 at slot 0, and the position ends at (3+6)%4 = 1.
            const int run = std::min (numSamples - done, delaySamples - slot);
            std::copy_n (ring + slot, run, out + done);
            std::copy_n (in + done, run, ring + slot);
            done += run;
            slot += run;
            if (slot == delaySamples)
                slot = 0;
        }
    }
    position = (position + numSamples) % delaySamples;
}

} // namespace kolu
