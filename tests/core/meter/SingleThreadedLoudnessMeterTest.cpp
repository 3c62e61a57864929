#include "meter/SingleThreadedLoudnessMeter.h"
#include "MeterSignals.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace single_threaded_loudness_meter_test
{

using namespace kolu;

using namespace kolu::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double toneFrequency = 997.0;

MeterPreset broadcastPreset()
{
    MeterPreset preset;
    preset.IntegratedGatingType = relativeGate10;
    preset.UpperIntegratedLoudnessToleranceLimit = -22.0f;
    preset.LowerIntegratedLoudnessToleranceLimit = -24.0f;
    preset.MaxTruePeak = -1.0f;
    return preset;
}

// A tone that measures -23 LUFS when it is played in every one of numChannels front channels.
std::vector<float> toneAtMinus23 (double seconds, int numChannels)
{
    const double loudnessPerChannel = -23.0 - 10.0 * std::log10 (static_cast<double> (numChannels));
    return makeSine (sampleRate, toneFrequency,
                     sineAmplitudeForLoudness (loudnessPerChannel, sampleRate, toneFrequency),
                     static_cast<std::size_t> (seconds * sampleRate));
}

bool allQueuesEmpty (SingleThreadedLoudnessMeter& meter)
{
    for (auto* queue : { &meter.momentaryQueue, &meter.shortTermQueue, &meter.truePeakQueue, &meter.rmsQueue,
                         &meter.gainReductionQueue })
        if (queue->read_available() != 0)
            return false;
    for (const auto* perChannel :
         { &meter.channelTruePeakQueues, &meter.channelRmsQueues, &meter.channelGainReductionQueues })
        for (const auto& queue : *perChannel)
            if (queue->read_available() != 0)
                return false;
    return true;
}
} // namespace

// The loudness windows at the start of the stream are not yet full of audio; they are shown but do not count,
// so a steady tone reads its own loudness and no range, however short. (Three seconds of audio may not yet
// complete a single short-term window: then there is no range at all, minus infinity.)
TEST (SingleThreadedLoudnessMeter, SteadyToneReadsItsLoudnessWithoutRange)
{
    for (const double seconds : { 3.0, 20.0 })
    {
        SCOPED_TRACE (seconds);
        SingleThreadedLoudnessMeter meter (LimiterConfiguration{}, static_cast<float> (sampleRate), 1024,
                                           ChannelConfiguration (Mono), broadcastPreset(), WarningSettings{}, 300);
        processInBlocks (meter, toneAtMinus23 (seconds, 1), 1, 1000,
                         [&] (int)
                         {
                             meter.updateIntegratedLoudness();
                             meter.updateLoudnessRange();
                         });
        EXPECT_NEAR (meter.integratedLoudness.load(), -23.0f, 0.05f);
        EXPECT_EQ (meter.integratedLoudnessState.load(), 1);
        EXPECT_LT (meter.loudnessRange.load(), 0.5f);
        if (seconds > 3.0)
        {
            EXPECT_GE (meter.loudnessRange.load(), 0.0f);
            EXPECT_EQ (meter.loudnessRangeState.load(), 1);
        }

        // The incomplete windows are still in the history: the first momentary value is far below the tone.
        EXPECT_LT (meter.momentaryHistory.readValue (0), -30.0f);
    }
}

