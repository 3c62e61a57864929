#include "limiting/BrickWallLimiter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace brick_wall_limiter_channels_test
{

using namespace kolu;

namespace
{
using Channels = std::vector<std::vector<float>>;

// 1 ms at 48 kHz: a look-ahead of 80 samples, so the delay line is 79 samples long and a few
// hundred samples run through it many times.
constexpr float rate = 48000.0f;
constexpr float lookAheadMs = 1.0f;
constexpr float averagingMs = 1.0f;

/** What came out of the limited channels, appended block by block, and the detection-only buffers
    as each block left them. */
struct ChannelRun
{
    Channels samples, gains;
    std::vector<std::vector<float>> detectionOnlyAfter;
};

/** Feeds every channel through the limiter in blocks whose lengths cycle through blockLengths, with
    a Reset before the block that starts at resetAt (none when negative). Only the limited channels
    get a gains buffer; with firstGainsOnly only the first does, the others pass null (and their
    gains stay empty). */
ChannelRun runInBlocks (BrickWallLimiter& limiter, const Channels& input, const std::vector<int>& blockLengths,
                        int resetAt = -1, bool firstGainsOnly = false)
{
    const auto numChannels = input.size();
    const auto numLimited = (std::size_t) (limiter.numChannels - limiter.numDetectionOnlyChannels);
    const int total = (int) input[0].size();
    ChannelRun run{ Channels (numLimited), Channels (numLimited), {} };
    Channels block (numChannels, std::vector<float> ((std::size_t) limiter.maxBlockSize));
    Channels gains (numLimited, std::vector<float> ((std::size_t) limiter.maxBlockSize));
    std::vector<float*> blockPointers, gainPointers;
    for (auto& channel : block)
        blockPointers.push_back (channel.data());
    for (auto& channel : gains)
        gainPointers.push_back (firstGainsOnly && !gainPointers.empty() ? nullptr : channel.data());

    std::size_t next = 0;
    for (int start = 0; start < total;)
    {
        if (start == resetAt)
            limiter.Reset();
        const int n = std::min (blockLengths[next++ % blockLengths.size()], total - start);
        for (std::size_t c = 0; c < numChannels; ++c)
            std::copy_n (input[c].begin() + start, n, block[c].begin());
        // A gain the limiter fails to write shows as this value, which it never gives.
        for (auto& channel : gains)
            std::fill (channel.begin(), channel.end(), -1.0f);
        const int written = limiter.ProcessBlock (n, blockPointers.data(), gainPointers.data());
        for (std::size_t c = 0; c < numLimited; ++c)
        {
            run.samples[c].insert (run.samples[c].end(), block[c].begin(), block[c].begin() + written);
            if (gainPointers[c] != nullptr)
                run.gains[c].insert (run.gains[c].end(), gains[c].begin(), gains[c].begin() + written);
        }
        for (std::size_t c = numLimited; c < numChannels; ++c)
            run.detectionOnlyAfter.emplace_back (block[c].begin(), block[c].begin() + n);
        start += n;
    }
    return run;
}

/** What a plain delay of `delay` samples gives for input that restarts at `resetAt`: each stretch
    loses its first `delay` samples. */
std::vector<float> delayedReference (const std::vector<float>& input, int delay, int resetAt)
{
    std::vector<float> out;
    const auto appendStretch = [&] (int from, int to)
    {
        if (to - from > delay)
            out.insert (out.end(), input.begin() + from, input.begin() + to - delay);
    };
    if (resetAt < 0)
        appendStretch (0, (int) input.size());
    else
    {
        appendStretch (0, resetAt);
        appendStretch (resetAt, (int) input.size());
    }
    return out;
}
} // namespace

//==============================================================================
TEST (BrickWallLimiterChannels, DelayLineHandsOutEverySampleOnceWhateverTheBlockLengths)
{
    // Far below the ceiling the gain is exactly 1, so the output is the input delayed, bit for bit.
    const int delay = BrickWallLimiter (rate, 1, 1, lookAheadMs, averagingMs).lookAheadSamples - 1;
    ASSERT_EQ (delay, 79);
    struct Case
    {
        std::vector<int> blockLengths;
        const char* label;
    };
    const Case cases[] = {
        { { 1 }, "one sample at a time" },
        { { delay - 1 }, "one less than the delay" },
        { { delay }, "exactly the delay" },
        { { delay + 1 }, "one more than the delay" },
        { { 2 * delay + 3 }, "more than twice the delay" },
        { { 1, delay, 0, delay + 1, 7, 2 * delay + 3, delay - 1, 300 }, "mixed, with an empty block" },
    };
    const auto programme = kolu::test::makeWhiteNoise (3000, 0.5, 17);
    const Channels input{ programme, kolu::test::makeSine (rate, 997.0, 0.25, programme.size()) };
    for (const auto& c : cases)
        for (const int resetAt : { -1, 0, 1000 })
        {
            SCOPED_TRACE (std::string (c.label) + ", reset at " + std::to_string (resetAt));
            BrickWallLimiter limiter (rate, 400, 2, lookAheadMs, averagingMs);
            limiter.SetCeilingDb (20.0);
            // Before a reset the line holds other samples, which must never come out after it.
            if (resetAt == 0)
                runInBlocks (limiter, Channels (2, std::vector<float> (37, 0.9f)), { 37 });
            // A reset that does not fall on a block start happens at the next one.
            int reset = resetAt;
            if (resetAt > 0)
            {
                int start = 0;
                for (std::size_t i = 0; start < resetAt; ++i)
                    start += c.blockLengths[i % c.blockLengths.size()];
                reset = start;
            }
            const auto run = runInBlocks (limiter, input, c.blockLengths, reset);
            for (std::size_t channel = 0; channel < 2; ++channel)
            {
                const auto expected = delayedReference (input[channel], delay, reset);
                EXPECT_EQ (run.samples[channel], expected);
                EXPECT_EQ (run.gains[channel], std::vector<float> (expected.size(), 1.0f));
            }
        }
}

TEST (BrickWallLimiterChannels, DetectionOnlyChannelsShapeTheGainButAreNeitherDelayedNorChanged)
{
    // The audio stays under the ceiling; the detection-only channel carries bursts far over it.
    const std::size_t length = 6000;
    auto bursts = kolu::test::makeSine (rate, 1500.0, 4.0, length);
    for (std::size_t i = 0; i < length; ++i)
        if ((i / 700) % 2 == 1)
            bursts[i] = 0.0f;
    const Channels input{ kolu::test::makeWhiteNoise (length, 0.5, 3), kolu::test::makeSine (rate, 440.0, 0.5, length),
                          bursts };
    const std::vector<int> blockLengths{ 1, 64, 79, 80, 263, 400, 5 };

    // Against the same limiter that treats the channel as audio: the audio and its gains are the
    // same to the bit, so dropping the channel's own audio path changes nothing the owner hears.
    BrickWallLimiter detecting (rate, 400, 3, lookAheadMs, averagingMs, 1);
    BrickWallLimiter full (rate, 400, 3, lookAheadMs, averagingMs);
    for (auto* limiter : { &detecting, &full })
        limiter->SetCeilingDb (-1.0);
    const auto run = runInBlocks (detecting, input, blockLengths, 3000);
    const auto reference = runInBlocks (full, input, blockLengths, 3000);
    for (std::size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ (run.samples[c], reference.samples[c]) << "channel " << c;
        EXPECT_EQ (run.gains[c], reference.gains[c]) << "channel " << c;
    }
    EXPECT_LT (*std::min_element (run.gains[0].begin(), run.gains[0].end()), 0.5f)
        << "the bursts of the detection-only channel lower the gain";

    // The detection-only buffer is read, never written.
    std::vector<float> after;
    for (const auto& block : run.detectionOnlyAfter)
        after.insert (after.end(), block.begin(), block.end());
    EXPECT_EQ (after, bursts);
}

TEST (BrickWallLimiterChannels, DetectionOnlyCountOutsideTheChannelsIsRefused)
{
    struct Case
    {
        int channels, detectionOnly;
    };
    for (const auto& c : { Case{ 2, -1 }, Case{ 2, 3 }, Case{ 0, 1 } })
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels, " + std::to_string (c.detectionOnly) + " detected");
        EXPECT_THROW (BrickWallLimiter (rate, 64, c.channels, lookAheadMs, averagingMs, c.detectionOnly),
                      std::invalid_argument);
    }
    for (const auto& c : { Case{ 2, 0 }, Case{ 3, 1 }, Case{ 1, 1 } })
        EXPECT_NO_THROW (BrickWallLimiter (rate, 64, c.channels, lookAheadMs, averagingMs, c.detectionOnly));
}

