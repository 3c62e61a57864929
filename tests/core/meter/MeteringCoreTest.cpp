/*
 * Exercises MeteringCore through the shared test helpers: each test builds a core from
 * CoreSettings or calls the constructor directly, pushes audio through ProcessBlock with feed or
 * by hand, then empties the result queues with drain and checks their positions, values and
 * complete-window flags. The checks cover oversampling factors, pass-through without limiter,
 * non-finite input, the 20 ms and 100 ms result grids, silence, RMS, true peak, position jumps and
 * requests, the tail, refused arguments, processing without allocation and dropped results.
 * Several tests rebuild a reading on their own, with an upsampler of the true-peak design or a
 * weighting filter of their own, and demand it to the bit.
 */
#include "meter/MeteringCore.h"

#include "core/meter/MeteringCoreHelpers.h"
#include "resampling/Resampler.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"
#include "weighting/KWeightingFilter.h"
#include "weighting/LeqMFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace metering_core_test
{

using namespace kolu;

namespace
{
using namespace kolu::test;

// Silent readings are compared with exact equality against this value, so a very small finite
// level counts as a failure.
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// One settings object is reused: the first check runs with the default limiter configuration, and
// only then does limiterOn switch the limiter on for the second check.
TEST (MeteringCore, OversamplingFactorPerRateWithAndWithoutLimiter)
{
    struct Case
    {
        float rate;
        int withLimiter, withoutLimiter;
    };
    // Expected factors per rate, e.g. 44.1 kHz oversamples 5 times (220.5 kHz) with the limiter
    // and 8 times (352.8 kHz) without it; from 192 kHz upward no oversampling takes place.
    const Case cases[]{ { 192000.0f, 1, 1 }, { 96000.0f, 2, 2 }, { 88200.0f, 3, 4 }, { 48000.0f, 4, 4 },
                        { 44100.0f, 5, 8 },  { 32000.0f, 6, 8 }, { 22050.0f, 8, 8 }, { 16000.0f, 8, 8 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        CoreSettings settings;
        settings.sampleRate = c.rate;
        settings.maxBlockSize = 256;
        EXPECT_EQ (makeCore (settings)->oversamplingFactor, c.withoutLimiter);
        settings.limiter = limiterOn();
        EXPECT_EQ (makeCore (settings)->oversamplingFactor, c.withLimiter);
    }
}

// Without a limiter the core measures only: the audio comes back bit-identical, with no delay,
// whatever the block lengths.
TEST (MeteringCore, WithoutLimiterTheAudioPassesUntouchedWithoutLatency)
{
    auto core = makeCore ({});
    const auto input = makePinkNoise (20000, 0.9);
    const std::vector<std::vector<float>> stereo{ input, makeWhiteNoise (20000, 0.5) };
    // The block lengths cycle and include 1 and 4096, the default maxBlockSize, so both extremes
    // of a call are covered.
    const auto output = feed (*core, stereo, { 1, 511, 4096, 960, 17 });
    EXPECT_EQ (output, stereo);
    EXPECT_EQ (core->getLatencyInSamples(), 0);
    // The position counts every input sample handed in: 20000 after 20000 samples.
    EXPECT_EQ (core->currentPosition.load(), 20000u);
}

TEST (MeteringCore, NonFiniteSamplesAreMeasuredAsSilence)
{
    // A NaN or infinity in the input would otherwise stay in the weighting filter's state and the
    // limiter's envelope and turn every later value into NaN.
    for (bool withLimiter : { false, true })
    {
        SCOPED_TRACE (withLimiter ? "limiter" : "no limiter");
        CoreSettings settings;
        if (withLimiter)
            settings.limiter = limiterOn (-3.0f);
        auto core = makeCore (settings);
        auto signal = makeSine (48000.0, 997.0, 0.5, 48000);
        // One NaN and infinities of both signs, far enough apart that each lands in a different
        // 512-sample call and a different 20 ms block.
        signal[100] = std::numeric_limits<float>::quiet_NaN();
        signal[2000] = std::numeric_limits<float>::infinity();
        signal[3000] = -std::numeric_limits<float>::infinity();
        const auto output = feed (*core, onChannels (signal, 2), { 512 });
        for (const auto& channel : output)
            for (float x : channel)
                ASSERT_TRUE (std::isfinite (x));
        // Without a limiter output sample j is input sample j, so the non-finite samples can be
        // found at their own indices and must read 0; with a limiter the output is delayed, and
        // only finiteness is checked.
        if (!withLimiter)
        {
            EXPECT_EQ (output[0][100], 0.0f);
            EXPECT_EQ (output[1][2000], 0.0f);
        }

        // Every published loudness, true-peak and RMS value must be finite, not merely the audio.
        for (auto* queue : { &core->momentaryQueue, &core->shortTermQueue, &core->truePeakQueue, &core->rmsQueue })
        {
            const auto values = drain (*queue);
            ASSERT_FALSE (values.empty());
            for (const auto& value : values)
                EXPECT_TRUE (std::isfinite (value.value)) << "at " << value.position;
        }
    }
}

// Mean-square power of the first 20 ms block of the K-weighted signal, summed over channels.
double firstBlockPower (const std::vector<float>& signal, float rate, int numChannels)
{
    // A one-channel filter is enough because onChannels puts the same signal on every channel; the
    // channel count is applied as a factor at the end.
    KWeightingFilter filter (1, rate);
    // rate / 50 samples is one 20 ms block: 960 at 48 kHz.
    std::vector<float> block (signal.begin(), signal.begin() + static_cast<std::ptrdiff_t> (rate / 50.0f));
    float* pointer = block.data();
    filter.process (static_cast<int> (block.size()), &pointer);
    double sum = 0.0;
    for (float x : block)
        sum += static_cast<double> (x) * x;
    // The sum over channels of identical signals is numChannels times one channel's mean square.
    return numChannels * sum / static_cast<double> (block.size());
}

// Blocks of 441 samples never line up with the 960-sample grid, so results must come on the grid,
// not at call ends.
TEST (MeteringCore, MomentaryAndShortTermValuesComeOnTheirGridAndSayWhenTheirWindowIsFull)
{
    auto core = makeCore ({});
    const auto signal = makeSine (48000.0, 1000.0, 0.5, 48000 * 4);
    feed (*core, onChannels (signal, 2), { 441 });

    const auto momentary = drain (core->momentaryQueue);
    ASSERT_GE (momentary.size(), 150u);
    const double power = firstBlockPower (signal, 48000.0f, 2);
    // The first momentary result stands at the end of the first 20 ms block.
    EXPECT_EQ (momentary[0].position, 960u);
    // The 400 ms momentary window holds 20 blocks; with only the first filled, its mean power is
    // power / 20, and -0.691 is the loudness offset of the K-weighted measure.
    EXPECT_NEAR (momentary[0].value, 10.0 * std::log10 (power / 20.0) - 0.691, 0.01);
    EXPECT_FALSE (momentary[0].isCompleteWindow);

    for (std::size_t i = 0; i < momentary.size(); ++i)
    {
        // Momentary results come every 960 samples, and the window counts as complete from the
        // 20th block on (index 19, 400 ms).
        EXPECT_EQ (momentary[i].position, 960u * (i + 1));
        EXPECT_EQ (momentary[i].isCompleteWindow, i >= 19) << i;
    }
    // The steady value of the same sine lies about 13 dB above the first one.
    EXPECT_NEAR (momentary[30].value - momentary[0].value, 10.0 * std::log10 (20.0), 0.1);

    const auto shortTerm = drain (core->shortTermQueue);
    ASSERT_GE (shortTerm.size(), 30u);
    for (std::size_t i = 0; i < shortTerm.size(); ++i)
    {
        // Short-term results come every 4800 samples (100 ms), and the 3 s window is complete from
        // the 30th value (index 29).
        EXPECT_EQ (shortTerm[i].position, 4800u * (i + 1));
        EXPECT_EQ (shortTerm[i].isCompleteWindow, i >= 29) << i;
    }
    // For a steady sine both full windows average the same power, so the last values agree.
    EXPECT_NEAR (shortTerm.back().value, momentary.back().value, 0.05);
}

TEST (MeteringCore, SilenceGivesMinusInfinityButChannelValuesAreNotClamped)
{
    auto core = makeCore ({});
    const std::vector<float> silence (48000, 0.0f);
    const auto quiet = makeSine (48000.0, 1000.0, decibelsToGain (-130.0), 48000);
    // Channel 0 is digital silence, channel 1 a sine at -130 dB.
    feed (*core, { silence, quiet }, { 1024 });

    // The overall momentary, short-term, true-peak and RMS values read -infinity although channel
    // 1 carries a signal; the per-channel values of channel 1 below still report its level.
    for (const auto& v : drain (core->momentaryQueue))
        EXPECT_EQ (v.value, minusInfinity);
    for (const auto& v : drain (core->shortTermQueue))
        EXPECT_EQ (v.value, minusInfinity);
    for (const auto& v : drain (core->truePeakQueue))
        EXPECT_EQ (v.value, minusInfinity);
    const auto overallRms = drain (core->rmsQueue);
    ASSERT_FALSE (overallRms.empty());
    for (const auto& v : overallRms)
        EXPECT_EQ (v.value, minusInfinity);

    for (const auto& v : drain (*core->channelTruePeakQueues[0]))
        EXPECT_EQ (v.value, minusInfinity);
    for (const auto& v : drain (*core->channelRmsQueues[0]))
        EXPECT_EQ (v.value, minusInfinity);

    const auto quietPeaks = drain (*core->channelTruePeakQueues[1]);
    ASSERT_GT (quietPeaks.size(), 10u);
    // A later reading is taken, not the first: the true peak of a -130 dB sine reads -130 dB.
    EXPECT_NEAR (quietPeaks[10].value, -130.0f, 0.2f);
    const auto quietRms = drain (*core->channelRmsQueues[1]);
    ASSERT_GT (quietRms.size(), 5u);
    // RMS of a sine lies 3.01 dB below its peak: -130 - 3.01 = -133.01 dB.
    EXPECT_NEAR (quietRms[5].value, -133.01f, 0.1f);
}

TEST (MeteringCore, OverallRmsIsPublishedOnceTheWindowIsFull)
{
    for (int windowMs : { 100, 300, 1000 })
    {
        SCOPED_TRACE (windowMs);
        CoreSettings settings;
        settings.rmsFrameLengthMs = windowMs;
        auto core = makeCore (settings);
        feed (*core, onChannels (makeSine (48000.0, 440.0, 0.5, 48000 * 2), 2), { 480 });

        const auto overall = drain (core->rmsQueue);
        ASSERT_FALSE (overall.empty());
        // The first overall RMS value comes when the window is full: 48 samples per ms, e.g. 14400
        // for 300 ms.
        EXPECT_EQ (overall.front().position, static_cast<unsigned long long> (48 * windowMs));
        // A sine of amplitude 0.5 has RMS 0.5 / sqrt(2), about -9.03 dBFS.
        EXPECT_NEAR (overall.back().value, 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.01);

        const auto channel = drain (*core->channelRmsQueues[0]);
        ASSERT_FALSE (channel.empty());
        // Per-channel RMS does not wait for the configured window: it starts at 4800 whatever
        // windowMs is.
        EXPECT_EQ (channel.front().position, 4800u) << "per-channel values every 100 ms from the start";
    }
}

TEST (MeteringCore, TruePeakFindsThePeakBetweenSamples)
{
    // A sine at a quarter of the rate sampled at 45 degrees: every sample is 0.5 * sqrt(2) of the
    // peak, the true peak is 3 dB above the sample peak.
    auto core = makeCore ({});
    std::vector<float> signal (48000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float> (
            0.5 * std::sin (std::numbers::pi / 2.0 * static_cast<double> (i) + std::numbers::pi / 4.0));
    feed (*core, onChannels (signal, 2), { 1000 });
    const auto peaks = drain (core->truePeakQueue);
    ASSERT_GT (peaks.size(), 20u);
    // True-peak readings come on the 20 ms grid, the first at 960.
    EXPECT_EQ (peaks[0].position, 960u);
    // The true peak is the sine's amplitude 0.5, about -6.02 dB, while every sample is only about
    // 0.354; a reading after 20 blocks is taken.
    EXPECT_NEAR (peaks[20].value, 20.0 * std::log10 (0.5), 0.1);
}

// Every true-peak reading of a core without limiter, recomputed from an upsampler of the core's
// design fed the same calls: the largest magnitude of each 20 ms block of the oversampled stream,
// published at the block's end in the call that brings the first sample after it; after a jump the
// stream restarts and its blocks start on the next 20 ms boundary. The input holds an impulse for
// every block boundary, placed so that its oversampled peak lies within two samples of it: moving
// a boundary by one sample moves part of the peak's main lobe into the other block and changes a
// reading. Some calls end exactly on a block boundary.
TEST (MeteringCore, TruePeakBlocksFollowTheOversampledStreamAcrossOddCallsAndAJump)
{
    // Four times at 48 kHz without limiter, as the factor table above gives.
    constexpr int factor = 4;
    // One 20 ms block in the oversampled stream: 960 * 4.
    constexpr long long oversampledBlock = 3840;
    // A call length of -1 never reaches the core: it is replaced below by the length that ends the
    // oversampled stream on the next block end.
    constexpr int toBoundary = -1; // a call that ends the oversampled stream on the next block end
    const std::vector<int> callLengths{ 1000, 17, toBoundary, 4096, 960, 1, toBoundary, 3839, 0, 2880, 5 };
    constexpr std::size_t numCalls = 80;
    constexpr std::size_t jumpBeforeCall = 37;
    // 480007 is not on the 20 ms grid, so the first block after the jump starts later than the
    // jump itself.
    constexpr unsigned long long jumpTo = 480007;

    const auto makeUpsampler = []
    {
        return std::make_unique<Resampler> (48000.0f, 48000.0f * factor, 4096,
                                            ResamplingFilterDesign::forTruePeakMeasurement);
    };
    std::vector<float> upsampled (4096 * factor);

    // Where an input impulse peaks in the oversampled stream of a fresh (or cleared) upsampler.
    long long peakDelay = 0;
    {
        auto probe = makeUpsampler();
        auto impulse = makeImpulse (2000, 1000);
        const int count = probe->process (impulse.data(), upsampled.data(), 2000, static_cast<int> (upsampled.size()));
        const auto peak = std::max_element (upsampled.begin(), upsampled.begin() + count,
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
        // peakDelay is how many oversampled samples later the peak of an input impulse at index k
        // lands than k * factor, i.e. the upsampler's delay in the oversampled stream.
        peakDelay = (peak - upsampled.begin()) - 1000 * factor;
    }

    struct Reading
    {
        std::size_t call;
        unsigned long long position;
        float left, right;
    };

    auto core = makeCore ({});
    std::vector<std::unique_ptr<Resampler>> upsamplers;
    upsamplers.push_back (makeUpsampler());
    upsamplers.push_back (makeUpsampler());

    std::vector<Reading> expected, actual;
    // Each channel's whole oversampled stream is kept so that every block can be scanned once it
    // is complete.
    std::vector<std::vector<float>> oversampled (2); // since the start of the stream or the jump
    unsigned long long origin = 0;                   // stream position of oversampled[c][0]
    long long firstBoundary = 0;                     // in oversampled[c]
    long long nextBlockStart = 0;
    long long inputIndex = 0; // input samples since the start of the stream or the jump
    int callsEndingOnABoundary = 0;
    for (std::size_t call = 0; call < numCalls; ++call)
    {
        if (call == jumpBeforeCall)
        {
            ASSERT_TRUE (core->SetCurrentProcessBlockPosition (jumpTo));
            for (auto& upsampler : upsamplers)
                upsampler->clear();
            for (auto& channel : oversampled)
                channel.clear();
            origin = jumpTo * factor;
            // For the jump: origin = 480007 * 4 = 1920028, which is 28 past a multiple of 3840, so
            // the first boundary lies 3812 samples in, at stream position 1923840 (input 480960);
            // samples before it are in no block.
            firstBoundary = (oversampledBlock - static_cast<long long> (origin) % oversampledBlock) % oversampledBlock;
            nextBlockStart = firstBoundary;
            inputIndex = 0;
        }

        int n = callLengths[call % callLengths.size()];
        if (n == toBoundary)
        {
            const auto filled = static_cast<long long> (oversampled[0].size());
            // E.g. filled 5000 and nextBlockStart 3840: end = 4999 + 3840 = 8839, rounded down to
            // a boundary gives 7680, the first boundary past filled, and n = (7680 - 5000) / 4 =
            // 670 input samples.
            const auto end = std::max (nextBlockStart, filled - 1) + oversampledBlock;
            n = static_cast<int> ((end - (end - nextBlockStart) % oversampledBlock - filled) / factor);
        }
        std::vector<std::vector<float>> input (2, std::vector<float> (static_cast<std::size_t> (n), 0.0f));
        for (std::size_t i = 0; i < input[0].size(); ++i, ++inputIndex)
        {
            // Where this sample's impulse would peak, measured from the first boundary, and how
            // far that lies from the nearest block boundary.
            const auto offset = inputIndex * factor + peakDelay - firstBoundary;
            const auto nearest = (offset + oversampledBlock / 2) / oversampledBlock;
            const auto distance = offset - nearest * oversampledBlock;
            // The window of four oversampled steps matches the factor, so exactly one input sample
            // per boundary gets an impulse, and its peak lies within two samples of the boundary.
            if (distance >= -2 && distance < 2)
            {
                // Amplitudes cycle through ten levels from 0.2 to 0.83 so neighbouring blocks read
                // differently, and the right channel is negative and smaller, so a swapped or
                // sign-dependent reading would show.
                const auto amplitude = 0.2f + 0.07f * static_cast<float> (nearest % 10);
                input[0][i] = amplitude;
                input[1][i] = -0.6f * amplitude;
            }
        }
        for (std::size_t c = 0; c < 2; ++c)
        {
            const int count =
                upsamplers[c]->process (input[c].data(), upsampled.data(), n, static_cast<int> (upsampled.size()));
            oversampled[c].insert (oversampled[c].end(), upsampled.begin(), upsampled.begin() + count);
        }
        float* channels[]{ input[0].data(), input[1].data() };
        core->ProcessBlock (n, channels);

        const auto filled = static_cast<long long> (oversampled[0].size());
        // Counts calls that actually ended the stream exactly on a block end; the zero-length call
        // is excluded because it adds nothing.
        if (n > 0 && filled > nextBlockStart && (filled - nextBlockStart) % oversampledBlock == 0)
            ++callsEndingOnABoundary;
        // A block is complete only once the stream holds a sample past its end (strict less-than),
        // matching the core, which hands a block out in the call that brings the first sample
        // after it.
        while (nextBlockStart + oversampledBlock < static_cast<long long> (oversampled[0].size()))
        {
            float peaks[2]{};
            for (std::size_t c = 0; c < 2; ++c)
                for (auto i = nextBlockStart; i < nextBlockStart + oversampledBlock; ++i)
                    peaks[c] = std::max (peaks[c], std::abs (oversampled[c][(std::size_t) i]));
            nextBlockStart += oversampledBlock;
            // The reading's position is the block end converted back to input samples, e.g.
            // 1923840 / 4 = 480960 for the first block after the jump.
            expected.push_back ({ call, (origin + (unsigned long long) nextBlockStart) / factor,
                                  20.0f * std::log10 (peaks[0]), 20.0f * std::log10 (peaks[1]) });
        }
        const auto left = drain (*core->channelTruePeakQueues[0]);
        const auto right = drain (*core->channelTruePeakQueues[1]);
        // Both channels must publish the same number of readings in each call, at the same
        // positions.
        ASSERT_EQ (left.size(), right.size());
        for (std::size_t k = 0; k < left.size(); ++k)
        {
            ASSERT_EQ (left[k].position, right[k].position);
            actual.push_back ({ call, left[k].position, left[k].value, right[k].value });
        }
    }

    // Guards that the boundary-ending calls really happened, so the edge case the computed lengths
    // aim at is exercised.
    ASSERT_GE (callsEndingOnABoundary, 6);
    ASSERT_GT (expected.size(), 40u);
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE ("reading " + std::to_string (k));
        EXPECT_EQ (actual[k].call, expected[k].call);
        EXPECT_EQ (actual[k].position, expected[k].position);
        // Exact float equality: the core's reading must be bit-identical to the reference
        // upsampler's.
        EXPECT_EQ (actual[k].left, expected[k].left);
        EXPECT_EQ (actual[k].right, expected[k].right);
    }
}

// The weighted signal's block powers and the output's RMS, worked out from a filter of their own over
// the stream since the start or the jump (samples before the first 20 ms boundary after a jump are
// weighted but not measured), must be what the core publishes, to the bit, whatever the call lengths
// and whichever weighting: the core weighs and sums a block's stretches as the calls cut them.
TEST (MeteringCore, BlockPowersAndRmsFollowTheWeightedStreamAcrossOddCallsAndAJump)
{
    // Block powers come every 960 samples.
    constexpr long long block = 960;     // 20 ms
    constexpr long long rmsEvery = 4800; // per-channel RMS every 100 ms over a window of 100 ms
    // Lengths one below, one above and equal to a block, plus 0, 1 and 4096, so blocks are cut
    // into stretches in every way.
    const std::vector<int> callLengths{ 1000, 17, 959, 961, 0, 1, 4096, 2880, 5, 300, 960 };
    constexpr std::size_t numCalls = 70;
    constexpr std::size_t jumpBeforeCall = 33;
    constexpr unsigned long long jumpTo = 480007;

    using MakeFilter = std::unique_ptr<LoudnessFilter> (*)();
    const std::pair<const char*, MakeFilter> weightings[]{
        { "K", []() -> std::unique_ptr<LoudnessFilter> { return std::make_unique<KWeightingFilter> (2, 48000.0f); } },
        { "Leq(M)", []() -> std::unique_ptr<LoudnessFilter> { return std::make_unique<LeqMFilter> (2, 48000.0f); } },
    };
    for (const auto& [name, makeFilter] : weightings)
    {
        SCOPED_TRACE (name);
        // Built directly so the weighting filter can be chosen; the RMS window of 100 ms equals
        // the per-channel update interval.
        MeteringCore core (LimiterConfiguration{}, 48000.0f, 4096, ChannelConfiguration (Stereo), 100, makeFilter(),
                           false, 60, 30, 0);
        const auto noise = makeWhiteNoise (200000, 0.7, 5u);
        const auto tone = makeSine (48000.0, 1234.0, 0.4, 200000);

        struct Block
        {
            unsigned long long end;
            float power;
            float sums[2];
        };
        std::vector<Block> blocks; // every block the reference completes
        auto reference = makeFilter();
        unsigned long long position = 0; // stream position of the next input sample
        long long measuredFrom = 0;      // where the blocks start after the start or the jump
        double weightedSums[2]{};
        float outputSums[2]{};
        long long filled = 0;

        std::vector<HistoryValue> powers, left, right;
        std::size_t source = 0;
        for (std::size_t call = 0; call < numCalls; ++call)
        {
            if (call == jumpBeforeCall)
            {
                ASSERT_TRUE (core.SetCurrentProcessBlockPosition (jumpTo));
                // After a jump the reference restarts with a fresh filter, so no weighted state
                // from before the jump may reach later blocks.
                reference = makeFilter();
                position = jumpTo;
                // Rounds the jump up to the grid: (480007 + 959) / 960 * 960 = 480960.
                measuredFrom = static_cast<long long> ((jumpTo + block - 1) / block * block);
                weightedSums[0] = weightedSums[1] = 0.0;
                outputSums[0] = outputSums[1] = 0.0f;
                filled = 0;
            }
            const int n = callLengths[call % callLengths.size()];
            std::vector<float> input[2]{
                { noise.begin() + (std::ptrdiff_t) source, noise.begin() + (std::ptrdiff_t) (source + n) },
                { tone.begin() + (std::ptrdiff_t) source, tone.begin() + (std::ptrdiff_t) (source + n) }
            };
            source += static_cast<std::size_t> (n);
            // The filter works in place, so a copy is weighted while input keeps the unweighted
            // samples that, without a limiter, are the core's output.
            std::vector<float> weighted[2]{ input[0], input[1] };
            float* weightedChannels[]{ weighted[0].data(), weighted[1].data() };
            reference->process (n, weightedChannels);
            for (int i = 0; i < n; ++i, ++position)
            {
                // Samples before the first boundary after a jump go through the filter above but
                // into no block.
                if (static_cast<long long> (position) < measuredFrom)
                    continue;
                for (int c = 0; c < 2; ++c)
                {
                    const float x = input[c][(std::size_t) i];
                    const double w = weighted[c][(std::size_t) i];
                    // Output squares are summed in float, weighted squares in double and stored as
                    // float; the comparisons below are exact, so these types and the sample order
                    // decide whether they match.
                    outputSums[c] += x * x;
                    weightedSums[c] += w * w;
                }
                if (++filled == block)
                {
                    // Block power is the sum over both channels divided by the block length, not
                    // the mean over channels.
                    const double power = (weightedSums[0] + weightedSums[1]) / static_cast<double> (block);
                    // The block's position is the stream position just after its last sample, e.g.
                    // 960 for the first block.
                    blocks.push_back ({ position + 1, static_cast<float> (power), { outputSums[0], outputSums[1] } });
                    weightedSums[0] = weightedSums[1] = 0.0;
                    outputSums[0] = outputSums[1] = 0.0f;
                    filled = 0;
                }
            }

            float* channels[]{ input[0].data(), input[1].data() };
            core.ProcessBlock (n, channels);
            // Drained after every call so full queues cannot drop values and each call's results
            // are collected in order.
            for (auto& [queue, values] : { std::pair{ &core.accumulatedPowerQueue, &powers },
                                           std::pair{ core.channelRmsQueues[0].get(), &left },
                                           std::pair{ core.channelRmsQueues[1].get(), &right } })
                for (const auto& value : drain (*queue))
                    values->push_back (value);
        }

        // A block is handed out once a sample after it has come, so the reference may be one ahead.
        ASSERT_GT (powers.size(), 50u);
        ASSERT_LE (powers.size(), blocks.size());
        ASSERT_GE (powers.size() + 1, blocks.size());
        for (std::size_t k = 0; k < powers.size(); ++k)
        {
            SCOPED_TRACE ("block " + std::to_string (k));
            EXPECT_EQ (powers[k].position, blocks[k].end);
            EXPECT_EQ (powers[k].value, blocks[k].power);
        }

        // Each RMS value sums the block sums of the window that came since the start or the jump.
        ASSERT_EQ (left.size(), right.size());
        ASSERT_GT (left.size(), 10u);
        for (std::size_t k = 0; k < left.size(); ++k)
        {
            SCOPED_TRACE ("RMS " + std::to_string (k));
            const auto end = left[k].position;
            // Per-channel RMS stands on the 100 ms grid.
            ASSERT_EQ (end % rmsEvery, 0u);
            float sums[2]{};
            int count = 0;
            for (const auto& b : blocks)
                if (b.end > end - rmsEvery && b.end <= end && (end <= jumpTo || b.end > jumpTo))
                {
                    sums[0] += b.sums[0];
                    sums[1] += b.sums[1];
                    // count is the number of samples in the blocks taken, so the mean divides by
                    // what was actually summed.
                    count += static_cast<int> (block);
                }
            ASSERT_GT (count, 0);
            // RMS in dB from the float sums, computed as a float expression so the check is exact.
            EXPECT_EQ (left[k].value, 20.0f * std::log10 (std::sqrt (sums[0] / static_cast<float> (count))));
            EXPECT_EQ (right[k].value, 20.0f * std::log10 (std::sqrt (sums[1] / static_cast<float> (count))));
        }
    }
}

TEST (MeteringCore, PositionChangeReturnsFalseForTheCurrentPositionAndRealignsOtherwise)
{
    auto core = makeCore ({});
    const auto signal = onChannels (makeSine (48000.0, 1000.0, 0.5, 48000), 2);
    feed (*core, signal, { 1000 });
    // Empties every queue so the checks below see only values from after the jump.
    drainAll (*core);

    // Asking for the position the core already stands at reports no change and moves nothing.
    EXPECT_FALSE (core->SetCurrentProcessBlockPosition (48000));
    EXPECT_EQ (core->currentPosition.load(), 48000u);

    // 10 s + 7 samples: the next results fall on the next multiples of 20 ms and 100 ms.
    const unsigned long long jump = 480007;
    EXPECT_TRUE (core->SetCurrentProcessBlockPosition (jump));
    EXPECT_EQ (core->currentPosition.load(), jump);
    // The maximum position follows the jump forward.
    EXPECT_EQ (core->maxPosition.load(), jump);
    feed (*core, signal, { 1000 });

    const auto momentary = drain (core->momentaryQueue);
    ASSERT_FALSE (momentary.empty());
    // With the grid after the jump at 480960, the first whole block ends at 481920.
    EXPECT_EQ (momentary.front().position, 481920u) << "the first whole 20 ms block after the jump";
    EXPECT_FALSE (momentary.front().isCompleteWindow) << "a window after a jump holds no old audio";
    EXPECT_FALSE (momentary[18].isCompleteWindow);
    // Twenty blocks after the jump fill the 400 ms window again.
    EXPECT_TRUE (momentary[19].isCompleteWindow);
    const auto shortTerm = drain (core->shortTermQueue);
    ASSERT_FALSE (shortTerm.empty());
    // The first 100 ms boundary past the jump's 20 ms grid start: 484800.
    EXPECT_EQ (shortTerm.front().position, 484800u);
    for (auto* queue : { &core->truePeakQueue, core->channelRmsQueues[1].get() })
    {
        const auto values = drain (*queue);
        ASSERT_FALSE (values.empty());
        // True peak and channel RMS also restart on the 20 ms grid past the jump.
        EXPECT_EQ (values.front().position % 960u, 0u);
        EXPECT_GT (values.front().position, jump);
    }

    // Back to the start: the display positions follow.
    EXPECT_TRUE (core->SetCurrentProcessBlockPosition (0));
    EXPECT_EQ (core->getCurrentPositionInMs(), 0u);
    // The maximum stays at the furthest position reached: (480007 + 48000) * 1000 / 48000 = 11000
    // ms in integer arithmetic.
    EXPECT_EQ (core->GetMaxTransportPositionInMs(), (jump + 48000u) * 1000u / 48000u);
}

TEST (MeteringCore, AJumpBackwardsForgetsTheLoudAudioBeforeIt)
{
    // Loud audio, then a jump back to 0 and silence: the windows after the jump must not include
    // the loud audio the history still holds from the first pass.
    auto core = makeCore ({});
    feed (*core, onChannels (makeSine (48000.0, 1000.0, 0.9, 48000 * 4), 2), { 1024 });
    // After 4 s the core stands at 192000, so the jump to 48000 lands inside audio already
    // measured.
    ASSERT_TRUE (core->SetCurrentProcessBlockPosition (48000));
    // Drained after the jump so only values from the silent pass are checked.
    drainAll (*core);
    feed (*core, onChannels (std::vector<float> (48000, 0.0f), 2), { 1024 });
    for (const auto& v : drain (core->momentaryQueue))
        EXPECT_EQ (v.value, minusInfinity) << v.position;
    for (const auto& v : drain (core->shortTermQueue))
        EXPECT_EQ (v.value, minusInfinity) << v.position;
    for (const auto& v : drain (core->truePeakQueue))
        EXPECT_EQ (v.value, minusInfinity) << v.position;
}

TEST (MeteringCore, APositionRequestedFromAnotherThreadIsMadeAtTheNextBlock)
{
    auto core = makeCore ({});
    const auto signal = onChannels (makeSine (48000.0, 1000.0, 0.5, 4800), 2);
    feed (*core, signal, { 960 });
    // Only requests the position; the core changes it at the start of the next ProcessBlock.
    core->RequestProcessBlockPosition (96000);
    EXPECT_EQ (core->currentPosition.load(), 4800u) << "nothing moves before the next block";
    drainAll (*core);
    feed (*core, signal, { 960 });
    // The requested position plus the 4800 samples of the call that applied it.
    EXPECT_EQ (core->currentPosition.load(), 96000u + 4800u);
    const auto momentary = drain (core->momentaryQueue);
    ASSERT_FALSE (momentary.empty());
    // 96000 is on the grid, so the first whole block ends 960 later.
    EXPECT_EQ (momentary.front().position, 96960u);
}

unsigned long long lastPosition (const std::vector<HistoryValue>& values)
{
    // An empty queue gives 0, which never equals the last block end, so a missing result fails the
    // comparison.
    return values.empty() ? 0 : values.back().position;
}

TEST (MeteringCore, TheTailBringsOutTheTruePeakOfTheLastMilliseconds)
{
    // One full-scale sample in the last 5 ms of a stream whose end is not on a 20 ms boundary:
    // without a tail it would stay in the upsampler's start-up lag and in the partial last block.
    struct Case
    {
        const char* label;
        float rate;
        LimiterConfiguration limiter;
    };
    const Case cases[]{ { "no limiter", 48000.0f, {} },
                        { "limiting", 48000.0f, limiterOn (20.0f) },
                        { "limiter in bypass", 48000.0f, limiterOn (20.0f, false) },
                        { "limiting at 44.1 kHz", 44100.0f, limiterOn (20.0f) },
                        { "no limiter at 44.1 kHz", 44100.0f, {} } };
    // The tail is exact whichever way it is fed: one sample fewer leaves the last block inside
    // at least one path, because a block goes out only with the first sample after it.
    enum class Feed
    {
        inBlocksOf512,
        atOnce,
        allButOneThenOne
    };
    for (const auto& c : cases)
        for (const auto tailFeed : { Feed::inBlocksOf512, Feed::atOnce, Feed::allButOneThenOne })
        {
            SCOPED_TRACE (std::string (c.label) + ", tail fed " +
                          (tailFeed == Feed::inBlocksOf512 ? "in blocks of 512"
                           : tailFeed == Feed::atOnce      ? "at once"
                                                           : "all but one sample, then one"));
            CoreSettings settings;
            settings.sampleRate = c.rate;
            settings.limiter = c.limiter;
            // Large enough that the whole tail fits in one call when fed at once.
            settings.maxBlockSize = 16384;
            auto core = makeCore (settings);
            const auto block = static_cast<std::size_t> (c.rate / 50.0f);
            // The stream ends 500 samples past a 20 ms boundary, e.g. 48500 at 48 kHz, so its last
            // block is partial.
            const std::size_t length = 50 * block + 500;
            const std::size_t peakAt = length - 100;
            feed (*core, onChannels (makeImpulse (length, peakAt, 1.0f), 2), { 512 });

            const int tail = core->getTailLengthInSamples();
            ASSERT_GT (tail, 1);
            // The tail must fit in one ProcessBlock call, since one case feeds it at once.
            ASSERT_LE (tail, settings.maxBlockSize);
            std::vector<HistoryValue> peaks, momentary;
            const auto collect = [&]
            {
                for (const auto& v : drain (core->truePeakQueue))
                    peaks.push_back (v);
                for (const auto& v : drain (core->momentaryQueue))
                    momentary.push_back (v);
            };
            const auto silence = [] (int n)
            { return onChannels (std::vector<float> (static_cast<std::size_t> (n), 0.0f), 2); };

            // Every path hands out the block that holds the end of the stream, and no block after it.
            const auto lastBlockEnd = (length + block - 1) / block * block;
            if (tailFeed == Feed::inBlocksOf512)
                feed (*core, silence (tail), { 512 });
            else if (tailFeed == Feed::atOnce)
                feed (*core, silence (tail), { tail });
            else
            {
                feed (*core, silence (tail - 1), { tail - 1 });
                collect();
                EXPECT_TRUE (lastPosition (peaks) < lastBlockEnd || lastPosition (momentary) < lastBlockEnd)
                    << "one sample short of the tail, every path has handed out its last block already";
                feed (*core, silence (1), { 1 });
            }
            collect();
            // Both paths end exactly on the block that holds the end of the stream, with no extra
            // block after it.
            EXPECT_EQ (lastPosition (peaks), lastBlockEnd);
            EXPECT_EQ (lastPosition (momentary), lastBlockEnd);
            ASSERT_FALSE (peaks.empty());
            // The full-scale sample, near 0 dB, must be in the last reading.
            EXPECT_GT (peaks.back().value, -0.5f) << "the peak is in the last block";
            EXPECT_GT (momentary.back().value, -60.0f);
        }
}

TEST (MeteringCore, RefusesBadConstructionArguments)
{
    struct Case
    {
        const char* label;
        void (*change) (CoreSettings&);
        // Matched as a substring of what(), so the rest of the text may vary.
        const char* message; // a fragment of the error text
    };
    const Case cases[]{
        { "RMS window of 0", [] (CoreSettings& s) { s.rmsFrameLengthMs = 0; }, "RmsFrameLengthMs" },
        { "negative RMS window", [] (CoreSettings& s) { s.rmsFrameLengthMs = -300; }, "RmsFrameLengthMs" },
        { "RMS window off the grid", [] (CoreSettings& s) { s.rmsFrameLengthMs = 250; },
          "RmsFrameLengthMs needs to be a multiple of RMS_UpdateRateMs" },
        { "block size 0", [] (CoreSettings& s) { s.maxBlockSize = 0; }, "maxBlockSize" },
        { "rate 11025", [] (CoreSettings& s) { s.sampleRate = 11025.0f; }, "20 ms" },
        { "rate 47952", [] (CoreSettings& s) { s.sampleRate = 47952.0f; }, "20 ms" },
        { "rate 44056", [] (CoreSettings& s) { s.sampleRate = 44056.0f; }, "20 ms" },
        { "rate 0", [] (CoreSettings& s) { s.sampleRate = 0.0f; }, "sample rate" },
        { "negative rate", [] (CoreSettings& s) { s.sampleRate = -48000.0f; }, "sample rate" },
        { "rate NaN", [] (CoreSettings& s) { s.sampleRate = std::numeric_limits<float>::quiet_NaN(); }, "sample rate" },
        { "infinite rate", [] (CoreSettings& s) { s.sampleRate = std::numeric_limits<float>::infinity(); },
          "sample rate" },
        { "queue seconds 0", [] (CoreSettings& s) { s.queueSeconds = 0; }, "queueSeconds" },
        { "power history seconds 0", [] (CoreSettings& s) { s.powerHistoryBlockSeconds = 0; },
          "powerHistoryBlockSeconds" },
        { "dialogue gating at 96 kHz",
          [] (CoreSettings& s)
          {
              s.sampleRate = 96000.0f;
              s.dialogueGating = true;
          },
          "Dialogue gating is only supported for the following sample rates: 32kHz, 44.1kHz, 48kHz" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        CoreSettings settings;
        c.change (settings);
        try
        {
            ChannelConfiguration configuration (settings.layout);
            // The filter is always built for two channels at 48 kHz, so only the changed setting
            // differs from an accepted construction.
            MeteringCore core (settings.limiter, settings.sampleRate, settings.maxBlockSize, configuration,
                               settings.rmsFrameLengthMs, std::make_unique<KWeightingFilter> (2, 48000.0f),
                               settings.dialogueGating, settings.powerHistoryBlockSeconds, settings.queueSeconds, 0,
                               settings.detector);
            // Reached only when the constructor returns instead of throwing.
            ADD_FAILURE() << "not refused";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE (std::string (e.what()).find (c.message), std::string::npos) << e.what();
        }
    }

    ChannelConfiguration stereo (Stereo);
    // A null weighting filter is refused.
    EXPECT_THROW (MeteringCore ({}, 48000.0f, 512, stereo, 300, nullptr, false, 60, 30, 0), std::runtime_error);
    // A filter for one channel under a stereo layout is refused.
    EXPECT_THROW (MeteringCore ({}, 48000.0f, 512, stereo, 300, std::make_unique<KWeightingFilter> (1, 48000.0f), false,
                                60, 30, 0),
                  std::runtime_error)
        << "a filter for another channel count";
}

TEST (MeteringCore, RefusedBlocksLeaveTheCoreUnchanged)
{
    auto core = makeCore ({});
    auto reference = makeCore ({});
    const auto signal = onChannels (makeSine (48000.0, 1000.0, 0.5, 48000), 2);
    feed (*core, signal, { 1000 });
    feed (*reference, signal, { 1000 });

    std::vector<float> left (5000, 0.25f), right (5000, 0.25f);
    float* channels[]{ left.data(), right.data() };
    // 4097 is one over the default maxBlockSize of 4096.
    EXPECT_THROW (core->ProcessBlock (4097, channels), std::invalid_argument);
    EXPECT_THROW (core->ProcessBlock (-1, channels), std::invalid_argument);
    EXPECT_THROW (core->ProcessBlock (10, nullptr), std::invalid_argument);
    float* missing[]{ left.data(), nullptr };
    EXPECT_THROW (core->ProcessBlock (10, missing), std::invalid_argument);
    // A refused call leaves the audio buffers untouched and the position where it was.
    EXPECT_EQ (left[0], 0.25f);
    EXPECT_EQ (core->currentPosition.load(), 48000u);

    feed (*core, signal, { 1000 });
    feed (*reference, signal, { 1000 });
    // After the refused calls the core must produce exactly the values of a core that never saw
    // them.
    const auto values = drain (core->momentaryQueue);
    const auto expected = drain (reference->momentaryQueue);
    ASSERT_EQ (values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        EXPECT_EQ (values[i].position, expected[i].position);
        EXPECT_EQ (values[i].value, expected[i].value);
    }
    // A zero-length block is accepted and writes nothing.
    EXPECT_EQ (core->ProcessBlock (0, channels), 0);
}

TEST (MeteringCore, LeqMWeightingIsTakenAsHandedIn)
{
    ChannelConfiguration mono (Mono);
    MeteringCore core ({}, 48000.0f, 1024, mono, 300, std::make_unique<LeqMFilter> (1, 48000.0f), false, 60, 30, 0);
    // Mono, so no sum over channels: a sine of amplitude 0.5 has mean square 0.125.
    feed (core, { makeSine (48000.0, 1000.0, 0.5, 48000) }, { 1024 });
    const auto momentary = drain (core.momentaryQueue);
    ASSERT_GT (momentary.size(), 30u);
    // Leq(M) lies 5.6 dB below its 2 kHz reference at 1 kHz (K-weighting: about 0 dB).
    EXPECT_NEAR (momentary[30].value, 10.0 * std::log10 (0.125) - 0.691 - 5.6, 0.5);
}

TEST (MeteringCore, ProcessingDoesNotAllocate)
{
    for (bool withLimiter : { false, true })
    {
        SCOPED_TRACE (withLimiter ? "limiter" : "no limiter");
        CoreSettings settings;
        settings.maxBlockSize = 512;
        if (withLimiter)
            settings.limiter = limiterOn (-6.0f);
        auto core = makeCore (settings);
        auto left = makePinkNoise (512, 0.9);
        auto right = makePinkNoise (512, 0.9, 99);
        float* channels[]{ left.data(), right.data() };

        // Warm-up: the first block of the power history (and everything else) exists afterwards.
        for (int i = 0; i < 20; ++i)
            core->ProcessBlock (512, channels);
        drainAll (*core);

        for (int i = 0; i < 50; ++i)
        {
            // The limiter state flips at i = 0, 10, 20, 30 and 40, so switching is checked too.
            if (withLimiter && i % 10 == 0)
                core->limiterActive = !core->limiterActive;
            KOLU_EXPECT_NO_ALLOCATION (core->ProcessBlock (512, channels));
        }
        // A jump must not allocate either; 2880 is three 20 ms blocks.
        KOLU_EXPECT_NO_ALLOCATION (core->SetCurrentProcessBlockPosition (960 * 3));
        KOLU_EXPECT_NO_ALLOCATION (core->ProcessBlock (512, channels));
    }
}
// The power history grows by one block per powerHistoryBlockSeconds of audio; the processing
// thread must not be the one that allocates it, however long the stream.
TEST (MeteringCore, ProcessingNeverAllocatesAcrossHistoryBlocks)
{
    for (bool withLimiter : { false, true })
    {
        SCOPED_TRACE (withLimiter ? "limiter" : "no limiter");
        CoreSettings settings;
        settings.maxBlockSize = 512;
        // One history block per second, so the 130 s stream crosses 130 blocks.
        settings.powerHistoryBlockSeconds = 1;
        if (withLimiter)
            settings.limiter = limiterOn (-6.0f);
        auto core = makeCore (settings);
        auto left = makePinkNoise (512, 0.9);
        auto right = makePinkNoise (512, 0.9, 99);
        float* channels[]{ left.data(), right.data() };

        constexpr int seconds = 130;
        // 130 * 48000 / 512 = 12187 calls in integer arithmetic.
        constexpr int calls = seconds * 48000 / 512;
        std::size_t allocations = 0;
        for (int i = 0; i < calls; ++i)
        {
            {
                // The guard covers only ProcessBlock; drainAll runs outside it, since the draining
                // side is where history blocks are written.
                test::AllocationGuard guard;
                core->ProcessBlock (512, channels);
                allocations += guard.allocations();
            }
            drainAll (*core);
        }
        EXPECT_EQ (allocations, 0u) << "over " << calls << " blocks";
        // Block 129, the last second reached, must exist.
        EXPECT_TRUE (core->accumulatedPowerHistory.hasBlock (seconds - 1)) << "written on the draining side";
        // With 50 readings of 20 ms per second, index 50 * 129 is the first reading of that block.
        EXPECT_GT (core->accumulatedPowerHistory.readValue (50 * (seconds - 1)), 0.0f);
        // Draining after every call keeps every queue from overflowing.
        EXPECT_EQ (core->getDroppedResultCount(), 0u);
    }
}

// A reader that falls behind loses values; the core counts every one of them.
TEST (MeteringCore, AFullQueueCountsTheValuesItDrops)
{
    for (bool withLimiter : { false, true })
    {
        SCOPED_TRACE (withLimiter ? "limiter" : "no limiter");
        CoreSettings settings;
        // Queues hold one second of results, so a 3 s stall overflows them.
        settings.queueSeconds = 1;
        if (withLimiter)
            settings.limiter = limiterOn (-6.0f);
        const auto signal = onChannels (makePinkNoise (48000 * 3, 0.5), 2);

        // Values produced with a reader that keeps up.
        std::size_t produced = 0;
        {
            auto core = makeCore (settings);
            for (std::size_t start = 0; start < signal[0].size(); start += 4096)
            {
                const auto n = std::min<std::size_t> (4096, signal[0].size() - start);
                std::vector<std::vector<float>> part;
                for (const auto& channel : signal)
                    part.emplace_back (channel.begin() + (std::ptrdiff_t) start,
                                       channel.begin() + (std::ptrdiff_t) (start + n));
                feed (*core, part, { 4096 });
                // countAll empties every queue after each 4096-sample chunk, so nothing is dropped
                // and produced counts every value.
                produced += countAll (*core);
            }
            EXPECT_EQ (core->getDroppedResultCount(), 0u);
        }

        // The same stream with a reader that stalls for 3 s, then catches up.
        auto core = makeCore (settings);
        // The whole 3 s is fed with no reads in between.
        feed (*core, signal, { 4096 });
        const auto received = countAll (*core);
        EXPECT_LT (received, produced);
        // Every value produced but not received must be counted as dropped, nothing more and
        // nothing less.
        EXPECT_EQ (core->getDroppedResultCount(), produced - received);
    }
}
} // namespace

} // namespace metering_core_test
