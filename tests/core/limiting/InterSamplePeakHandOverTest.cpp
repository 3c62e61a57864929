#include "limiting/BrickWallLimiter.h"
#include "limiting/InterSamplePeakChannel.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace inter_sample_peak_hand_over_test
{

using namespace kolu;

// The limiting chain can hand the limiter the peaks the inter-sample peak detector found over the
// audio channels and its own channel in one pass, instead of the detector channel for the limiter
// to search again. Both ways must limit to the same bit: the peaks decide every gain.

namespace
{
using Channels = std::vector<std::vector<float>>;

// 4 ms at 96 kHz: short enough for many look-aheads in a few thousand samples.
constexpr float rate = 96000.0f;
constexpr float lookAheadMs = 4.0f;
constexpr float averagingMs = 1.0f;
constexpr int maxBlock = 600;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float largest = std::numeric_limits<float>::max();
constexpr float tiny = std::numeric_limits<float>::denorm_min();

/** The bits of every limited sample and gain, appended block by block. */
struct Run
{
    std::vector<std::uint32_t> samples, gains;
};

/** Limits the channels in blocks whose lengths cycle through blockLengths, with a reset of the
    detector and the limiter before the block that starts at resetAt: either with the detector
    channel as the limiter's last, detection-only channel, or with the detector's peaks handed over. */
Run limit (const Channels& input, const std::vector<int>& blockLengths, int resetAt, bool handOverPeaks)
{
    const int numAudio = (int) input.size();
    const int total = (int) input[0].size();
    InterSamplePeakChannel detector (numAudio, maxBlock);
    BrickWallLimiter limiter (rate, maxBlock, numAudio + 1, lookAheadMs, averagingMs, 1);
    limiter.SetCeilingDb (-3.0);

    Channels block ((std::size_t) numAudio + 1, std::vector<float> (maxBlock));
    Channels gains ((std::size_t) numAudio, std::vector<float> (maxBlock));
    std::vector<float*> blockPointers, gainPointers;
    for (auto& channel : block)
        blockPointers.push_back (channel.data());
    for (auto& channel : gains)
        gainPointers.push_back (channel.data());

    Run run;
    std::size_t next = 0;
    for (int start = 0; start < total;)
    {
        if (start == resetAt)
        {
            detector.reset();
            limiter.Reset();
        }
        const int n = std::min (blockLengths[next++ % blockLengths.size()], total - start);
        for (int c = 0; c < numAudio; ++c)
            std::copy_n (input[(std::size_t) c].begin() + start, n, block[(std::size_t) c].begin());
        int written = 0;
        if (handOverPeaks)
        {
            // The peaks go by turns into the limiter's own input and into a buffer of the owner's.
            float* const peaks = next % 2 == 0 ? limiter.PeakInput() : blockPointers.back();
            detector.processPeaks (n, blockPointers.data(), peaks);
            written = limiter.ProcessBlockWithPeaks (n, blockPointers.data(), peaks, gainPointers.data());
        }
        else
        {
            detector.process (n, blockPointers.data(), blockPointers.back());
            written = limiter.ProcessBlock (n, blockPointers.data(), gainPointers.data());
        }
        for (int c = 0; c < numAudio; ++c)
            for (int k = 0; k < written; ++k)
            {
                run.samples.push_back (std::bit_cast<std::uint32_t> (block[(std::size_t) c][(std::size_t) k]));
                run.gains.push_back (std::bit_cast<std::uint32_t> (gains[(std::size_t) c][(std::size_t) k]));
            }
        start += n;
    }
    return run;
}

/** Loud noise with the given values scattered over it, each at a few places in every channel. */
Channels noiseWith (int numChannels, const std::vector<float>& values, std::uint32_t seed)
{
    constexpr std::size_t length = 5000;
    Channels channels;
    std::mt19937 random (seed);
    std::uniform_int_distribution<std::size_t> place (0, length - 1);
    for (int c = 0; c < numChannels; ++c)
    {
        auto channel = kolu::test::makeWhiteNoise (length, 1.5, seed + (std::uint32_t) c);
        for (int copy = 0; copy < 6; ++copy)
            for (const float value : values)
                channel[place (random)] = value;
        channels.push_back (std::move (channel));
    }
    return channels;
}

/** Quiet noise in which every channel carries the same magnitudes at the same samples, with signs
    that agree or differ, and runs of zeros of both signs: ties for the first channel to win. */
Channels ties (int numChannels)
{
    constexpr std::size_t length = 5000;
    const auto base = kolu::test::makeWhiteNoise (length, 2.0, 11);
    Channels channels ((std::size_t) numChannels, base);
    for (int c = 1; c < numChannels; ++c)
        for (std::size_t i = 0; i < length; ++i)
        {
            if ((i / 50 + (std::size_t) c) % 3 == 0)
                channels[(std::size_t) c][i] = -base[i];
            if ((i / 200) % 5 == 4)
                channels[(std::size_t) c][i] = (i % 2 == 0) ? 0.0f : -0.0f;
        }
    for (std::size_t i = 0; i < length; ++i)
        if ((i / 200) % 5 == 4)
            channels[0][i] = (i % 3 == 0) ? -0.0f : 0.0f;
    return channels;
}
/** Loud noise in which, once, the first channel's sample is minus the largest float while its own
    half-way point overflows (the detector passes it over) and the second channel is near the largest
    float with the other sign: the detector's value, raised and clamped to the largest float, ties
    in magnitude with the first channel's sample, which must win. */
Channels clampedTie()
{
    constexpr std::size_t length = 6000;
    Channels channels{ kolu::test::makeWhiteNoise (length, 1.5, 41), kolu::test::makeWhiteNoise (length, 1.5, 42) };
    constexpr std::size_t k = 700;
    channels[0][k - 4] = largest;
    channels[0][k - 3] = largest;
    channels[0][k] = -largest;
    channels[1][k] = largest / 1.01f;
    return channels;
}

struct Case
{
    std::string name;
    std::function<Channels()> input;
};

/** Signals that reach every choice of the peak search: limiting, ties, signs, non-finite values,
    values where the headroom overflows and the smallest values. */
std::vector<Case> edgeCases()
{
    return {
        { "loud pink noise, stereo",
          [] {
              return Channels{ kolu::test::makePinkNoise (6000, 3.0, 1), kolu::test::makePinkNoise (6000, 2.0, 2) };
          } },
        { "a tone near the top of the band, mono",
          [] { return Channels{ kolu::test::makeSine (rate, 0.24 * rate, 1.8, 6000) }; } },
        { "equal magnitudes and signed zeros, stereo", [] { return ties (2); } },
        { "equal magnitudes and signed zeros, three channels", [] { return ties (3); } },
        { "non-finite values, stereo",
          [] {
              return noiseWith (2, { notANumber, -notANumber, inf, -inf }, 21);
          } },
        { "values near the largest float, where the headroom overflows, stereo",
          [] {
              return noiseWith (2, { largest, -largest, largest / 1.01f, -largest / 1.02f, 1.0e38f }, 31);
          } },
        { "a sample at the largest float tying the detector's clamped value, stereo", [] { return clampedTie(); } },
        { "subnormal values in silence, three channels",
          []
          {
              Channels channels (3, std::vector<float> (4000, 0.0f));
              for (std::size_t i = 0; i < 4000; i += 37)
                  channels[i % 3][i] = (i % 2 == 0) ? tiny : -tiny * 3.0f;
              return channels;
          } },
    };
}

const std::vector<int> blockLengths{ 1, 7, 8, 9, 333, 600, 64, 15, 17 };
} // namespace

TEST (InterSamplePeakHandOver, LimitsToTheBitAsTheDetectorChannelDoes)
{
    for (const auto& c : edgeCases())
    {
        SCOPED_TRACE (c.name);
        const auto input = c.input();
        const int resetAt = (int) input[0].size() / 2 + 3;
        const auto reference = limit (input, blockLengths, resetAt, false);
        const auto handedOver = limit (input, blockLengths, resetAt, true);
        ASSERT_FALSE (reference.samples.empty());
        EXPECT_TRUE (handedOver.samples == reference.samples);
        EXPECT_TRUE (handedOver.gains == reference.gains);
    }
}

// The peaks themselves against the rule the limiter's own search follows over the channels and then
// the detector channel: a finite value strictly larger in magnitude replaces the one found so far,
// starting from 0. Some choices (which of two equal magnitudes of opposite signs wins at the largest
// float) do not change what the limiter does with them, so they are pinned here.
TEST (InterSamplePeakHandOver, PeaksAreThoseTheLimiterFindsOverTheChannelsAndTheDetector)
{
    const auto bitsOf = [] (const std::vector<float>& values)
    {
        std::vector<std::uint32_t> bits;
        for (const float value : values)
            bits.push_back (std::bit_cast<std::uint32_t> (value));
        return bits;
    };
    for (const auto& c : edgeCases())
    {
        SCOPED_TRACE (c.name);
        const auto input = c.input();
        const auto numChannels = input.size();
        const int total = (int) input[0].size();
        InterSamplePeakChannel plain ((int) numChannels, maxBlock), withSamples ((int) numChannels, maxBlock);
        std::vector<float> detector (maxBlock), peaks (maxBlock);
        std::vector<float> expected, found;
        std::vector<const float*> block (numChannels);
        std::size_t next = 0;
        for (int start = 0; start < total;)
        {
            const int n = std::min (blockLengths[next++ % blockLengths.size()], total - start);
            for (std::size_t ch = 0; ch < numChannels; ++ch)
                block[ch] = input[ch].data() + start;
            plain.process (n, block.data(), detector.data());
            withSamples.processPeaks (n, block.data(), peaks.data());
            for (int k = 0; k < n; ++k)
            {
                float peak = 0.0f;
                const auto consider = [&peak] (float value)
                {
                    if (std::abs (value) <= largest && std::abs (value) > std::abs (peak))
                        peak = value;
                };
                for (std::size_t ch = 0; ch < numChannels; ++ch)
                    consider (block[ch][k]);
                consider (detector[(std::size_t) k]);
                expected.push_back (peak);
            }
            found.insert (found.end(), peaks.begin(), peaks.begin() + n);
            start += n;
        }
        EXPECT_TRUE (bitsOf (found) == bitsOf (expected));
    }
}

TEST (InterSamplePeakHandOver, MissingOrTooManyPeaksAreRefused)
{
    BrickWallLimiter limiter (rate, maxBlock, 2, lookAheadMs, averagingMs, 1);
    std::vector<float> audio (maxBlock + 1, 0.5f), gains (maxBlock + 1), peaks (maxBlock + 1, 0.5f);
    float* samples[] = { audio.data() };
    float* gainPointers[] = { gains.data() };
    EXPECT_THROW (limiter.ProcessBlockWithPeaks (16, samples, nullptr, gainPointers), std::invalid_argument);
    EXPECT_THROW (limiter.ProcessBlockWithPeaks (maxBlock + 1, samples, peaks.data(), gainPointers),
                  std::invalid_argument);
    EXPECT_EQ (limiter.ProcessBlockWithPeaks (0, samples, nullptr, gainPointers), 0);
    EXPECT_EQ (audio, std::vector<float> (maxBlock + 1, 0.5f)) << "a refused block leaves the samples alone";
}

} // namespace inter_sample_peak_hand_over_test
