#pragma once

#include "LoudnessDistribution.h"

#include <utility>

/** Loudness range after EBU Tech 3342 over a distribution of short-term values: an absolute gate at
    −70, a relative gate 20 LU below the absolute-gated loudness, then the 10th and the 95th percentile
    of what passes, read from the histogram in 0.1 LU bins. The absolute-gated running power sum and
    count place the relative gate; they are doubles so that a long programme does not drift.

    A plain record owned by the meter. The recording thread is the only writer; it records under the
    distribution's mutex and asks for results on the same thread. */
class LoudnessRangeGate
{
public:
    /** The upper (95th percentile) and lower (10th percentile) loudness of the gated values, upper
        first; (0, 0) when no value passes the gates. std::runtime_error "Negative count found in
        loudness distribution" when a bin at or above the gate holds a negative count, which only
        taking back values that were never recorded can cause. [recording thread] */
    std::pair<float, float>
    GetUpperAndLowerRangeValuesFromFilteredHistory (const LoudnessDistribution& distribution) const;

    /** Records one value in the histogram and, when it lies above the absolute gate, in the running
        sums. Values that are not recordable (silence, NaN, ±infinity) change nothing. The caller holds
        the distribution's mutex. [recording thread] */
    void recordValue (LoudnessDistribution& distribution, float loudness);

    /** Takes back one value recorded earlier, under the same rule as `recordValue`. The caller holds
        the distribution's mutex. [recording thread] */
    void unrecordValue (LoudnessDistribution& distribution, float loudness);

    /** Rewrites one value under the distribution's mutex: takes back `oldValue` and records `newValue`.
        Pass −infinity as `oldValue` for a slot that held nothing. [recording thread] */
    void replaceValue (LoudnessDistribution& distribution, float oldValue, float newValue);

    float absoluteGate = -70.0f;
    double powerSum = 0.0;
    int count = 0;

private:
    bool entersRunningSums (float loudness) const;
};
