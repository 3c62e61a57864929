#pragma once

#include <algorithm>
#include <cstdint>

namespace kolu
{

/** The limiter's automatic release length of every sample from its release scale and period: scale * (reactivity *
    period) samples, clamped to 1 to longestSamples (a NaN gives 1) and truncated. The vector passes that work them out
    with their reciprocals (HoldAndReleaseLevels.h) give lengthOf's lengths, bit for bit. [any thread] */
namespace ReleaseLengths
{
/** The longest automatic release in samples, so that an absurd reactivity cannot overflow a counter. */
constexpr double longestSamples = 1.0e15;

/** One length from its scale and period, the reference of every pass that works lengths out. */
inline std::int64_t lengthOf (int scale, float period, float reactivity) noexcept
{
    // Clamped in double precision, then truncated: whole numbers up to longestSamples are exact in double precision.
    const double length = static_cast<double> (scale) * static_cast<double> (reactivity * period);
    return static_cast<std::int64_t> (std::min (std::max (1.0, length), longestSamples));
}

using Function = void (*) (const std::int32_t* scales, const float* periods, std::int64_t* lengths, int count,
                           float reactivity) noexcept;

/** One length after another, for any processor. */
inline void portable (const std::int32_t* scales, const float* periods, std::int64_t* lengths, int count,
                      float reactivity) noexcept
{
    for (int k = 0; k < count; ++k)
        lengths[k] = lengthOf (scales[k], periods[k], reactivity);
}

/** The lengths for a limiter whose hold-and-release chain does not work them out itself. [any thread] */
inline Function fastest() noexcept { return portable; }
} // namespace ReleaseLengths

} // namespace kolu
