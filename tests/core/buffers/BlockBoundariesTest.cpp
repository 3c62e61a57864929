/*
 * Checks BlockBoundaries against BlockProcessor by driving both with the same feed of calls and
 * realigns. feedBoth fills one channel with each sample's stream index, so a block from the
 * processor's listener shows its first and last index directly. BlockBoundaries instead reports
 * sample ranges within the current call, then a completion. Its owner therefore keeps the first
 * index of the first range and the last index of the latest range. Both sides record the call in
 * which each block completed, and the tests require identical sequences, for hand-made cases and
 * for random feeds with occasional realigns.
 */
#include "buffers/BlockBoundaries.h"
#include "buffers/BlockProcessor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace block_boundaries_test
{

using namespace kolu;

namespace
{
// A completed block as its owner saw it: the call it came in and the first and last stream sample.
struct Completed
{
    // The index of the call during which the block was handed out, counted from 0 for each feed.
    int call;
    int first, last;
    bool operator== (const Completed&) const = default;
};

std::ostream& operator<< (std::ostream& out, const Completed& b)
{
    return out << "call " << b.call << ": [" << b.first << ", " << b.last << "]";
}

// One step of a feed: a call of `samples` samples, or, when `realignTo` is not negative, a realign
// with that skip before the call.
struct Step
{
    int samples;
    // -1 means no realign. A value of 0 or more realigns both sides with that skip before the
    // call.
    int realignTo = -1;
};

// The same feed through a BlockProcessor and through BlockBoundaries, whose owner keeps only the
// first and last stream sample of the block it gathers: the blocks and the calls they come in.
void feedBoth (int blockLength, const std::vector<Step>& steps, std::vector<Completed>& fromProcessor,
               std::vector<Completed>& fromBoundaries)
{
    // Block length in seconds times a rate of 1 gives blockLength samples, on a single channel.
    BlockProcessor processor (static_cast<float> (blockLength), 1.0f, 1);
    BlockBoundaries boundaries (blockLength);
    int call = 0;
    processor.AddListener (
        [&] (int n, float** block) {
            fromProcessor.push_back ({ call, int (block[0][0]), int (block[0][n - 1]) });
        });

    // first at -1 means nothing has been gathered for the pending block yet, so the next range
    // sets it.
    int first = -1;
    int last = -1;
    int streamPosition = 0;
    std::vector<float> samples;
    for (const auto& step : steps)
    {
        if (step.realignTo >= 0)
        {
            processor.realign (step.realignTo);
            boundaries.realign (step.realignTo);
            // A realign discards a partly gathered block, so the first index must be taken afresh
            // from the next range.
            first = -1;
        }
        samples.resize (static_cast<std::size_t> (std::max (0, step.samples)));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float> (streamPosition + static_cast<int> (i));
        float* channels[]{ samples.data() };
        // A call of 0 samples still reaches both sides, which lets a full block held at the end of
        // the previous input stay pending.
        processor.ProcessBlock (step.samples, channels);
        boundaries.process (
            step.samples,
            [&] (int start, int count)
            {
                // start and count index this call's buffer. A block spread over several calls
                // arrives as several ranges.
                if (first < 0)
                    first = int (samples[(std::size_t) start]);
                last = int (samples[(std::size_t) (start + count - 1)]);
            },
            [&]
            {
                // This records the current call number, which is compared with the one the
                // processor's listener recorded for the same block.
                fromBoundaries.push_back ({ call, first, last });
                first = -1;
            });
        streamPosition += static_cast<int> (samples.size());
        ++call;
    }
}
} // namespace

TEST (BlockBoundaries, CutsAndHandsOutExactlyAsTheBlockProcessorDoes)
{
    struct Case
    {
        const char* label;
        int blockLength;
        std::vector<Step> steps;
    };
    // Example for the second row (blocks of 8): 5 + 3 fills 0..7 at the end of call 1, so it is
    // handed out in call 2. Call 3 covers 10..23, hands out 8..15 and holds 16..23 until call 4.
    const std::vector<Case> cases{
        { "calls of the block length: each block waits for the next call", 8, { { 8 }, { 8 }, { 8 }, { 1 } } },
        { "a block ending with a call that started it elsewhere", 8, { { 5 }, { 3 }, { 2 }, { 14 }, { 1 } } },
        { "several blocks in one call, the last ending with it", 8, { { 32 }, { 0 }, { 1 } } },
        { "single samples", 3, { { 1 }, { 1 }, { 1 }, { 1 }, { 1 }, { 1 }, { 1 } } },
        { "a realign drops a full block not yet handed out", 8, { { 8 }, { 4, 3 }, { 20 } } },
        { "a skip longer than a call", 8, { { 3 }, { 5, 10 }, { 4 }, { 30 } } },
        { "a skip that ends with a call", 8, { { 6, 6 }, { 9 }, { 0, 0 }, { 16 }, { 1 } } },
        { "blocks of one sample", 1, { { 3 }, { 1 }, { 2, 1 }, { 1 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        std::vector<Completed> expected, actual;
        feedBoth (c.blockLength, c.steps, expected, actual);
        // A feed producing no blocks would make the equality check prove nothing.
        EXPECT_FALSE (expected.empty());
        EXPECT_EQ (actual, expected);
    }
}

TEST (BlockBoundaries, RandomFeedsAndRealignsMatchTheBlockProcessor)
{
    std::mt19937 random (20261213u);
    for (const int blockLength : { 1, 7, 960, 3840 })
    {
        SCOPED_TRACE ("block length " + std::to_string (blockLength));
        std::uniform_int_distribution<int> length (0, 3 * blockLength);
        std::uniform_int_distribution<int> skip (0, blockLength);
        std::vector<Step> steps;
        for (int i = 0; i < 400; ++i)
            steps.push_back ({ length (random), random() % 23 == 0 ? skip (random) : -1 });
        std::vector<Completed> expected, actual;
        feedBoth (blockLength, steps, expected, actual);
        // Enough blocks must come out for the comparison to mean something at every block length.
        EXPECT_GT (expected.size(), 50u);
        EXPECT_EQ (actual, expected);
    }
}

} // namespace block_boundaries_test
