/*
 * Checks BlockMeanSquare, which takes samples in calls of any length and hands the mean square of
 * each complete block to a callback. feedInCalls feeds a signal in calls whose lengths cycle
 * through a list, recording each handed-out value with the count of samples fed before that call.
 * The tests compare these values with directly summed squares. They also check that calls routed
 * through addWithinBlock, when handsOutNoBlockWithin allows it, give bit-identical blocks to add
 * alone, and that reset discards the partial block.
 */
#include "limiting/BlockMeanSquare.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace block_mean_square_test
{

using namespace kolu;

namespace
{
/** A mean square handed out, and how many samples had been fed when it was. */
struct HandedOut
{
    double meanSquare;
    // The count of samples fed before the call that handed the value out; fed only grows after add
    // returns.
    int fedSoFar;
};

std::vector<HandedOut> feedInCalls (BlockMeanSquare& blocks, const std::vector<float>& signal,
                                    const std::vector<int>& callLengths)
{
    std::vector<HandedOut> handedOut;
    int fed = 0;
    for (std::size_t call = 0; fed < (int) signal.size(); ++call)
    {
        // The last call is trimmed to what remains: 2000 samples in calls of 7 leave a final call
        // of 5.
        const int n = std::min (callLengths[call % callLengths.size()], (int) signal.size() - fed);
        // The callback captures fed by reference and runs inside add, before fed grows by n.
        blocks.add (signal.data() + fed, n, [&] (double meanSquare) { handedOut.push_back ({ meanSquare, fed }); });
        fed += n;
    }
    return handedOut;
}
} // namespace

TEST (BlockMeanSquare, EveryBlockIsMeasuredWholeOnceTheSampleAfterItHasArrived)
{
    struct Case
    {
        int blockLength;
        std::vector<int> callLengths;
        const char* label;
    };
    const Case cases[] = {
        { 100, { 1 }, "one sample at a time" },
        { 100, { 7 }, "calls that start at every lane" },
        { 100, { 100 }, "calls of one block" },
        { 100, { 101, 99, 0, 3 }, "calls around the block length" },
        { 96, { 1000 }, "several blocks in one call" },
        { 1, { 5, 1 }, "blocks of one sample" },
        { 13, { 4, 9, 26, 2 }, "blocks shorter than the lanes' stride" },
    };
    const auto signal = kolu::test::makeWhiteNoise (2000, 1.0, 11);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        BlockMeanSquare blocks (c.blockLength);
        const auto handedOut = feedInCalls (blocks, signal, c.callLengths);

        // Block b covers samples b * blockLength onwards; it is handed out in the call that brings
        // the sample after it, and none is handed out before that.
        const int complete = ((int) signal.size() - 1) / c.blockLength;
        // A block is handed out only once the sample after it has been fed, so the final block
        // never is: with 2000 samples and blockLength 100, 1999 / 100 = 19 blocks.
        ASSERT_EQ ((int) handedOut.size(), complete);
        for (int b = 0; b < complete; ++b)
        {
            double sum = 0.0;
            for (int i = b * c.blockLength; i < (b + 1) * c.blockLength; ++i)
                sum += (double) signal[(std::size_t) i] * signal[(std::size_t) i];
            // The tolerance is relative, 1e-12 of the expected mean square.
            EXPECT_NEAR (handedOut[(std::size_t) b].meanSquare, sum / c.blockLength, 1e-12 * sum / c.blockLength)
                << "block " << b;
            // The call that hands out block b began no later than sample (b + 1) * blockLength,
            // the first sample after the block.
            EXPECT_LE (handedOut[(std::size_t) b].fedSoFar, (b + 1) * c.blockLength) << "block " << b;
        }
    }
}

// Calls that hand out no block may give their squares to the lanes through addWithinBlock, from the
// lane the call starts at: mixed with add, every block must come out exactly as with add alone.
TEST (BlockMeanSquare, CallsWithinABlockAddedByTheCallerGiveWhatAddGives)
{
    const auto signal = kolu::test::makeWhiteNoise (3000, 1.0, 17);
    for (const auto& callLengths : std::vector<std::vector<int>>{ { 1 }, { 7, 13 }, { 100, 3, 0, 61 }, { 250 } })
    {
        BlockMeanSquare reference (250), mixed (250);
        const auto expected = feedInCalls (reference, signal, callLengths);
        std::vector<HandedOut> handedOut;
        int fed = 0;
        for (std::size_t call = 0; fed < (int) signal.size(); ++call)
        {
            const int n = std::min (callLengths[call % callLengths.size()], (int) signal.size() - fed);
            // Only odd-numbered calls try the caller's path, and only when no block would complete
            // within them, so both paths alternate on the same object.
            if (call % 2 == 1 && mixed.handsOutNoBlockWithin (n))
                mixed.addWithinBlock (n,
                                      [&] (double* lanes, int firstLane)
                                      {
                                          // Adds each square to lane (firstLane + k) modulo
                                          // laneCount, continuing the lane rotation from where add
                                          // left it.
                                          for (int k = 0; k < n; ++k)
                                              lanes[(firstLane + k) % BlockMeanSquare::laneCount] +=
                                                  (double) signal[(std::size_t) (fed + k)] *
                                                  signal[(std::size_t) (fed + k)];
                                      });
            else
                mixed.add (signal.data() + fed, n,
                           [&] (double meanSquare) {
                               handedOut.push_back ({ meanSquare, fed });
                           });
            fed += n;
        }
        ASSERT_EQ (handedOut.size(), expected.size());
        for (std::size_t b = 0; b < expected.size(); ++b)
        {
            // Exact equality: both paths must put the same squares in the same lanes, or the
            // rounding of the sums would differ.
            EXPECT_EQ (handedOut[b].meanSquare, expected[b].meanSquare) << "block " << b;
            EXPECT_EQ (handedOut[b].fedSoFar, expected[b].fedSoFar) << "block " << b;
        }
    }
}

// 25 samples at 3.0 complete blocks 0 and 1, mean square 9.0, when samples 10 and 20 arrive. The
// reset drops samples 20 to 24. Of 11 samples at 0.5, the first 10 form one block of 0.25, handed
// out on the eleventh.
TEST (BlockMeanSquare, ResetDropsTheBlockUnderWayAndRefusesEmptyBlocks)
{
    BlockMeanSquare blocks (10);
    const std::vector<float> loud (25, 3.0f), quiet (11, 0.5f);
    std::vector<double> handedOut;
    const auto collect = [&] (double meanSquare) { handedOut.push_back (meanSquare); };
    blocks.add (loud.data(), 25, collect);
    blocks.reset();
    blocks.add (quiet.data(), 11, collect);
    ASSERT_EQ (handedOut.size(), 3u);
    EXPECT_EQ (handedOut[0], 9.0);
    EXPECT_EQ (handedOut[1], 9.0);
    EXPECT_EQ (handedOut[2], 0.25) << "nothing of the loud samples before the reset";

    // A block length of zero is refused.
    EXPECT_THROW (BlockMeanSquare (0), std::invalid_argument);
}

} // namespace block_mean_square_test
