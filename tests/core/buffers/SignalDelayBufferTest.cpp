/*
 * Tests SignalDelayBuffer, which delays multichannel audio in place by a whole number of samples.
 * ProcessBlock returns how many leading samples of the block are valid output. The helper feed
 * copies slices of each channel into scratch blocks, passes pointers to them and keeps only the
 * first written samples, which is how a caller consumes the result. The cases check exact lag,
 * that block splitting does not matter, that clear restarts the lag, empty input, rejected sizes
 * and allocation-free processing.
 */
#include "buffers/SignalDelayBuffer.h"

#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace signal_delay_buffer_test
{

using namespace kolu;

namespace
{
// Feeds blocks of the given lengths through the line and returns the concatenated output of
// every channel.
std::vector<std::vector<float>> feed (SignalDelayBuffer& line, const std::vector<std::vector<float>>& input,
                                      const std::vector<int>& blockLengths)
{
    // output grows by written samples per block, so it ends up D samples shorter than the input in
    // total.
    std::vector<std::vector<float>> output (input.size());
    // The block holds copies because ProcessBlock overwrites the samples it is given.
    std::vector<std::vector<float>> block (input.size());
    std::vector<float*> pointers (input.size());
    std::size_t start = 0;
    for (int n : blockLengths)
    {
        for (std::size_t c = 0; c < input.size(); ++c)
        {
            // Each channel of input must hold at least the sum of blockLengths samples, or this
            // reads past its end.
            block[c].assign (input[c].begin() + static_cast<std::ptrdiff_t> (start),
                             input[c].begin() + static_cast<std::ptrdiff_t> (start) + n);
            pointers[c] = block[c].data();
        }
        // One written count serves every channel, so all channels advance together.
        const int written = line.ProcessBlock (n, pointers.data());
        for (std::size_t c = 0; c < input.size(); ++c)
            output[c].insert (output[c].end(), block[c].begin(), block[c].begin() + written);
        start += static_cast<std::size_t> (n);
    }
    return output;
}

std::vector<float> ramp (int from, int to)
{
    // Both ends are included: ramp (1, 5) gives 1, 2, 3, 4, 5, and ramp (14, 14) gives a single
    // 14.
    std::vector<float> values (static_cast<std::size_t> (to - from + 1));
    std::iota (values.begin(), values.end(), static_cast<float> (from));
    return values;
}
} // namespace

// The line lags by exactly D samples, so that it lines up with a chain whose latency is D
// (the first D samples give nothing, then sample j comes out when sample j + D goes in).
TEST (SignalDelayBuffer, LagsByExactlyTheDelay)
{
    struct Case
    {
        float delay;
        std::vector<int> blocks;
        std::vector<int> expectedCounts;
        const char* label;
    };
    // Expected counts follow from the running total minus D. For D 600 the totals are 256 and 512,
    // both below the delay, so nothing comes out; at 768 the output is 768 − 600 = 168, and each
    // later full block gives all 256.
    const Case cases[]{
        { 3.0f, { 5, 2 }, { 2, 2 }, "D 3: 1..5 gives 1, 2; then 6, 7 gives 3, 4" },
        { 3.0f, { 3, 1, 1 }, { 0, 1, 1 }, "D 3: nothing until the fourth sample" },
        { 3.9f, { 5 }, { 2 }, "a fractional delay is truncated" },
        { 1.0f, { 1, 1, 4 }, { 0, 1, 4 }, "D 1: one sample late" },
        { 0.0f, { 4, 3 }, { 4, 3 }, "D 0 passes straight through" },
        { 600.0f, { 256, 256, 256, 256 }, { 0, 0, 168, 256 }, "D 600 in host-sized blocks" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SignalDelayBuffer line (2, c.delay);
        const int total = std::accumulate (c.blocks.begin(), c.blocks.end(), 0);
        const auto left = ramp (1, total);
        // The right channel counts down through negative values, so output taken from the wrong
        // channel cannot match.
        const auto right = ramp (-total, -1);

        // Feed block by block to check each count, then the streams as a whole.
        std::size_t start = 0;
        std::vector<float> outLeft, outRight;
        for (std::size_t b = 0; b < c.blocks.size(); ++b)
        {
            const auto n = static_cast<std::size_t> (c.blocks[b]);
            std::vector<float> l (left.begin() + static_cast<std::ptrdiff_t> (start),
                                  left.begin() + static_cast<std::ptrdiff_t> (start + n));
            std::vector<float> r (right.begin() + static_cast<std::ptrdiff_t> (start),
                                  right.begin() + static_cast<std::ptrdiff_t> (start + n));
            float* channels[]{ l.data(), r.data() };
            const int written = line.ProcessBlock (c.blocks[b], channels);
            EXPECT_EQ (written, c.expectedCounts[b]) << "block " << b;
            outLeft.insert (outLeft.end(), l.begin(), l.begin() + written);
            outRight.insert (outRight.end(), r.begin(), r.begin() + written);
            start += n;
        }
        // The cast truncates 3.9 to 3, matching the line. The whole output must equal the input
        // without its last D samples.
        const auto delay = static_cast<std::size_t> (c.delay);
        EXPECT_EQ (outLeft, std::vector<float> (left.begin(), left.end() - static_cast<std::ptrdiff_t> (delay)));
        EXPECT_EQ (outRight, std::vector<float> (right.begin(), right.end() - static_cast<std::ptrdiff_t> (delay)));
    }
}

TEST (SignalDelayBuffer, RandomBlocksGiveTheSameStreamAsOneBlock)
{
    const auto noise = kolu::test::makeWhiteNoise (5000, 1.0);
    std::mt19937 random (3);
    std::uniform_int_distribution<int> length (1, 700);
    std::vector<int> blocks;
    // Random lengths from 1 to 700 are clipped to what is left, so the blocks add up to exactly
    // 5000.
    for (int left = 5000; left > 0;)
    {
        blocks.push_back (std::min (left, length (random)));
        left -= blocks.back();
    }

    // Two separate lines with the same delay, so the single-block run starts from a fresh state.
    SignalDelayBuffer blockwise (1, 590.0f), whole (1, 590.0f);
    const auto blockwiseOutput = feed (blockwise, { noise }, blocks);
    EXPECT_EQ (blockwiseOutput, feed (whole, { noise }, { 5000 }));
    // 5000 − 590 leaves 4410 samples, which must be the first 4410 of the noise.
    EXPECT_EQ (blockwiseOutput[0], std::vector<float> (noise.begin(), noise.end() - 590));
}

TEST (SignalDelayBuffer, ClearStartsTheLagAgain)
{
    SignalDelayBuffer line (1, 4.0f);
    feed (line, { ramp (1, 10) }, { 10 });
    line.clear();

    // D - 1 and then D samples after emptying still give nothing; the next gives the first.
    EXPECT_TRUE (feed (line, { ramp (11, 13) }, { 3 })[0].empty());
    EXPECT_TRUE (feed (line, { ramp (14, 14) }, { 1 })[0].empty());
    // The three samples plus 14 make four after clear, which equals D and gives nothing. 15 and 16
    // then bring out 11 and 12, so nothing fed before clear ever reappears.
    EXPECT_EQ (feed (line, { ramp (15, 16) }, { 2 })[0], (std::vector<float>{ 11.0f, 12.0f }));
}

TEST (SignalDelayBuffer, NothingHappensWithoutSamplesOrChannels)
{
    SignalDelayBuffer line (1, 2.0f);
    float sample = 1.0f;
    float* channels[]{ &sample };
    // A count of zero or less returns 0 and must leave the channel data untouched.
    EXPECT_EQ (line.ProcessBlock (0, channels), 0);
    EXPECT_EQ (line.ProcessBlock (-5, channels), 0);
    EXPECT_EQ (sample, 1.0f);

    SignalDelayBuffer noChannels (0, 10.0f);
    // With no channels, a null pointer array is accepted and all 8 samples count as written.
    EXPECT_EQ (noChannels.ProcessBlock (8, nullptr), 8);
}

TEST (SignalDelayBuffer, RefusesImpossibleSizes)
{
    // A negative, NaN or infinite delay, or a negative channel count, is refused at construction.
    EXPECT_THROW (SignalDelayBuffer (1, -1.0f), std::invalid_argument);
    EXPECT_THROW (SignalDelayBuffer (1, std::nanf ("")), std::invalid_argument);
    EXPECT_THROW (SignalDelayBuffer (1, INFINITY), std::invalid_argument);
    EXPECT_THROW (SignalDelayBuffer (-1, 10.0f), std::invalid_argument);
}

TEST (SignalDelayBuffer, ProcessAndClearNeverAllocate)
{
    SignalDelayBuffer line (2, 590.0f);
    auto left = kolu::test::makeWhiteNoise (1024, 1.0);
    auto right = left;
    float* channels[]{ left.data(), right.data() };
    // The allocation guard checks ProcessBlock and clear directly. Any storage for 590 samples of
    // delay over two channels must therefore already exist after construction.
    KOLU_EXPECT_NO_ALLOCATION (line.ProcessBlock (1024, channels));
    KOLU_EXPECT_NO_ALLOCATION (line.clear());
}

} // namespace signal_delay_buffer_test
