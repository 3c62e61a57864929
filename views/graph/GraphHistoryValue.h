#pragma once

#include <cmath>
#include <cstdint>

namespace kolu
{

/** One point of a decimated history: a time and a height fraction, 0 at the top of the graph and 1 at the
    bottom. A fraction of plus infinity marks a gap (no data). */
struct GraphHistoryValue
{
    std::uint64_t timeMs = 0;
    float fraction = 0.0f;

    bool isGap() const noexcept { return std::isinf (fraction) && fraction > 0.0f; }
};

} // namespace kolu
