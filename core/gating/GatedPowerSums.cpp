/*
 * Keeps a running power sum and count beside a LoudnessDistribution. Each value goes to the
 * distribution, but only recordable values above absoluteGate enter the sums, or every recordable
 * value when sumsEveryRecordableValue is set. replaceValue swaps one value for another under the
 * distribution's mutex.
 */
#include "gating/GatedPowerSums.h"

namespace kolu
{

bool GatedPowerSums::entersRunningSums (float loudness) const
{
    return LoudnessDistribution::isRecordable (loudness) && (loudness > absoluteGate || sumsEveryRecordableValue);
}

void GatedPowerSums::recordValue (LoudnessDistribution& distribution, float loudness)
{
    distribution.addValue (loudness);
    if (!entersRunningSums (loudness))
        return;
    powerSum += LoudnessDistribution::getPower (loudness);
    ++count;
}

void GatedPowerSums::unrecordValue (LoudnessDistribution& distribution, float loudness)
{
    // Uses the same test as recordValue, so only values that were summed are subtracted.
    distribution.removeValue (loudness);
    if (!entersRunningSums (loudness))
        return;
    powerSum -= LoudnessDistribution::getPower (loudness);
    --count;
    // Once every value has been taken back the sum is exactly empty, without a rounding residue.
    if (count == 0)
        powerSum = 0.0;
}

void GatedPowerSums::replaceValue (LoudnessDistribution& distribution, float oldValue, float newValue)
{
    // recordValue and unrecordValue take no lock themselves, so both run under this single hold.
    std::lock_guard lock (distribution.mutex);
    unrecordValue (distribution, oldValue);
    recordValue (distribution, newValue);
}

} // namespace kolu
