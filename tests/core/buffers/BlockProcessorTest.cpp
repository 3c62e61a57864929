/*
 * Tests of BlockProcessor, which gathers incoming calls of any length into blocks of a length set
 * at construction and hands each full block to its listeners in order. BlockFixture feeds a
 * two-channel stream whose samples carry their stream index, so the first and last samples of each
 * block show exactly which stretch of the stream it holds. The tests cover rounding of the block
 * length, and the rule that a block ending with a call's input is held until a later sample
 * arrives. They also cover skipping via samplesToSkip and realign, rejection of invalid arguments,
 * listener order with in-place writes, and ProcessBlock under the allocation check.
 */
#include "buffers/BlockProcessor.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace block_processor_test
{

using namespace kolu;

namespace
{
// A block as a listener saw it: its length and the first and last sample of each channel.
struct SeenBlock
{
    int length;
    std::vector<float> first, last;
};

// Two channels: channel 0 counts 0, 1, 2, ... and channel 1 the negatives, so every block shows
// which stream samples it holds.
class BlockFixture : public ::testing::Test
{
protected:
    // The listener copies the length and the edge samples out during the call, so nothing keeps
    // the block pointers afterwards.
    void SetUp() override
    {
        processor.AddListener (
            [this] (int n, float** block) {
                seen.push_back ({ n, { block[0][0], block[1][0] }, { block[0][n - 1], block[1][n - 1] } });
            });
    }

    // Feeds the next numSamples samples of the stream.
    void feed (int numSamples)
    {
        // The buffers are resized to exactly numSamples on each call. A count of 0 still makes a
        // call.
        left.resize (static_cast<std::size_t> (numSamples));
        right.resize (static_cast<std::size_t> (numSamples));
        for (int i = 0; i < numSamples; ++i)
        {
            left[static_cast<std::size_t> (i)] = static_cast<float> (streamPosition + i);
            right[static_cast<std::size_t> (i)] = -static_cast<float> (streamPosition + i);
        }
        float* channels[]{ left.data(), right.data() };
        processor.ProcessBlock (numSamples, channels);
        streamPosition += numSamples;
    }

    // Every expected block must be 960 samples long, the length of 0.02 s at 48 kHz. It must also
    // match the given first and last index, negated on channel 1.
    void expectBlocks (const std::vector<std::pair<int, int>>& spans)
    {
        ASSERT_EQ (seen.size(), spans.size());
        for (std::size_t b = 0; b < spans.size(); ++b)
        {
            SCOPED_TRACE ("block " + std::to_string (b));
            EXPECT_EQ (seen[b].length, 960);
            EXPECT_EQ (seen[b].first, (std::vector<float>{ float (spans[b].first), -float (spans[b].first) }));
            EXPECT_EQ (seen[b].last, (std::vector<float>{ float (spans[b].second), -float (spans[b].second) }));
        }
    }

    // 0.02 s at 48000 Hz gives 960-sample blocks, on two channels.
    BlockProcessor processor{ 0.02f, 48000.0f, 2 };
    std::vector<SeenBlock> seen;
    std::vector<float> left, right;
    int streamPosition = 0;
};
} // namespace

// 0.6f lies just above 0.6, so at 192 kHz the single-precision product rounds to a float above
// 115200 and the block gets one more sample; 0.02f lies below 0.02, so 20 ms blocks never do.
TEST (BlockProcessor, BlockLengthIsTheRoundedUpProductInSinglePrecision)
{
    struct Case
    {
        float seconds, rate;
        int length;
    };
    // 44100.5 shows the rounding up: 0.02 times it is just over 882, so the length is 883.
    const Case cases[]{
        { 0.02f, 44100.0f, 882 },   { 0.02f, 48000.0f, 960 },    { 0.02f, 32000.0f, 640 },    { 0.02f, 22050.0f, 441 },
        { 0.02f, 192000.0f, 3840 }, { 0.6f, 192000.0f, 115201 }, { 0.6f, 220500.0f, 132300 }, { 0.02f, 44100.5f, 883 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.seconds) + " s at " + std::to_string (c.rate));
        EXPECT_EQ (BlockProcessor (c.seconds, c.rate, 1).getBlockLength(), c.length);
    }
}

