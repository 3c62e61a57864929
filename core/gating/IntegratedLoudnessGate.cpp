#include "gating/IntegratedLoudnessGate.h"

#include "presets/MeterPreset.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kolu
{

namespace
{
// Relative gate offsets in LU, indexed by (gatingType == relativeGate8).
constexpr float relativeGateOffsets[]{ -10.0f, -8.0f };
} // namespace

IntegratedLoudnessGate::IntegratedLoudnessGate (int integratedGatingType)
    : GatedPowerSums (integratedGatingType == allGatingDisabled), gatingType (integratedGatingType)
{
    if (gatingType < relativeGate8 || gatingType > allGatingDisabled)
        throw std::runtime_error ("Invalid IntegratedGatingType parameter");
}

std::pair<float, int>
IntegratedLoudnessGate::GetGatedSignalPowerSumAndCount (const LoudnessDistribution& distribution) const
{
    if (gatingType == relativeGateDisabled || gatingType == allGatingDisabled)
    {
        // Exact powers, no binning. A count below one only follows from taking back values that were
        // never recorded; it is read as no values rather than as a meaningless quotient.
        if (count <= 0)
            return { 0.0f, 0 };
        return { static_cast<float> (powerSum), count };
    }

    double gate = absoluteGate;
    if (count > 0)
    {
        const double relativeGate = LoudnessDistribution::getLoudness (powerSum / count) +
                                    relativeGateOffsets[gatingType == relativeGate8 ? 1 : 0];
        gate = std::max (gate, relativeGate);
    }

    // Bin-centre integration from the gate's own bin upwards: a value in that bin counts even when it
    // lies slightly below the gate.
    const int gateKey = LoudnessDistribution::getBinKey (static_cast<float> (gate));
    double sum = 0.0;
    int n = 0;
    for (auto it = distribution.histogram.lower_bound (gateKey); it != distribution.histogram.end(); ++it)
    {
        const auto [key, binCount] = *it;
        if (binCount <= 0)
            continue;
        sum += binCount * LoudnessDistribution::getPower (LoudnessDistribution::getBinLoudness (key));
        n += binCount;
    }
    return { static_cast<float> (sum), n };
}

} // namespace kolu
