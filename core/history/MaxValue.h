#pragma once

#include <limits>

namespace kolu
{

/** A cached maximum of a stretch of a history. Plus infinity means nothing was stored in the stretch.
    Small enough (8 bytes) to be kept in a lock-free std::atomic. */
struct MaxValue
{
    float value = std::numeric_limits<float>::infinity();

    // True when value may be too high because the value that set it was overwritten: recompute before trusting.
    bool isStale = false;
};

} // namespace kolu
