#pragma once

#include "limiting/OnePoleCoefficients.h"

#if defined(__x86_64__)
#include <algorithm>
#include <bit>
#include <cstdint>
#include <immintrin.h>
#include <limits>
#include <numbers>

// What the vector variants of the band's exponential share: the table, the series, the range they take and
// the rounding check.
//
// With y = 8 x / ln 2 <= 0, k = y rounded towards zero and t = y - k (exact, -1 < t <= 0): exp (x) =
// 2^(k / 8) exp (t ln 2 / 8), 2^(k / 8) from a table of 2^(j / 8), j = k mod 8, scaled by the power of two of
// k / 8, times the series below in t. y is the frequency times one constant; k and t come from truncating
// instructions, so the two agree whatever rounding the processor is set to.
//
// Error bound against the library, in units of the last place of the double result, for round to nearest.
// The frequencies are held to [0, 13 rate], so x to [-81.7, 0] and |k| <= 943; anything else (a NaN, a rate
// that is not a positive finite number) goes to the library. y = f (-16 pi log2 e / rate) carries 4 rounding
// errors (log2 e, the product with -16 pi, the division, the product with f), the library's exponent
// -2 pi f / rate 2, so the two exponents differ by at most 6 * 81.7 * 2^-53 relative to the value, 490 units;
// the series is within 9 units; its evaluation, the table entry and the product add at most 4; the library
// itself is within 1 unit. Together under 510 units (the largest seen over every float frequency from 20 Hz
// to half the rate at 44.1 to 192 kHz times four: 247), well inside the rounding check's 1024: a value 1024
// units or more from a point halfway between two floats rounds to the same float as the library's.

namespace kolu::OnePoleCoefficients
{
/** The coefficients straight from the library, for the rare batch in which a vector variant saw a
    value it cannot round safely. Out of line, so that the variants need no stack frame of their own. */
[[gnu::cold, gnu::noinline]] void fromTheLibrary (float firstFrequency, const float* meanPeriods, float* coefficients,
                                                  int count, float sampleRate, float lowestFrequency) noexcept;

/** 2^(j / 8) for j = 0 to 7, each correctly rounded, with j subtracted from the bits 49 and up: k shifted
    left by 49 and added to entry k mod 8 gives 2^(k / 8) rounded, with k / 8 rounded down in its
    exponent field (added modulo 2^64, so a negative k works too). */
inline constexpr double shiftedPowerEntry (double power, int j) noexcept
{
    return std::bit_cast<double> (std::bit_cast<std::uint64_t> (power) - (static_cast<std::uint64_t> (j) << 49));
}
alignas (32) inline constexpr double shiftedPowers[8] = {
    shiftedPowerEntry (0x1p+0, 0),
    shiftedPowerEntry (0x1.172b83c7d517bp+0, 1),
    shiftedPowerEntry (0x1.306fe0a31b715p+0, 2),
    shiftedPowerEntry (0x1.4bfdad5362a27p+0, 3),
    shiftedPowerEntry (0x1.6a09e667f3bcdp+0, 4),
    shiftedPowerEntry (0x1.8ace5422aa0dbp+0, 5),
    shiftedPowerEntry (0x1.ae89f995ad3adp+0, 6),
    shiftedPowerEntry (0x1.d5818dcfba487p+0, 7),
};

/** exp (t ln 2 / 8) for t in [-1, 0]: a polynomial of degree 6 fitted at the Chebyshev points of the
    interval, within 9.6e-16 relative (8.7 units of the last place of a double) of the exponential. */
inline constexpr double eighthPowerSeries[7] = { 0x1.ffffffffffff8p-1,  0x1.62e42fefa225ap-4,  0x1.ebfbdff53940ep-9,
                                                 0x1.c6b08b3953b7dp-14, 0x1.3b29ec17aa48dp-19, 0x1.5d3d54fbc0cbep-25,
                                                 0x1.355ba251ee783p-31 };

/** What the vector variants share: the highest frequency they take (13 times the rate), whether a batch
    lies outside what they take whatever its frequencies (a rate that is not a positive finite number, a
    lowest or first frequency out of range), the factor from a frequency to y = 8 x / ln 2 (see above)
    and the rounding check's constants: the value is near halfway when its 29 dropped bits lie within 1024
    of 2^28, that is, shifted by 2^28 + 1024 and cut to 29 bits they are below 2048 (bits 11 to 28 clear). */
inline float highestFrequencyOf (float sampleRate) noexcept { return 13.0f * sampleRate; }

inline bool outsideTheRange (float firstFrequency, float sampleRate, float lowestFrequency) noexcept
{
    const float highestFrequency = highestFrequencyOf (sampleRate);
    return !(sampleRate > 0.0f && highestFrequency < std::numeric_limits<float>::infinity() &&
             lowestFrequency >= 0.0f && lowestFrequency <= highestFrequency && firstFrequency >= 0.0f);
}

inline double toEighthsOfLn2 (float sampleRate) noexcept
{
    return -16.0 * std::numbers::pi * std::numbers::log2e / static_cast<double> (sampleRate);
}

inline constexpr std::int64_t nearHalfwayShift = (std::int64_t{ 1 } << 28) + 1024;
inline constexpr std::int64_t nearHalfwayBits = (std::int64_t{ 1 } << 29) - 2048;

} // namespace kolu::OnePoleCoefficients
#endif
