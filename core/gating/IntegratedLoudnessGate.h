#pragma once

#include "gating/GatedPowerSums.h"

#include <utility>

namespace kolu
{

/** Gated integrated loudness after ITU-R BS.1770 over a distribution of momentary values, with the
    preset's gating rule (`gatingType`, the preset's `IntegratedGatingType`):
    0 relative gate 8 LU below the absolute-gated loudness, 1 relative gate 10 LU below,
    2 absolute gate −70 only, 3 no gate at all.

    Besides the histogram the gate keeps a running power sum and count of the values that pass the
    absolute rule: types 2 and 3 are answered from them exactly, types 0 and 1 use them to place the
    relative gate and then integrate bin centres. With type 3 every recordable value enters the sums.

    A plain record owned by the meter. The recording thread is the only writer; it records under the
    distribution's mutex and asks for results on the same thread. */
class IntegratedLoudnessGate : public GatedPowerSums
{
public:
    /** A gate for one of the gating types 0 to 3; std::runtime_error for any other value, so that a
        damaged preset cannot silently measure with a rule it does not name. [any thread] */
    explicit IntegratedLoudnessGate (int integratedGatingType);

    /** The power sum and count of the values that pass the gates: (0, 0) when none do, which the meter
        reads as an integrated loudness of −infinity. [recording thread] */
    std::pair<float, int> GetGatedSignalPowerSumAndCount (const LoudnessDistribution& distribution) const;

    int gatingType;
};

} // namespace kolu
