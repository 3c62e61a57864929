#include "GainSearchStep.h"

#include <algorithm>
#include <cmath>

namespace kolu
{

namespace
{
// Gains closer than this give no usable slope.
constexpr float leastGainDifferenceDb = 1.0e-3f;
} // namespace

GainSearchStep::GainSearchStep (float targetLoudness, float toleranceLu)
    : target (targetLoudness), tolerance (toleranceLu)
{
}

GainSearchStep::Decision GainSearchStep::next (float gainDb, float resultLoudness)
{
    passes.push_back ({ gainDb, resultLoudness });
    loudest = passes.size() == 1 ? resultLoudness : std::max (loudest, resultLoudness);

    if (stoppedRising())
        return { false, gainDb, loudest };

    // The first step assumes the result follows the gain one to one.
    if (passes.size() == 1)
        return { true, gainDb + target - resultLoudness, loudest };

    const auto candidate = keepWithinBracket (secantOrPlainStep());
    return { true, std::clamp (candidate, gainDb - maxStepDb, gainDb + maxStepDb), loudest };
}

bool GainSearchStep::stoppedRising() const
{
    const auto& latest = passes.back();
    if (latest.result >= target - tolerance)
        return false;

    // A pass that got beyond the target shows that it can be reached.
    for (const auto& pass : passes)
        if (pass.result > target)
            return false;

    // The nearest earlier pass at least probeDb lower in gain.
    for (auto pass = passes.rbegin() + 1; pass != passes.rend(); ++pass)
    {
        const auto rise = latest.gainDb - pass->gainDb;
        if (rise >= probeDb)
            return latest.result - pass->result < flatSlope * rise;
    }
    return false;
}

float GainSearchStep::secantOrPlainStep() const
{
    const auto& latest = passes.back();
    const auto& previous = passes[passes.size() - 2];
    const auto distance = target - latest.result;
    const auto plain = latest.gainDb + distance;

    const auto gainDifference = latest.gainDb - previous.gainDb;
    if (std::abs (gainDifference) < leastGainDifferenceDb)
        return plain;
    const auto slope = (latest.result - previous.result) / gainDifference;
    if (!std::isfinite (slope) || slope < flatSlope)
        return plain;

    // The result cannot rise faster than the gain: a steeper secant is measuring noise.
    return latest.gainDb + distance / std::min (slope, 1.0f);
}

float GainSearchStep::keepWithinBracket (float candidate) const
{
    // The closest passes on either side of the target.
    const Pass* below = nullptr;
    const Pass* above = nullptr;
    for (const auto& pass : passes)
    {
        if (pass.result < target && (below == nullptr || pass.gainDb > below->gainDb))
            below = &pass;
        if (pass.result > target && (above == nullptr || pass.gainDb < above->gainDb))
            above = &pass;
    }

    // Without a bracket, or with one the measurements contradict (more gain, less loudness), nothing to keep to.
    if (below == nullptr || above == nullptr || below->gainDb >= above->gainDb)
        return candidate;
    if (candidate > below->gainDb && candidate < above->gainDb)
        return candidate;

    const auto falsePosition =
        below->gainDb + (target - below->result) * (above->gainDb - below->gainDb) / (above->result - below->result);
    return std::clamp (falsePosition, below->gainDb, above->gainDb);
}

} // namespace kolu
