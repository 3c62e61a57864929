#pragma once

#include "HistoryTruePeakBrickWallLimiter.h"
#include "KoluLimiterAudioProcessor.h"

#include <functional>
#include <memory>

namespace kolu::test
{

/** An engine whose histories and positions a test writes directly, so that what the views draw is known
    exactly. Its worker stays idle: nothing is pushed into its queues. */
inline std::shared_ptr<HistoryTruePeakBrickWallLimiter> makeIdleEngine (int channels = 2, float rate = 48000.0f,
                                                                        int blockSize = 480)
{
    return std::make_shared<HistoryTruePeakBrickWallLimiter> (
        rate, blockSize, channels, KoluLimiterAudioProcessor::lookAheadMs, KoluLimiterAudioProcessor::averagingMs,
        KoluLimiterAudioProcessor::displayUpdateRateMs, 0);
}

/** Values of the three histories at a time (ms); return +infinity to leave a slot unwritten. */
struct HistoryValues
{
    float truePeak, gainReduction, threshold;
};

/** Writes one value per 20 ms slot from 0 to lengthMs, and moves the engine's furthest and current positions
    to lengthMs (plus its latency, as processed audio would). */
inline void fillHistories (HistoryTruePeakBrickWallLimiter& engine, unsigned long long lengthMs,
                           const std::function<HistoryValues (unsigned long long)>& valuesAt)
{
    const auto slots = lengthMs / HistoryTruePeakBrickWallLimiter::updateRateMs;
    for (unsigned long long i = 0; i < slots; ++i)
    {
        const auto v = valuesAt (i * HistoryTruePeakBrickWallLimiter::updateRateMs);
        if (v.truePeak != std::numeric_limits<float>::infinity())
            engine.truePeakHistory.writeValue (i, v.truePeak);
        if (v.gainReduction != std::numeric_limits<float>::infinity())
            engine.gainReductionHistory.writeValue (i, v.gainReduction);
        if (v.threshold != std::numeric_limits<float>::infinity())
            engine.thresholdHistory.writeValue (i, v.threshold);
    }
    const auto samples = lengthMs * static_cast<unsigned long long> (engine.inputSampleRate) / 1000ull +
                         static_cast<unsigned long long> (engine.getLatencyInSamples());
    engine.maxPosition = samples;
    engine.currentPosition = samples;
    engine.latencyWarmUpSamples = engine.getLatencyInSamples();
}

/** A getter over a pointer the test replaces at will, as the processor replaces its engine. */
struct EngineHolder
{
    std::shared_ptr<HistoryTruePeakBrickWallLimiter> engine;
    std::function<std::shared_ptr<HistoryTruePeakBrickWallLimiter>()> getter()
    {
        return [this] { return engine; };
    }
};

} // namespace kolu::test
