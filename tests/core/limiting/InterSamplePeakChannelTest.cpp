#include "limiting/InterSamplePeakChannel.h"

#include "core/simd/ActiveLevels.h"
#include "support/Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace inter_sample_peak_channel_test
{

using namespace kolu;

namespace
{
std::vector<float> sineAt (double cyclesPerSample, double phase, double amplitude, std::size_t length)
{
    std::vector<float> out (length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] =
            static_cast<float> (amplitude * std::sin (2.0 * std::numbers::pi * cyclesPerSample * (double) i + phase));
    return out;
}

std::vector<float> detect (InterSamplePeakChannel& detector, const std::vector<const float*>& channels, int length,
                           int blockSize)
{
    std::vector<float> out ((std::size_t) length);
    std::vector<const float*> block (channels.size());
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        for (std::size_t c = 0; c < channels.size(); ++c)
            block[c] = channels[c] + start;
        detector.process (n, block.data(), out.data() + start);
    }
    return out;
}

float largestMagnitude (const std::vector<float>& values, std::size_t from)
{
    float largest = 0.0f;
    for (std::size_t i = from; i < values.size(); ++i)
        largest = std::max (largest, std::abs (values[i]));
    return largest;
}
/** Noise whose scale changes every 1000 samples, from subnormal to near the largest float; every
    channel's every 50th sample an edge value (zeros of both signs, subnormals, the largest floats, whose
    half-way points overflow, infinities and NaN), in runs of up to four. */
constexpr int noiseWithEdgesLength = 20000;
std::vector<std::vector<float>> noiseWithEdges (int numChannels, std::mt19937& random)
{
    constexpr float largest = std::numeric_limits<float>::max();
    const float edges[] = { 0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            -1.0e-40f,
                            std::numeric_limits<float>::min(),
                            largest,
                            -largest,
                            0.75f * largest,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            1.0f,
                            -1.0f };
    std::uniform_int_distribution<int> edgeOf (0, (int) std::size (edges) - 1);
    std::vector<std::vector<float>> signals;
    for (int c = 0; c < numChannels; ++c)
    {
        auto noise = kolu::test::makeWhiteNoise (noiseWithEdgesLength, 1.0, 11u + (std::uint32_t) c);
        for (int i = 0; i < noiseWithEdgesLength; ++i)
        {
            noise[(std::size_t) i] *= std::pow (10.0f, (float) ((i / 1000) % 13 * 6 - 40));
            if (i % 50 < (i / 50) % 5)
                noise[(std::size_t) i] = edges[edgeOf (random)];
        }
        signals.push_back (std::move (noise));
    }
    return signals;
}

/** The detector's values and the peak finder's over the whole of the channels, in blocks of random length. */
std::pair<std::vector<float>, std::vector<float>> detectInBlocks (InterSamplePeakChannel& detector,
                                                                  InterSamplePeakChannel& peakFinder,
                                                                  const std::vector<const float*>& channels)
{
    constexpr int length = noiseWithEdgesLength;
    std::vector<float> values (length), withSamples (length);
    std::mt19937 blocks (5);
    std::uniform_int_distribution<int> blockLength (1, 700);
    std::vector<const float*> block (channels.size());
    for (int start = 0; start < length;)
    {
        const int n = std::min (blockLength (blocks), length - start);
        for (std::size_t c = 0; c < channels.size(); ++c)
            block[c] = channels[c] + start;
        detector.process (n, block.data(), values.data() + start);
        peakFinder.processPeaks (n, block.data(), withSamples.data() + start);
        start += n;
    }
    return { std::move (values), std::move (withSamples) };
}
} // namespace

// A sine whose samples straddle its crests: the samples alone read it low, the detector within
// 0.05 dB of the crest raised by the headroom, up to a quarter of the rate (oversampling by 2
// leaves nothing above 0.23 in the band).
TEST (InterSamplePeakChannel, ReadsTheCrestsBetweenTheSamples)
{
    struct Case
    {
        double cyclesPerSample;
        double samplesLowByDb; // how far the samples alone read under the crest
    };
    for (const auto& c : { Case{ 1.0 / 12.0, 0.29 }, Case{ 1.0 / 6.0, 1.2 }, Case{ 0.25, 2.9 } })
    {
        // Half a sample between the samples and the crests.
        const double phase = std::numbers::pi / 2 - std::numbers::pi * c.cyclesPerSample;
        const auto sine = sineAt (c.cyclesPerSample, phase, 1.0, 4000);
        InterSamplePeakChannel detector (1, 512);
        const auto out = detect (detector, { sine.data() }, 4000, 512);
        EXPECT_LT (20.0 * std::log10 (largestMagnitude (sine, 100)), -c.samplesLowByDb) << c.cyclesPerSample;
        EXPECT_NEAR (20.0 * std::log10 (largestMagnitude (out, 100)), InterSamplePeakChannel::headroomDb, 0.05)
            << c.cyclesPerSample;
    }
}

