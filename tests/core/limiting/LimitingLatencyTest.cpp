/*
 * Checks that the latency limitingLatencyInSamples reports for an upsampler, a limiter look-ahead
 * and a downsampler matches what that chain really delays. The first test pins the count at four
 * rates, the second refuses argument sets that do not form a chain, and the third runs both paths
 * block by block. Each case builds its own Resampler pair from chooseOversamplingFactor, so the
 * counts follow whatever factor that picks for the rate.
 */
#include "limiting/LimitingLatency.h"
#include "buffers/SignalDelayBuffer.h"
#include "resampling/OversamplingFactor.h"
#include "resampling/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace limiting_latency_test
{

using namespace kolu;

TEST (LimitingLatency, TenMillisecondsOfLookAheadAtTheOversampledRate)
{
    // lookAheadSamples is the limiter's L at its oversampled rate: 10 ms rounded up to whole
    // groups of 20 sub-blocks of 50 microseconds (1980 at 192 kHz, 2420 at 220.5 kHz).
    struct Case
    {
        float rate;
        int lookAheadSamples;
        int latency;
    };
    // At 192 kHz the expected latency, 1979, equals lookAheadSamples - 1, the limiter's own lag,
    // with nothing added by resampling. At 96 kHz the sum is 48 + 989 + 48 = 1085.
    const Case cases[]{
        { 48000.0f, 1980, 590 },
        { 44100.0f, 2420, 579 },
        { 96000.0f, 1980, 48 + 989 + 48 },
        { 192000.0f, 1980, 1979 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate));
        const int factor = chooseOversamplingFactor (c.rate, true);
        Resampler up (c.rate, c.rate * static_cast<float> (factor), 512);
        // The downsampler must accept everything the upsampler emits for a full block of 512,
        // hence 512 * factor.
        Resampler down (c.rate * static_cast<float> (factor), c.rate, 512 * factor);
        EXPECT_EQ (limitingLatencyInSamples (up, c.lookAheadSamples, down), c.latency);
    }
}

TEST (LimitingLatency, RefusesWhatIsNotAChain)
{
    // Each call changes one argument of an otherwise accepted set: a zero last argument, a zero
    // look-ahead, 190 in place of 192, and a negative first argument.
    EXPECT_THROW (limitingLatencyInSamples (48, 1980, 192, 0), std::invalid_argument);
    EXPECT_THROW (limitingLatencyInSamples (48, 0, 192, 4), std::invalid_argument);
    EXPECT_THROW (limitingLatencyInSamples (48, 1980, 190, 4), std::invalid_argument);
    EXPECT_THROW (limitingLatencyInSamples (-1, 1980, 192, 4), std::invalid_argument);

    Resampler up (48000.0f, 192000.0f, 512), otherUp (48000.0f, 96000.0f, 512);
    Resampler down (192000.0f, 48000.0f, 2048);
    // otherUp runs 48 to 96 kHz, so it does not undo up's 48 to 192 kHz; the next call passes the
    // pair in swapped order.
    EXPECT_THROW (limitingLatencyInSamples (up, 1980, otherUp), std::invalid_argument);
    EXPECT_THROW (limitingLatencyInSamples (down, 1980, up), std::invalid_argument);
}

