/*
 * Adapts the limiter engine to the overview strip and derives the two positions the views need.
 * Each lambda in the source keeps its own copy of the getter and fetches the engine again on every
 * call. A replaced engine therefore shows from the next call, and a missing one yields the neutral
 * values. The furthest position prefers the engine's processed position and falls back to the ends
 * of its histories. The current position subtracts the latency warm-up before converting samples
 * to milliseconds.
 */
#include "LimiterPreviewSource.h"
#include "history/HistoryValue.h"

#include <algorithm>
#include <limits>

namespace kolu
{

namespace
{
using readings::minusInfinity;

// The end (ms) of the newest value a history holds, 0 when it holds none.
unsigned long long historyEndMs (const HistoryVector& history) noexcept
{
    const auto last = history.getLastIndex();
    // Index 0 or none counts as empty, and a zero or negative rate has no duration; both give 0.
    if (last < 1 || history.updateRateMs <= 0)
        return 0;
    // A negative index offset counts as 0. Example: last index 10, offset 5, rate 20 ms gives (10
    // + 5) × 20 = 300 ms.
    return (last + static_cast<unsigned long long> (std::max (0, history.indexOffset))) *
           static_cast<unsigned long long> (history.updateRateMs);
}
} // namespace

unsigned long long limiterFurthestPositionMs (const HistoryTruePeakBrickWallLimiter& engine) noexcept
{
    const auto processed = engine.GetMaxTransportPositionInMs();
    // A processed position of 0 means nothing has run yet, so the histories carried over from the
    // engine before decide.
    if (processed > 0)
        return processed;
    return std::max ({ historyEndMs (engine.truePeakHistory), historyEndMs (engine.gainReductionHistory),
                       historyEndMs (engine.thresholdHistory) });
}

unsigned long long limiterCurrentPositionMs (const HistoryTruePeakBrickWallLimiter& engine) noexcept
{
    const auto position = engine.currentPosition.load();
    // A negative warm-up count is treated as none.
    const auto warmUp = static_cast<unsigned long long> (std::max (0, engine.latencyWarmUpSamples.load()));
    // The sample rate is truncated to whole hertz, so a rate below 1 becomes 0 and is rejected
    // before the division.
    const auto rate = static_cast<unsigned long long> (engine.inputSampleRate);
    if (position <= warmUp || rate == 0)
        return 0;
    // Multiplying before dividing keeps millisecond precision. Example: position 96000, warm-up
    // 48000, rate 48000 gives 48000 × 1000 / 48000 = 1000 ms.
    return (position - warmUp) * 1000ull / rate;
}

PreviewSource makeLimiterPreviewSource (std::shared_ptr<GraphPath> truePeakPath,
                                        std::shared_ptr<GraphPath> thresholdPath,
                                        std::shared_ptr<GraphPath> gainReductionPath, LimiterEngineGetter getter)
{
    PreviewSource source;
    source.getCurrentPositionMs = [getter]() -> unsigned long long
    {
        const auto engine = getter();
        return engine != nullptr ? limiterCurrentPositionMs (*engine) : 0;
    };
    source.getMaxTransportPositionMs = [getter]() -> unsigned long long
    {
        const auto engine = getter();
        return engine != nullptr ? limiterFurthestPositionMs (*engine) : 0;
    };
    source.getSampleRate = [getter]() -> float
    {
        const auto engine = getter();
        return engine != nullptr ? engine->inputSampleRate : 44800.0f;
    };
    source.hasContent = [getter] (unsigned long long fromMs, unsigned long long toMs)
    {
        const auto engine = getter();
        if (engine == nullptr)
            return false;
        // The section has content if any one of the three histories holds a value in it.
        return engine->truePeakHistory.hasContentInSection (fromMs, toMs) ||
               engine->thresholdHistory.hasContentInSection (fromMs, toMs) ||
               engine->gainReductionHistory.hasContentInSection (fromMs, toMs);
    };

    // The strip asks only while its view has an engine, but the engine may be gone by the time it asks.
    const auto truePeakMaximum = [getter]
    {
        const auto engine = getter();
        return engine != nullptr ? engine->getLargestRecentTruePeak() : minusInfinity;
    };
    const auto thresholdNow = [getter]
    {
        const auto engine = getter();
        return engine != nullptr ? static_cast<float> (engine->GetCeilingDb()) : minusInfinity;
    };
    const auto gainReductionMaximum = [getter]
    {
        const auto engine = getter();
        return engine != nullptr ? engine->getLargestRecentGainReduction() : minusInfinity;
    };

    // The series are listed in the order true peak, threshold, gain reduction; the paths are moved
    // into them.
    source.graphInfos = {
        GraphInfo{ std::move (truePeakPath), truePeakMaximum, juce::Colour (0xff005e7b), juce::Colour (0xff005e7b),
                   true },
        GraphInfo{ std::move (thresholdPath), thresholdNow, juce::Colour (0xff444444), juce::Colour (0xff444444),
                   false },
        GraphInfo{ std::move (gainReductionPath), gainReductionMaximum, juce::Colour (0x4cff2f6f),
                   juce::Colour (0x4cff2f6f), true },
    };
    return source;
}

} // namespace kolu