TEST_F (BlockFixture, TwoThousandSamplesGiveTwoBlocksAnd80Pending)
{
    feed (2000);
    expectBlocks ({ { 0, 959 }, { 960, 1919 } });
    // 2000 = 960 + 960 + 80. The second block ends before the input does, so it is handed out at
    // once and 80 samples stay pending.
    EXPECT_EQ (processor.filledSamples, 80);
}

TEST_F (BlockFixture, ABlockEndingWithTheInputWaitsForTheNextSample)
{
    feed (1920);
    expectBlocks ({ { 0, 959 } });
    // The second block is full but held, so filledSamples reads 960, not 0.
    EXPECT_EQ (processor.filledSamples, 960);

    feed (0); // no samples: still pending
    expectBlocks ({ { 0, 959 } });

    feed (1);
    expectBlocks ({ { 0, 959 }, { 960, 1919 } });
    EXPECT_EQ (processor.filledSamples, 1);
}

// One rule for both ways a block can fill: one that ends exactly with a call's input waits for
// the next sample, whether it filled within that call or was started by an earlier one.
TEST_F (BlockFixture, ABlockEndingWithTheInputWaitsWhicheverWayItFilled)
{
    struct Case
    {
        const char* name;
        std::vector<int> feeds;
        int blocksAfterFeeds;
    };
    const Case cases[]{
        { "960 at once", { 960 }, 0 },
        { "500 then 460", { 500, 460 }, 0 },
        { "500, 400 then 60", { 500, 400, 60 }, 0 },
        { "100 then 1820", { 100, 1820 }, 1 },
        { "500 then 461", { 500, 461 }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.realign (0);
        seen.clear();
        streamPosition = 0;
        for (int n : c.feeds)
            feed (n);
        const int fed = streamPosition;
        ASSERT_EQ (static_cast<int> (seen.size()), c.blocksAfterFeeds);
        // This counts everything fed minus the blocks handed out, so a held full block counts as
        // 960 here.
        EXPECT_EQ (processor.filledSamples, fed - 960 * c.blocksAfterFeeds);

        feed (1); // the first sample after the block hands it out
        ASSERT_EQ (static_cast<int> (seen.size()), fed / 960);
        // Blocks handed out total fed / 960: one for 961, two for 1920, and the last one ends at
        // index 960 * (fed / 960) - 1.
        EXPECT_EQ (seen.back().last[0], float (960 * (fed / 960) - 1));
    }
}

TEST_F (BlockFixture, SkippedSamplesAreDroppedBeforeBlocksForm)
{
    processor.samplesToSkip = 500;
    feed (300);
    EXPECT_TRUE (seen.empty());
    EXPECT_EQ (processor.samplesToSkip, 200);
    EXPECT_EQ (processor.filledSamples, 0);

    // The first 200 of these samples use up the rest of the skip. The remaining 1000 give block
    // 500..1459 and leave 40 pending.
    feed (1200);
    expectBlocks ({ { 500, 1459 } });
    EXPECT_EQ (processor.filledSamples, 40);
    EXPECT_EQ (processor.samplesToSkip, 0);
}

TEST_F (BlockFixture, RealignDropsThePendingBlockAndSkipsToTheBoundary)
{
    feed (700);
    // The 700 pending samples are dropped and 260 more are skipped, so the next block starts at
    // stream index 960. Feeding 700..2699 then hands out 960..1919 and holds 780.
    processor.realign (260);
    feed (2000);
    expectBlocks ({ { 960, 1919 } });
    EXPECT_EQ (processor.filledSamples, 2700 - 1920);
    // A negative skip is rejected with invalid_argument.
    EXPECT_THROW (processor.realign (-1), std::invalid_argument);
}

TEST_F (BlockFixture, NonPositiveCountsChangeNothing)
{
    processor.samplesToSkip = 10;
    feed (0);
    left.assign (4, 0.0f);
    right.assign (4, 0.0f);
    float* channels[]{ left.data(), right.data() };
    // Neither a zero nor a negative count consumes the pending skip or touches the listeners.
    processor.ProcessBlock (-5, channels);
    EXPECT_EQ (processor.samplesToSkip, 10);
    EXPECT_EQ (processor.filledSamples, 0);
    EXPECT_TRUE (seen.empty());
}

TEST_F (BlockFixture, RandomFeedsGiveConsecutiveBlocks)
{
    std::mt19937 random (21);
    std::uniform_int_distribution<int> length (1, 3000);
    while (streamPosition < 100000)
        feed (length (random));

    // Every block that ended before the last sample fed has been handed out, in order.
    ASSERT_GE (static_cast<int> (seen.size()), (streamPosition - 1) / 960);
    for (std::size_t b = 0; b < seen.size(); ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        const auto first = static_cast<float> (b * 960);
        EXPECT_EQ (seen[b].first[0], first);
        EXPECT_EQ (seen[b].last[0], first + 959.0f);
        EXPECT_EQ (seen[b].last[1], -(first + 959.0f));
    }
}

TEST (BlockProcessor, ListenersAreCalledInTheOrderAddedAndMayOverwriteTheBlock)
{
    BlockProcessor processor (0.001f, 8000.0f, 1); // blocks of 8
    std::vector<std::string> calls;
    processor.AddListener (
        [&] (int n, float** block)
        {
            calls.push_back ("first saw " + std::to_string (block[0][0]));
            // The second listener sees the -1 written by the first. The final check requires the
            // caller's buffer to keep 9 at index 8, so the block that listeners see is not the
            // input array.
            std::fill (block[0], block[0] + n, -1.0f);
        });
    processor.AddListener ([&] (int, float** block)
                           { calls.push_back ("second saw " + std::to_string (block[0][0])); });

    std::vector<float> input (20);
    std::iota (input.begin(), input.end(), 1.0f);
    float* channels[]{ input.data() };
    processor.ProcessBlock (20, channels);

    // 20 samples give blocks 1..8 and 9..16. Each is handed out because the input runs past it,
    // and 17..20 stay pending.
    EXPECT_EQ (calls, (std::vector<std::string>{ "first saw 1.000000", "second saw -1.000000", "first saw 9.000000",
                                                 "second saw -1.000000" }));
    EXPECT_EQ (input[8], 9.0f) << "the caller's buffers are never written";
}

TEST (BlockProcessor, RefusesWhatCouldNeverWork)
{
    EXPECT_THROW (BlockProcessor (0.0f, 48000.0f, 1), std::invalid_argument);
    EXPECT_THROW (BlockProcessor (-0.02f, 48000.0f, 1), std::invalid_argument);
    // The rejected cases are zero or negative seconds, a NaN rate, a negative channel count and an
    // empty listener.
    EXPECT_THROW (BlockProcessor (0.02f, std::nanf (""), 1), std::invalid_argument);
    EXPECT_THROW (BlockProcessor (0.02f, 48000.0f, -1), std::invalid_argument);

    BlockProcessor processor (0.02f, 48000.0f, 1);
    EXPECT_THROW (processor.AddListener (BlockProcessor::Listener{}), std::invalid_argument);
}

TEST (BlockProcessor, NoChannelsStillCountsBlocks)
{
    BlockProcessor processor (0.02f, 48000.0f, 0);
    int blocks = 0;
    processor.AddListener ([&] (int, float**) { ++blocks; });
    // With no channels, a null channel array is accepted, and samples are still counted into
    // blocks: 2000 gives two.
    processor.ProcessBlock (2000, nullptr);
    EXPECT_EQ (blocks, 2);
}

TEST (BlockProcessor, ProcessBlockNeverAllocates)
{
    BlockProcessor processor (0.02f, 48000.0f, 2);
    float sum = 0.0f;
    processor.AddListener ([&sum] (int, float** block) { sum += block[0][0]; });
    std::vector<float> left (4096, 0.5f), right (4096, 0.25f);
    float* channels[]{ left.data(), right.data() };
    KOLU_EXPECT_NO_ALLOCATION (processor.ProcessBlock (4096, channels));
    KOLU_EXPECT_NO_ALLOCATION (processor.ProcessBlock (100, channels));
    // 4096 samples hand out four full blocks, each starting with 0.5, so the sum is 2.0. The next
    // 100 samples leave 356 pending and add nothing.
    EXPECT_EQ (sum, 2.0f);
}

} // namespace block_processor_test
