/*
 * Converts between loudness, weighted power and 0.1 LU bin keys, and counts values in the
 * histogram the gates read. addValue and removeValue pass each value through isRecordable first,
 * so every key fits an int and no NaN reaches a bin. copyHistogram is the one method here that
 * takes the mutex.
 */
#include "gating/LoudnessDistribution.h"

#include <cfloat>
#include <cmath>

namespace kolu
{

int LoudnessDistribution::getBinKey (float loudness)
{
    // With −23.04 the product is −230.4, which rounds to key −230, and getBinLoudness (−230) gives
    // −23.0.
    return static_cast<int> (std::lround (binsPerLoudnessUnit * loudness));
}

double LoudnessDistribution::getBinLoudness (int key) { return key * (1.0 / binsPerLoudnessUnit); }

double LoudnessDistribution::getPower (double loudness) { return std::pow (10.0, (loudness - loudnessOffset) / 10.0); }

double LoudnessDistribution::getLoudness (double power) { return 10.0 * std::log10 (power) + loudnessOffset; }

bool LoudnessDistribution::isRecordable (float loudness)
{
    // The loudness of the smallest and the largest normal float power.
    static const double lowestRecordableLoudness = getLoudness (FLT_MIN);
    // Both bounds are computed once, on the first call, and C++ makes that static initialisation
    // thread-safe.
    static const double highestRecordableLoudness = getLoudness (FLT_MAX);
    // Written so that NaN fails both comparisons.
    return loudness >= lowestRecordableLoudness && loudness <= highestRecordableLoudness;
}

void LoudnessDistribution::addValue (float loudness)
{
    if (isRecordable (loudness))
        ++histogram[getBinKey (loudness)];
}

void LoudnessDistribution::removeValue (float loudness)
{
    if (isRecordable (loudness))
        --histogram[getBinKey (loudness)];
}

std::map<int, int> LoudnessDistribution::copyHistogram()
{
    std::lock_guard lock (mutex);
    return histogram;
}

} // namespace kolu
