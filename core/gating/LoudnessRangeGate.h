#pragma once

#include "gating/GatedPowerSums.h"

#include <utility>

namespace kolu
{

/** Loudness range after EBU Tech 3342 over a distribution of short-term values: an absolute gate at
    −70, a relative gate 20 LU below the absolute-gated loudness, then the 10th and the 95th percentile
    of what passes, read from the histogram in 0.1 LU bins. The absolute-gated running power sum and
    count place the relative gate; they are doubles so that a long programme does not drift.

    A plain record owned by the meter. The recording thread is the only writer; it records under the
    distribution's mutex and asks for results on the same thread. */
class LoudnessRangeGate : public GatedPowerSums
{
public:
    /** The upper (95th percentile) and lower (10th percentile) loudness of the gated values, upper
        first; (0, 0) when no value passes the gates. std::runtime_error "Negative count found in
        loudness distribution" when a bin at or above the gate holds a negative count, which only
        taking back values that were never recorded can cause. [recording thread] */
    std::pair<float, float>
    GetUpperAndLowerRangeValuesFromFilteredHistory (const LoudnessDistribution& distribution) const;
};

} // namespace kolu
