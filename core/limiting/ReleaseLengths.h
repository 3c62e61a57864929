#pragma once

#include <algorithm>
#include <cstdint>

namespace kolu
{

/** The limiter's automatic release length of every sample of a block from its release scale and
    period: scale * (reactivity * period) samples, clamped to 1 to longestSamples (a length that is
    not a number gives 1) and truncated. Every variant gives the lengths of lengthOf, bit for bit.
    [any thread] */
namespace ReleaseLengths
{
/** The longest automatic release in samples, so that an absurd reactivity cannot overflow a counter. */
constexpr double longestSamples = 1.0e15;

using Function = void (*) (const std::int32_t* scales, const float* periods, std::int64_t* lengths, int count,
                           float reactivity) noexcept;

/** One length after another, for any processor. */
void portable (const std::int32_t* scales, const float* periods, std::int64_t* lengths, int count,
               float reactivity) noexcept;

/** Four lengths at once; only for processors with AVX2. Null where it is not built (not x86-64). */
extern const Function avx2;

/** The fastest variant the active instruction-set level runs: avx2 from simd::Level::avx2 up, else portable. [any
 * thread] */
Function fastest() noexcept;

/** One length from its scale and period, the reference of the variants above. */
inline std::int64_t lengthOf (int scale, float period, float reactivity) noexcept
{
    // Clamped in double precision, then truncated: whole numbers up to longestSamples are exact in
    // double precision.
    const double length = static_cast<double> (scale) * static_cast<double> (reactivity * period);
    return static_cast<std::int64_t> (std::min (std::max (1.0, length), longestSamples));
}
} // namespace ReleaseLengths

} // namespace kolu
