#pragma once

#include "MultiThreadedLoudnessMeter.h"

namespace kolu
{

/** Copies what a meter has measured into its successor: the six histories, the warning and error
    spans, both loudness distributions and the gate sums with the value each slot counted in them,
    then computes integrated loudness and loudness range at once. Span positions are scaled by positionScale (new rate /
   old rate); histories are indexed by time and copied as they are.

    The source must be quiescent (workers stopped and drained, no blocks processed meanwhile); the
    destination's workers are held off while it is written. [any thread but the audio thread] */
void carryOverMeterContent (MultiThreadedLoudnessMeter& source, MultiThreadedLoudnessMeter& destination,
                            double positionScale);

} // namespace kolu