// Every limited channel is delayed and multiplied by the one gain of its sample, rounded once to
// single precision: the gains each channel reports are the same, and each output sample is the
// delayed input times its reported gain, whatever the block lengths and channel counts, across a
// Reset and with a detection-only channel that shapes the gain.
TEST (BrickWallLimiterChannels, EveryLimitedChannelGetsTheOneGainTimesItsDelayedSamples)
{
    struct Case
    {
        int channels, detectionOnly;
        std::vector<int> blockLengths;
    };
    const Case cases[] = {
        { 1, 0, { 400 } },
        { 2, 0, { 1, 64, 79, 80, 0, 263, 400, 5 } },
        { 3, 1, { 80, 17, 400 } },
        { 5, 0, { 263, 78, 1, 300 } },
    };
    const std::size_t length = 6000;
    const int resetAt = 3000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels, " + std::to_string (c.detectionOnly) +
                      " detection-only, " + std::to_string (c.blockLengths.size()) + " block lengths");
        Channels input;
        for (int channel = 0; channel < c.channels; ++channel)
            input.push_back (channel % 2 == 0 ? kolu::test::makeWhiteNoise (length, 2.0, (std::uint32_t) channel + 5)
                                              : kolu::test::makeSine (rate, 440.0 + 300.0 * channel, 1.5, length));
        BrickWallLimiter limiter (rate, 400, c.channels, lookAheadMs, averagingMs, c.detectionOnly);
        limiter.SetCeilingDb (-1.0);

        // Blocks start where the lengths add up to; the Reset falls on the first start at or after resetAt.
        int reset = 0;
        for (std::size_t i = 0; reset < resetAt; ++i)
            reset += c.blockLengths[i % c.blockLengths.size()];
        const auto run = runInBlocks (limiter, input, c.blockLengths, reset);

        const int delay = limiter.lookAheadSamples - 1;
        const auto numLimited = (std::size_t) (c.channels - c.detectionOnly);
        ASSERT_EQ (run.gains.size(), numLimited);
        EXPECT_LT (*std::min_element (run.gains[0].begin(), run.gains[0].end()), 0.5f) << "the signal is limited";
        for (std::size_t channel = 0; channel < numLimited; ++channel)
        {
            const auto delayed = delayedReference (input[channel], delay, reset);
            ASSERT_EQ (run.samples[channel].size(), delayed.size()) << "channel " << channel;
            EXPECT_EQ (run.gains[channel], run.gains[0]) << "channel " << channel;
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < delayed.size(); ++i)
                if (run.samples[channel][i] != delayed[i] * run.gains[channel][i])
                    ++wrong;
            EXPECT_EQ (wrong, 0u) << "channel " << channel;
        }
    }
}

