#pragma once

#include "meter/MeteringCore.h"

namespace kolu
{

/** The limiter a normalisation applies at the preset's true-peak limit. The gain search's trial meters build
    theirs from here too, so that they limit exactly as the final pass will. Without limiting the chain is not
    built at all. [any thread] */
inline LimiterConfiguration normalisationLimiter (bool limiting, float truePeakLimit)
{
    constexpr float lookAheadMs = 10.0f;
    constexpr float averagingMs = 5.0f;
    constexpr float unusedCeilingDb = -2.0f;
    return { limiting, limiting, lookAheadMs, averagingMs, limiting ? truePeakLimit : unusedCeilingDb };
}

} // namespace kolu
