#pragma once

#include "limiting/HoldAndRelease.h"

#include <cstdint>

namespace kolu::HoldAndRelease::belowAvx512
{
/** The hold-and-release chain for processors without AVX-512: once built for AVX2 with FMA (wide = true),
    once for any processor (wide = false, the x86-64 baseline). The same decisions and counts as the
    limiter's own loop, the count carried as a double and truncated (on AVX2 by a rounding instruction, the
    one more of its step taken into the next product's fused multiply-add; for any processor by rounding to
    a whole number in an addition, the few products it would get wrong told apart and converted instead),
    the reciprocals and ratios of the lengths worked out ahead in vectors. Each gives its held levels up to rounding;
   the AVX2 one fuses the curve's and the held level's multiply-adds, the other one rounds every product. [any thread]
 */
const Function* chains (bool wide) noexcept;

/** The chain run in the period tracker's loop, for each release curve (0 to 4). [any thread] */
const TrackedFunction* besideTracker (bool wide) noexcept;

/** The count after a releasing sample whose count before it was count, as the chain steps it: the product of
    the ratio of the lengths and the count, rounded to double, truncated, plus one. For counts and products from
    0 to below 2^51. [any thread] */
double steppedCount (double ratio, double count, bool wide) noexcept;

/** The release lengths with the reciprocals and ratios the chains above take. [any thread] */
LengthsFunction lengthsWithReciprocals (bool wide) noexcept;

/** reciprocalsAndRatios on AVX2 with FMA: the reciprocals rounded as a division rounds them, the ratios
    the quotients of a division, from the reciprocals and one fused multiply-add each. Only for processors
    with AVX2 and FMA; null where it is not built (not x86-64). */
using ReciprocalsFunction = std::int64_t (*) (const std::int64_t* lengths, double* reciprocals, double* ratios,
                                              int count) noexcept;
extern const ReciprocalsFunction reciprocalsAndRatiosAvx2;
} // namespace kolu::HoldAndRelease::belowAvx512
