#include "gating/LoudnessRangeGate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace kolu
{

namespace
{
// EBU Tech 3342: relative gate and the percentiles that bound the range.
constexpr double relativeGateOffset = -20.0;
constexpr double lowerPercentile = 0.10;
constexpr double upperPercentile = 0.95;
} // namespace

std::pair<float, float>
LoudnessRangeGate::GetUpperAndLowerRangeValuesFromFilteredHistory (const LoudnessDistribution& distribution) const
{
    double gate = absoluteGate;
    if (count > 0)
        gate = std::max (gate, LoudnessDistribution::getLoudness (powerSum / count) + relativeGateOffset);

    const auto& histogram = distribution.histogram;
    const auto first = histogram.lower_bound (LoudnessDistribution::getBinKey (static_cast<float> (gate)));
    if (first == histogram.end())
        return { 0.0f, 0.0f };

    double total = 0.0;
    for (auto it = first; it != histogram.end(); ++it)
    {
        if (it->second < 0)
            throw std::runtime_error ("Negative count found in loudness distribution");
        total += it->second;
    }

    // The first bin at which the running count reaches the given share of the total. With a total of
    // zero that is the gate's own bin, so the range is 0.
    const auto percentileKey = [&] (double share)
    {
        double runningCount = 0.0;
        for (auto it = first; it != histogram.end(); ++it)
        {
            runningCount += it->second;
            if (runningCount >= share * total)
                return it->first;
        }
        return std::prev (histogram.end())->first; // not reached: the last bin holds the whole total
    };

    const auto lower = LoudnessDistribution::getBinLoudness (percentileKey (lowerPercentile));
    const auto upper = LoudnessDistribution::getBinLoudness (percentileKey (upperPercentile));
    return { static_cast<float> (upper), static_cast<float> (lower) };
}

} // namespace kolu
