#pragma once

namespace kolu
{

/** An inclusive span of sample positions at the input rate where a measure broke a bound. */
struct MarkedArea
{
    unsigned long long start = 0;
    unsigned long long end = 0;

    // Warning spans: true when the measure was above the maximum, false when below the minimum.
    // Error spans (MarkedAreas) are always "over" and carry true.
    bool isAbove = true;

    bool operator== (const MarkedArea&) const = default;
};

/** The element of a WarningAreas list: the same record. */
using WarningArea = MarkedArea;

} // namespace kolu
