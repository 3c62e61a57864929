#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <stdexcept>

namespace kolu
{

/** The mean square of consecutive blocks of one signal that arrives in calls of any length.

    A full block is handed out when the first sample after it arrives. The squares (exact in double
    precision) are summed in lanes by their position in the block, so the sum runs on vectors and does
    not depend on how the stream was cut into calls. Nothing is allocated. */
class BlockMeanSquare
{
public:
    /** Blocks of blockLength samples (std::invalid_argument below one). [message thread] */
    explicit BlockMeanSquare (int blockLengthToUse) : blockLength (blockLengthToUse)
    {
        if (blockLength < 1)
            throw std::invalid_argument ("A block mean square needs blocks of at least one sample");
    }

    /** Feeds numSamples samples, calling onBlock (meanSquare) for every block that is full and has a
        sample after it. [audio thread] */
    template <typename OnBlock>
    void add (const float* samples, int numSamples, OnBlock&& onBlock) noexcept
    {
        const auto addSquare = [this, samples] (int lane, int k) noexcept
        { lanes[(std::size_t) lane] += static_cast<double> (samples[k]) * samples[k]; };
        for (int k = 0; k < numSamples;)
        {
            // An overfull block (addWithinBlock used wrongly) is handed out too, so the loop cannot stall.
            if (filled >= blockLength)
            {
                onBlock (sum() / blockLength);
                lanes.fill (0.0);
                filled = 0;
            }
            const int end = k + std::min (numSamples - k, blockLength - filled);
            const int offset = filled - k; // sample k lies at k + offset in the block
            for (; k < end && (k + offset) % laneCount != 0; ++k)
                addSquare ((k + offset) % laneCount, k);
            for (; k + laneCount <= end; k += laneCount)
                for (int lane = 0; lane < laneCount; ++lane)
                    addSquare (lane, k + lane);
            for (; k < end; ++k)
                addSquare ((k + offset) % laneCount, k);
            filled = k + offset;
        }
    }

    /** True when numSamples more samples hand out no block in that call, so that they may be added
        with addWithinBlock. [audio thread] */
    bool handsOutNoBlockWithin (int numSamples) const noexcept { return numSamples <= blockLength - filled; }

    /** Feeds numSamples samples that hand out no block (handsOutNoBlockWithin) through addSquares
        (lanes, firstLane), which must add the square of the call's sample k, exact in double precision,
        to lanes[(firstLane + k) % laneCount], one sample after the other in each lane, as add does: a
        pass that has other work to do over the same samples can so add them in the same loop. [audio thread] */
    template <typename AddSquares>
    void addWithinBlock (int numSamples, AddSquares&& addSquares) noexcept
    {
        assert (handsOutNoBlockWithin (numSamples));
        addSquares (lanes.data(), filled % laneCount);
        filled += numSamples;
    }

    static constexpr int laneCount = 8;

    /** Drops the block under way. [audio thread] */
    void reset() noexcept
    {
        lanes.fill (0.0);
        filled = 0;
    }

private:
    double sum() const noexcept
    {
        return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    }

    int blockLength;
    int filled = 0;
    std::array<double, laneCount> lanes{};
};

} // namespace kolu