// After a jump back the loudness windows fill again from new audio only: the slots rewritten with values of
// incomplete windows take their old values out of the distributions and put nothing in.
TEST (SingleThreadedLoudnessMeter, AJumpBackRewritesSlotsWithoutCountingThemTwice)
{
    SingleThreadedLoudnessMeter meter (LimiterConfiguration{}, static_cast<float> (sampleRate), 1024,
                                       ChannelConfiguration (Mono), broadcastPreset(), WarningSettings{}, 300);
    const auto tone = toneAtMinus23 (10.0, 1);
    processInBlocks (meter, tone, 1, 1000, [] (int) {});
    const auto slotsWritten = meter.momentaryHistory.getLastIndex() + 1;

    ASSERT_TRUE (meter.SetCurrentProcessBlockPosition (static_cast<unsigned long long> (5 * sampleRate)));
    processInBlocks (meter,
                     std::vector<float> (tone.begin() + static_cast<std::ptrdiff_t> (5 * sampleRate), tone.end()), 1,
                     1000, [] (int) {});
    meter.updateIntegratedLoudness();
    meter.updateLoudnessRange();

    EXPECT_EQ (meter.momentaryHistory.getLastIndex() + 1, slotsWritten);
    EXPECT_NEAR (meter.integratedLoudness.load(), -23.0f, 0.05f);
    EXPECT_LT (meter.loudnessRange.load(), 0.5f);

    // One recorded value per slot at most: neither the slots before the jump nor the rewritten ones twice,
    // and the windows that were incomplete (after the start and after the jump) not at all.
    const auto windowBlocks = 20;
    EXPECT_LE (meter.integratedGate.count, static_cast<int> (slotsWritten) - windowBlocks + 1);
    EXPECT_GE (meter.integratedGate.count, static_cast<int> (slotsWritten) - 2 * windowBlocks);
    int histogramTotal = 0;
    for (const auto& [key, count] : meter.momentaryDistribution.copyHistogram())
        histogramTotal += count;
    EXPECT_EQ (histogramTotal, meter.integratedGate.count);
}

TEST (SingleThreadedLoudnessMeter, DrainsEveryQueueAfterEachBlock)
{
    for (const bool limiting : { false, true })
    {
        SCOPED_TRACE (limiting ? "limiting" : "not limiting");
        LimiterConfiguration limiter;
        limiter.IsEnabled = limiter.IsActive = limiting;
        SingleThreadedLoudnessMeter meter (limiter, static_cast<float> (sampleRate), 512, ChannelConfiguration (Stereo),
                                           broadcastPreset(), WarningSettings{}, 300);
        int blocks = 0;
        int blocksWithQueuedValues = 0;
        processInBlocks (meter, toneAtMinus23 (2.0, 2), 2, 512,
                         [&] (int)
                         {
                             ++blocks;
                             blocksWithQueuedValues += allQueuesEmpty (meter) ? 0 : 1;
                         });
        EXPECT_EQ (blocksWithQueuedValues, 0) << "of " << blocks << " blocks";

        // Two seconds: up to 100 momentary and true-peak values and 20 short-term and RMS values, less what
        // the delays still hold. The newest value of each measure is in its history and its ring.
        const auto expectNewestEverywhere = [] (SectorisedHistoryVector& history, boost::circular_buffer<float>& ring,
                                                unsigned long long lastIndex, unsigned long long lag)
        {
            EXPECT_LE (history.getLastIndex(), lastIndex);
            EXPECT_GE (history.getLastIndex() + lag, lastIndex);
            ASSERT_EQ (ring.size(), 1u);
            EXPECT_EQ (ring.back(), history.readValue (history.getLastIndex()));
        };
        const auto lag20 = static_cast<unsigned long long> (meter.getLatencyInSamples() / 960 + 1);
        const auto lag100 = static_cast<unsigned long long> (meter.getLatencyInSamples() / 4800 + 1);
        expectNewestEverywhere (meter.momentaryHistory, meter.momentaryDisplay, 99, lag20);
        expectNewestEverywhere (meter.truePeakHistory, meter.truePeakDisplay, 99, lag20);
        expectNewestEverywhere (meter.shortTermHistory, meter.shortTermDisplay, 19, lag100);
        expectNewestEverywhere (meter.rmsHistory, meter.rmsDisplay, 19, lag100);
        if (limiting)
            expectNewestEverywhere (meter.gainReductionHistory, meter.gainReductionDisplay, 99, lag20);
        else
            EXPECT_TRUE (meter.gainReductionDisplay.empty());
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ (meter.channelTruePeakDisplay[channel].size(), 1u);
            EXPECT_EQ (meter.channelRmsDisplay[channel].size(), 1u);
            EXPECT_EQ (meter.channelGainReductionDisplay[channel].size(), limiting ? 1u : 0u);
            EXPECT_NEAR (meter.channelRmsDisplay[channel].back(), meter.rmsDisplay.back(), 1e-4f);
        }
    }
}