// The limited path (upsample, a unity-gain stand-in for the limiter that lags lookAheadSamples - 1
// oversampled samples as the limiter does, downsample) and the bypass path (a delay line of the
// latency) must give the same count in every block and the same samples.
TEST (LimitingLatency, LimitedAndBypassPathsLineUpSampleExactly)
{
    struct Case
    {
        float rate;
        int lookAheadSamples;
    };
    const Case cases[]{
        { 22050.0f, 1920 }, { 32000.0f, 1980 }, { 44100.0f, 2420 },  { 48000.0f, 1980 },
        { 88200.0f, 2860 }, { 96000.0f, 1980 }, { 176400.0f, 3740 }, { 192000.0f, 1980 },
        { 48000.0f, 1 },    { 48000.0f, 4 },    { 48000.0f, 5 },     { 44100.0f, 7 },
    };
    constexpr int maxBlock = 512;
    constexpr int length = 30000;
    std::mt19937 random (17);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate) + ", look-ahead " + std::to_string (c.lookAheadSamples));
        const int factor = chooseOversamplingFactor (c.rate, true);
        const float highRate = c.rate * static_cast<float> (factor);
        Resampler up (c.rate, highRate, maxBlock);
        Resampler down (highRate, c.rate, maxBlock * factor);
        SignalDelayBuffer limiterStandIn (1, static_cast<float> (c.lookAheadSamples - 1));
        const int latency = limitingLatencyInSamples (up, c.lookAheadSamples, down);
        SignalDelayBuffer bypass (1, static_cast<float> (latency));

        std::vector<float> input (length);
        for (int i = 0; i < length; ++i)
            input[static_cast<std::size_t> (i)] =
                static_cast<float> (0.4 * std::sin (2.0 * std::numbers::pi * 0.0617 * i) +
                                    0.4 * std::sin (2.0 * std::numbers::pi * 0.3311 * i));

        // Random lengths from 1 to 512 make resampler output counts vary between blocks, so equal
        // counts must hold in every block, not just on average.
        std::uniform_int_distribution<int> blockLength (1, maxBlock);
        std::vector<float> limited (maxBlock), bypassed (maxBlock),
            upsampled (static_cast<std::size_t> (maxBlock * factor));
        double error = 0.0, errorEarly = 0.0, energy = 0.0;
        int total = 0;
        float previousBypassed = 0.0f;

        for (int start = 0; start < length;)
        {
            const int n = std::min (blockLength (random), length - start);
            std::copy (input.begin() + start, input.begin() + start + n, bypassed.begin());
            float* bypassChannels[]{ bypassed.data() };
            const int bypassCount = bypass.ProcessBlock (n, bypassChannels);

            // up may emit up to maxBlock * factor samples, and down is capped at n, the block's
            // own input count.
            int numUp = up.process (input.data() + start, upsampled.data(), n, maxBlock * factor);
            float* upChannels[]{ upsampled.data() };
            numUp = limiterStandIn.ProcessBlock (numUp, upChannels);
            const int limitedCount = down.process (upsampled.data(), limited.data(), numUp, n);

            ASSERT_EQ (limitedCount, bypassCount) << "block at " << start;
            for (int j = 0; j < limitedCount; ++j, ++total)
            {
                // Samples in the filters' start-up are skipped, but previousBypassed is still kept
                // so the shifted comparison has its earlier sample ready.
                if (total < 2048) // switch-on transient of the filters
                {
                    previousBypassed = bypassed[static_cast<std::size_t> (j)];
                    continue;
                }
                const double difference =
                    limited[static_cast<std::size_t> (j)] - bypassed[static_cast<std::size_t> (j)];
                // Comparing against the bypass one sample earlier shows whether a latency off by
                // one would also pass.
                const double differenceEarly = limited[static_cast<std::size_t> (j)] - previousBypassed;
                error += difference * difference;
                errorEarly += differenceEarly * differenceEarly;
                energy += static_cast<double> (bypassed[static_cast<std::size_t> (j)]) *
                          bypassed[static_cast<std::size_t> (j)];
                previousBypassed = bypassed[static_cast<std::size_t> (j)];
            }
            start += n;
        }

        // The delay line holds back latency samples, so exactly length - latency come out by the
        // end.
        EXPECT_EQ (total, length - latency);
        // The 1e-300 keeps the logarithm finite when the paths agree exactly.
        EXPECT_LT (10.0 * std::log10 (error / energy + 1e-300), -120.0);
        EXPECT_GT (10.0 * std::log10 (errorEarly / energy), -60.0) << "one sample apart must not match";
    }
}

} // namespace limiting_latency_test
