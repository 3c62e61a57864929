#pragma once

#include "history/HistoryVector.h"

#include <limits>

namespace kolu
{

/** A steady reading made of a stream of recent values: it jumps up at once and falls back only after
    holdLength ticks. Starts at minus infinity. */
struct FallbackValue
{
    /** The largest of the history's last holdLength values before positionMs (unwritten ones left out) and
        latest, then the hold rule. Reads without allocating. [message thread] */
    void updateFromHistory (const HistoryVector& history, unsigned long long positionMs, float latest);

    /** The hold rule for a new value: it replaces the held one when it is higher or the hold has run out.
        [message thread] */
    void hold (float value);

    /** The hold rule without a value: once the hold has run out the reading falls to minus infinity.
        [message thread] */
    void decay();

    /** Sets the hold length and restarts the hold. [message thread] */
    void setHoldLength (int length);

    int holdLength = 25;
    int holdCounter = 0;
    float currentValue = -std::numeric_limits<float>::infinity();
    float heldValue = -std::numeric_limits<float>::infinity();
};

} // namespace kolu