// An owner that reads only the first channel's gains (they are every channel's) may pass null for the
// others: every channel is limited as before and the first channel's gains are the same.
TEST (BrickWallLimiterChannels, GainsLeftOutForLaterChannelsChangeNothingElse)
{
    struct Case
    {
        int channels, detectionOnly;
        std::vector<int> blockLengths;
    };
    const Case cases[] = {
        { 2, 0, { 1, 64, 79, 80, 0, 263, 400, 5 } },
        { 3, 1, { 80, 17, 400 } },
        { 5, 0, { 263, 78, 1, 300 } },
    };
    const std::size_t length = 6000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels, " + std::to_string (c.detectionOnly) +
                      " detection-only");
        Channels input;
        for (int channel = 0; channel < c.channels; ++channel)
            input.push_back (channel % 2 == 0 ? kolu::test::makeWhiteNoise (length, 2.0, (std::uint32_t) channel + 9)
                                              : kolu::test::makeSine (rate, 300.0 + 200.0 * channel, 1.5, length));
        BrickWallLimiter all (rate, 400, c.channels, lookAheadMs, averagingMs, c.detectionOnly);
        BrickWallLimiter firstOnly (rate, 400, c.channels, lookAheadMs, averagingMs, c.detectionOnly);
        const auto expected = runInBlocks (all, input, c.blockLengths, 3000);
        const auto run = runInBlocks (firstOnly, input, c.blockLengths, 3000, true);

        EXPECT_EQ (run.samples, expected.samples);
        ASSERT_FALSE (run.gains.empty());
        EXPECT_EQ (run.gains[0], expected.gains[0]);
        EXPECT_LT (*std::min_element (run.gains[0].begin(), run.gains[0].end()), 0.5f) << "the signal is limited";
    }
}

} // namespace brick_wall_limiter_channels_test