TEST (InterSamplePeakChannel, ReadsEveryChannelWithTheHeadroomAndKeepsTheSignOfTheLargest)
{
    const auto left = sineAt (0.01, 0.0, 0.5, 3000);
    const auto right = sineAt (0.037, 1.0, 0.8, 3000);
    InterSamplePeakChannel detector (2, 256);
    const auto out = detect (detector, { left.data(), right.data() }, 3000, 256);
    const float headroom = std::pow (10.0f, InterSamplePeakChannel::headroomDb / 20.0f);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const float largest = std::abs (left[i]) >= std::abs (right[i]) ? left[i] : right[i];
        EXPECT_GE (std::abs (out[i]), std::abs (largest * headroom)) << i;
        // Where no point between the samples is larger, the sample itself is read, with its sign.
        if (std::abs (out[i]) == std::abs (largest * headroom))
        {
            EXPECT_EQ (out[i], largest * headroom) << i;
        }
    }
}

TEST (InterSamplePeakChannel, BlockSizesResetAndBadInput)
{
    const auto sine = sineAt (0.13, 0.4, 0.9, 2000);
    InterSamplePeakChannel whole (1, 2000);
    const auto reference = detect (whole, { sine.data() }, 2000, 2000);

    InterSamplePeakChannel pieces (1, 64);
    EXPECT_EQ (detect (pieces, { sine.data() }, 2000, 7), reference) << "the split into blocks changes nothing";
    pieces.reset();
    EXPECT_EQ (detect (pieces, { sine.data() }, 2000, 64), reference) << "a reset forgets the last block";

    // A non-finite sample is passed over, and so are the half-way points it reaches.
    auto spoiled = sine;
    spoiled[500] = std::numeric_limits<float>::quiet_NaN();
    spoiled[900] = std::numeric_limits<float>::infinity();
    // The largest finite value, raised by the headroom, must not become infinite: the limiter
    // passes infinities over and would no longer see it.
    spoiled[1400] = std::numeric_limits<float>::max();
    InterSamplePeakChannel detector (1, 64);
    const auto read = detect (detector, { spoiled.data() }, 2000, 64);
    for (float value : read)
        EXPECT_TRUE (std::isfinite (value));
    EXPECT_EQ (read[1400], std::numeric_limits<float>::max());

    std::vector<float> out (65);
    const float* channels[] = { sine.data() };
    EXPECT_THROW (detector.process (65, channels, out.data()), std::invalid_argument);
    EXPECT_THROW (detector.process (-1, channels, out.data()), std::invalid_argument);
    EXPECT_THROW (InterSamplePeakChannel (-1, 64), std::invalid_argument);
}

// Short blocks are worked out wholly in the detector's own window; longer ones partly straight from
// the caller's buffers, with a head and a tail in the window. Every split gives the same values as
// blocks of one sample, with non-finite and near-largest samples on the seams.
TEST (InterSamplePeakChannel, EverySplitOfTheStreamGivesTheSameValues)
{
    auto left = sineAt (0.21, 0.3, 1.1, 3000);
    const auto right = sineAt (0.07, 1.9, 0.8, 3000);
    for (const std::size_t at : { 15u, 16u, 17u, 40u, 333u, 1000u, 1001u })
        left[at] = std::numeric_limits<float>::infinity();
    for (const std::size_t at : { 23u, 48u, 700u })
        left[at] = -std::numeric_limits<float>::max();
    const std::vector<const float*> channels{ left.data(), right.data() };

    InterSamplePeakChannel sampleBySample (2, 1);
    const auto reference = detect (sampleBySample, channels, 3000, 1);
    for (const int blockSize : { 6, 7, 8, 15, 16, 17, 23, 31, 32, 33, 47, 100, 333, 1024, 3000 })
    {
        InterSamplePeakChannel detector (2, blockSize);
        const auto read = detect (detector, channels, 3000, blockSize);
        bool same = read.size() == reference.size();
        for (std::size_t i = 0; same && i < read.size(); ++i)
            same = std::memcmp (&read[i], &reference[i], sizeof (float)) == 0;
        EXPECT_TRUE (same) << "blocks of " << blockSize;
    }
}

