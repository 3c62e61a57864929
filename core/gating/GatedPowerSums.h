#pragma once

#include "gating/LoudnessDistribution.h"

namespace kolu
{

/** What both loudness gates keep besides the histogram: the power sum and count of the recorded values that
    pass the absolute gate, which place the relative gate without walking the histogram. The sums are doubles:
    a float sum over the hundreds of thousands of values of a long programme drifts by hundredths of an LU,
    worst where values are rewritten and subtracted again.

    The recording thread is the only writer; it records under the distribution's mutex and asks for results
    on the same thread. */
class GatedPowerSums
{
public:
    /** Records one value in the histogram and, when it passes the absolute gate, in the running sums. Values
        that are not recordable (silence, NaN, ±infinity) change nothing. The caller holds the distribution's
        mutex. [recording thread] */
    void recordValue (LoudnessDistribution& distribution, float loudness);

    /** Takes back one value recorded earlier, under the same rule as `recordValue`. The caller holds the
        distribution's mutex. [recording thread] */
    void unrecordValue (LoudnessDistribution& distribution, float loudness);

    /** Rewrites one value under the distribution's mutex: takes back `oldValue` and records `newValue`.
        Pass −infinity as `oldValue` for a slot that held nothing. [recording thread] */
    void replaceValue (LoudnessDistribution& distribution, float oldValue, float newValue);

    float absoluteGate = -70.0f;
    double powerSum = 0.0;
    int count = 0;

protected:
    explicit GatedPowerSums (bool sumEveryRecordableValue = false) : sumsEveryRecordableValue (sumEveryRecordableValue)
    {
    }

private:
    bool entersRunningSums (float loudness) const;

    // True where no gate applies at all: every recordable value, however quiet, enters the sums.
    bool sumsEveryRecordableValue;
};

} // namespace kolu