TEST (SingleThreadedLoudnessMeter, WarmUpGrowsWithTheBlocksUpToTheLatency)
{
    LimiterConfiguration limiter;
    limiter.IsEnabled = limiter.IsActive = true;
    SingleThreadedLoudnessMeter meter (limiter, static_cast<float> (sampleRate), 512, ChannelConfiguration (Stereo),
                                       broadcastPreset(), WarningSettings{}, 300);
    const int latency = meter.getLatencyInSamples();
    ASSERT_GT (latency, 512);
    EXPECT_EQ (meter.latencyWarmUpSamples.load(), 0);

    long long fed = 0;
    processInBlocks (meter, std::vector<float> (static_cast<std::size_t> (latency) + 2000, 0.0f), 2, 300,
                     [&] (int samples)
                     {
                         fed += samples;
                         EXPECT_EQ (meter.latencyWarmUpSamples.load(), std::min<long long> (latency, fed));
                     });
    EXPECT_EQ (meter.latencyWarmUpSamples.load(), latency);
}

TEST (SingleThreadedLoudnessMeter, WithoutLatencyThereIsNoWarmUp)
{
    SingleThreadedLoudnessMeter meter (LimiterConfiguration{}, static_cast<float> (sampleRate), 512,
                                       ChannelConfiguration (Stereo), broadcastPreset(), WarningSettings{}, 300);
    processInBlocks (meter, std::vector<float> (5000, 0.0f), 2, 512, [] (int) {});
    EXPECT_EQ (meter.latencyWarmUpSamples.load(), 0);
}

// Processing and draining a block allocates nothing once every store has its first block: a history block
// covers 300 s, so a few seconds of warm-up are enough.
TEST (SingleThreadedLoudnessMeter, ProcessingAllocatesNothingAfterWarmUp)
{
    for (const bool limiting : { false, true })
    {
        SCOPED_TRACE (limiting ? "limiting" : "not limiting");
        LimiterConfiguration limiter;
        limiter.IsEnabled = limiter.IsActive = limiting;
        SingleThreadedLoudnessMeter meter (limiter, static_cast<float> (sampleRate), 512, ChannelConfiguration (Stereo),
                                           broadcastPreset(), WarningSettings{}, 300);
        const auto tone = toneAtMinus23 (10.0, 2);
        const std::vector<float> warmUp (tone.begin(), tone.begin() + static_cast<std::ptrdiff_t> (5 * sampleRate));
        const std::vector<float> measured (tone.begin() + static_cast<std::ptrdiff_t> (5 * sampleRate), tone.end());

        const auto update = [&] (int)
        {
            meter.updateIntegratedLoudness();
            meter.updateLoudnessRange();
        };
        processInBlocks (meter, warmUp, 2, 512, update);

        std::vector<std::vector<float>> buffers (2, std::vector<float> (512));
        float* channels[] = { buffers[0].data(), buffers[1].data() };
        for (std::size_t start = 0; start + 512 <= measured.size(); start += 512)
        {
            for (auto& buffer : buffers)
                std::copy_n (measured.begin() + static_cast<std::ptrdiff_t> (start), 512, buffer.begin());
            KOLU_EXPECT_NO_ALLOCATION ({
                meter.ProcessBlock (512, channels);
                update (512);
            });
        }
        EXPECT_NEAR (meter.integratedLoudness.load(), -23.0f, 0.05f);
    }
}

} // namespace single_threaded_loudness_meter_test