// The detector is built for each instruction-set level. The values of every level must be the baseline's within
// a few rounding steps of the samples the point is read from, whatever the channel count, on noise at every scale and
// on values at the edges: zeros of both signs, subnormals, the largest floats (whose half-way points overflow),
// infinities and NaN, which every level must pass over alike.
TEST (InterSamplePeakChannel, EveryLevelReadsWhatTheBaselineReads)
{
    const auto levels = kolu::test::activeLevels();
    if (levels.size() < 2)
        GTEST_SKIP() << "only the baseline level runs here";

    constexpr int length = noiseWithEdgesLength;
    std::mt19937 random (77);
    std::vector<double> largestDifference (levels.size(), 0.0);
    for (const int numChannels : { 1, 2, 3 })
    {
        const auto signals = noiseWithEdges (numChannels, random);
        std::vector<const float*> channels;
        for (const auto& signal : signals)
            channels.push_back (signal.data());

        std::vector<std::vector<float>> detected, peaks;
        for (const auto level : levels)
        {
            simd::ThreadLevelLimit limit (level);
            InterSamplePeakChannel detector (numChannels, 700), peakFinder (numChannels, 700);
            auto [values, withSamples] = detectInBlocks (detector, peakFinder, channels);
            detected.push_back (std::move (values));
            peaks.push_back (std::move (withSamples));
        }
        // A value's rounding error scales with the samples its point is read from, which may cancel: the
        // largest finite magnitude among the eight samples of every channel up to it.
        std::vector<double> scales (length, (double) std::numeric_limits<float>::min());
        for (const auto& signal : signals)
            for (int i = 0; i < length; ++i)
                for (int j = std::max (0, i - InterSamplePeakChannel::historyLength); j <= i; ++j)
                    if (std::isfinite (signal[(std::size_t) j]))
                        scales[(std::size_t) i] =
                            std::max (scales[(std::size_t) i], (double) std::abs (signal[(std::size_t) j]));
        for (std::size_t l = 1; l < levels.size(); ++l)
            for (const auto* results : { &detected, &peaks })
                for (std::size_t i = 0; i < (std::size_t) length; ++i)
                {
                    const float expected = (*results)[0][i], actual = (*results)[l][i];
                    ASSERT_EQ (std::isfinite (expected), std::isfinite (actual))
                        << simd::nameOf (levels[l]) << ", " << numChannels << " channels, sample " << i;
                    const double difference = std::abs ((double) actual - (double) expected) / scales[i];
                    largestDifference[l] = std::max (largestDifference[l], difference);
                    ASSERT_LE (difference, 1.0e-6)
                        << simd::nameOf (levels[l]) << ", " << numChannels << " channels, sample " << i << ": "
                        << actual << " against " << expected;
                }
    }
    for (std::size_t l = 1; l < levels.size(); ++l)
        std::cout << "largest relative difference of the detector at " << simd::nameOf (levels[l])
                  << " from the baseline, relative to the samples read: " << largestDifference[l] << "\n";
}

} // namespace inter_sample_peak_channel_test

// Friends of the classes under test, in the namespace the classes name them in.
namespace kolu::test
{
/** Switches a detector to the plain twins built for any processor. */
struct InterSamplePeakChannelPasses
{
    static void usePlain (InterSamplePeakChannel& detector)
    {
        detector.detect = InterSamplePeakChannel::plainDetector (false);
        detector.detectPeaks = InterSamplePeakChannel::plainDetector (true);
    }
};
} // namespace kolu::test

namespace inter_sample_peak_channel_test
{

// At the baseline level the detector runs on the processor's own vector instructions where it has them (SSE2 on
// x86-64), with the plain twin's arithmetic in the same order: on noise and edge values over one to three channels
// it must give the plain twin's values and peaks to the bit, with subnormals kept and with them flushed to zero
// (as the metering core runs it), where the comparisons read them as zero.
TEST (InterSamplePeakChannel, BaselineReadsWhatThePlainTwinReadsToTheBit)
{
    std::mt19937 random (78);
    for (const bool flushSubnormals : { false, true })
        for (const int numChannels : { 1, 2, 3 })
        {
            SCOPED_TRACE (std::to_string (numChannels) + " channels" + (flushSubnormals ? ", subnormals flushed" : ""));
            std::optional<juce::ScopedNoDenormals> noSubnormals;
            if (flushSubnormals)
                noSubnormals.emplace();
            const auto signals = noiseWithEdges (numChannels, random);
            std::vector<const float*> channels;
            for (const auto& signal : signals)
                channels.push_back (signal.data());
            InterSamplePeakChannel plainDetector (numChannels, 700), plainPeakFinder (numChannels, 700);
            kolu::test::InterSamplePeakChannelPasses::usePlain (plainDetector);
            kolu::test::InterSamplePeakChannelPasses::usePlain (plainPeakFinder);
            const auto [plainValues, plainPeaks] = detectInBlocks (plainDetector, plainPeakFinder, channels);

            simd::ThreadLevelLimit limit (simd::Level::baseline);
            InterSamplePeakChannel detector (numChannels, 700), peakFinder (numChannels, 700);
            const auto [values, peaks] = detectInBlocks (detector, peakFinder, channels);
            EXPECT_EQ (0, std::memcmp (values.data(), plainValues.data(), values.size() * sizeof (float)));
            EXPECT_EQ (0, std::memcmp (peaks.data(), plainPeaks.data(), peaks.size() * sizeof (float)));
        }
}

} // namespace inter_sample_peak_channel_test
