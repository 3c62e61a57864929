#pragma once

#include <algorithm>

namespace kolu
{

/** Samples a stream at position must still pass before the next boundary of blocks of blockLength samples
    (0 on a boundary). */
constexpr unsigned long long samplesUntilBoundary (unsigned long long position, unsigned long long blockLength) noexcept
{
    return (blockLength - position % blockLength) % blockLength;
}

/** The block cutting of BlockProcessor without its copies, for owners that keep only a summary of
    each block (a running maximum, a running sum) and can build it from the caller's buffers as the
    samples pass.

    The boundaries are BlockProcessor's, to the sample and to the call: after the skipped samples,
    block k covers samples k * blockLength to (k + 1) * blockLength - 1, and a block that ends
    exactly with a call's input is not complete in that call but at the start of the next call that
    brings at least one sample. Owners that swap a BlockProcessor for this class hand out the same
    blocks at the same moments. */
class BlockBoundaries
{
public:
    /** Blocks of blockLength samples (at least 1). [message thread] */
    explicit BlockBoundaries (int blockLengthToUse) noexcept : blockLength (std::max (1, blockLengthToUse)) {}

    /** Passes numSamples samples of the stream: calls take (start, count) for every stretch of
        this call's input that belongs to the block being gathered and completed() each time that
        block is complete, in stream order. [audio thread] */
    template <typename Take, typename Completed>
    void process (int numSamples, Take&& take, Completed&& completed)
    {
        if (numSamples <= 0)
            return;
        if (samplesToSkip >= numSamples)
        {
            samplesToSkip -= numSamples;
            return;
        }

        int position = samplesToSkip;
        samplesToSkip = 0;
        // Complete since the end of the last call, which had no sample after it.
        if (filledSamples == blockLength)
        {
            completed();
            filledSamples = 0;
        }

        while (position < numSamples)
        {
            const int count = std::min (blockLength - filledSamples, numSamples - position);
            take (position, count);
            filledSamples += count;
            position += count;
            if (filledSamples == blockLength && position < numSamples)
            {
                completed();
                filledSamples = 0;
            }
        }
    }

    /** Drops the block being gathered and skips the next samplesUntilBoundary samples (none for a
        negative count), as BlockProcessor::realign does. [audio thread] */
    void realign (int samplesUntilBoundary) noexcept
    {
        samplesToSkip = std::max (0, samplesUntilBoundary);
        filledSamples = 0;
    }

    /** Samples per block. [any thread] */
    int getBlockLength() const noexcept { return blockLength; }

private:
    int blockLength;
    int samplesToSkip = 0;
    int filledSamples = 0;
};

} // namespace kolu
