#pragma once

#include "limiting/OnePoleCoefficients.h"

#if defined(__x86_64__)
#include <algorithm>
#include <bit>
#include <cstdint>
#include <immintrin.h>
#include <limits>
#include <numbers>

// The AVX-512 variant in a header, so that a loop built for AVX-512 can take it in whole (the period
// tracker's loop run with the hold-and-release chain does) and keep its constants out of the runs.

namespace kolu::OnePoleCoefficients
{
/** The coefficients straight from the library, for the rare batch in which a vector variant saw a
    value it cannot round safely. Out of line, so that the variants need no stack frame of their own. */
[[gnu::cold]] void fromTheLibrary (float firstFrequency, const float* meanPeriods, float* coefficients, int count,
                                   float sampleRate, float lowestFrequency) noexcept;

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
    lowest or first frequency out of range), the factor from a frequency to y = 8 x / ln 2 (see onAvx512)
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

/** The avx512 variant itself, called by name where the variant was chosen; only for processors with
    AVX-512 F, VL and DQ, AVX2 and FMA. [any thread]

    AVX-512 on 256-bit vectors, four lanes (512-bit ones, measured, slowed the tracker's scalar code
    around the call more than they saved). With y = 8 x / ln 2 <= 0, k = y rounded towards zero and
    t = y - k (exact, -1 < t <= 0): exp (x) = 2^(k / 8) exp (t ln 2 / 8), 2^(k / 8) from a table of
    2^(j / 8), j = k mod 8, held in two registers and scaled by the power of two of k / 8, times the
    series above in t. y is the frequency times one constant; k comes from a truncating conversion and
    t from a truncating reduce instruction, so the two agree whatever rounding the processor is set to.

    Error bound against the library, in units of the last place of the double result, for round to
    nearest. The frequencies are held to [0, 13 rate], so x to [-81.7, 0] and |k| <= 943; anything else
    (a NaN, a rate that is not a positive finite number) goes to the library. y = f (-16 pi log2 e /
    rate) carries 4 rounding errors (log2 e, the product with -16 pi, the division, the product with
    f), the library's exponent -2 pi f / rate 2, so the two exponents differ by at most 6 * 81.7 *
    2^-53 relative to the value, 490 units; the series is within 9 units; its evaluation, the table
    entry and the product add at most 4; the library itself is within 1 unit. Together under 510 units
    (the largest seen over every float frequency from 20 Hz to half the rate at 44.1 to 192 kHz times
    four: 247), well inside the rounding check's 1024: a value 1024 units or more from a point halfway
    between two floats rounds to the same float as the library's. */
[[gnu::target ("avx512f,avx512vl,avx512dq,fma")]] inline void onAvx512 (float firstFrequency, const float* meanPeriods,
                                                                        float* coefficients, int count,
                                                                        float sampleRate,
                                                                        float lowestFrequency) noexcept
{
    if (count <= 0)
        return;
    const float highestFrequency = highestFrequencyOf (sampleRate);
    const bool outside = outsideTheRange (firstFrequency, sampleRate, lowestFrequency);

    const __m128 rate = _mm_set1_ps (sampleRate), lowest = _mm_set1_ps (lowestFrequency);
    const __m256d toEighthsOfLn2 = _mm256_set1_pd (OnePoleCoefficients::toEighthsOfLn2 (sampleRate));
    const __m256d powersLow = _mm256_load_pd (shiftedPowers), powersHigh = _mm256_load_pd (shiftedPowers + 4);
    const __m256d a0 = _mm256_set1_pd (eighthPowerSeries[0]), a1 = _mm256_set1_pd (eighthPowerSeries[1]),
                  a2 = _mm256_set1_pd (eighthPowerSeries[2]), a3 = _mm256_set1_pd (eighthPowerSeries[3]),
                  a4 = _mm256_set1_pd (eighthPowerSeries[4]), a5 = _mm256_set1_pd (eighthPowerSeries[5]),
                  a6 = _mm256_set1_pd (eighthPowerSeries[6]);
    const __m256i nearShift = _mm256_set1_epi64x (OnePoleCoefficients::nearHalfwayShift);
    const __m256i nearBits = _mm256_set1_epi64x (OnePoleCoefficients::nearHalfwayBits);

    // The coefficients of four frequencies, stored in the lanes of the mask (whole: all four, stored
    // without one); doubtful collects the lanes the rounding check doubts.
    __mmask8 doubtful = 0;
    // Built for this function's instruction set, which a lambda does not inherit; clang takes the
    // attributes before `noexcept`, GCC after it.
    const auto computeFour = [&](__m128 single, float* four, __mmask8 lanes, bool whole)
#if defined(__clang__)
        __attribute__ ((always_inline, target ("avx512f,avx512vl,avx512dq,fma"))) noexcept
#else
        noexcept __attribute__ ((always_inline, target ("avx512f,avx512vl,avx512dq,fma")))
#endif
    {
        const __m256d y = _mm256_mul_pd (_mm256_cvtps_pd (single), toEighthsOfLn2);
        // k's low three bits pick the table entry, the others are the power of two.
        const __m256i kBits = _mm256_cvttpd_epi64 (y);
        const __m256d t = _mm256_reduce_pd (y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256d power = _mm256_castsi256_pd (
            _mm256_add_epi64 (_mm256_castpd_si256 (_mm256_permutex2var_pd (powersLow, kBits, powersHigh)),
                              _mm256_slli_epi64 (kBits, 49)));

        // Two multiply-adds side by side, then three in a row.
        const __m256d t2 = _mm256_mul_pd (t, t);
        const __m256d terms01 = _mm256_fmadd_pd (t, a1, a0);
        const __m256d terms23 = _mm256_fmadd_pd (t, a3, a2);
        const __m256d terms45 = _mm256_fmadd_pd (t, a5, a4);
        const __m256d series =
            _mm256_fmadd_pd (t2, _mm256_fmadd_pd (t2, _mm256_fmadd_pd (t2, a6, terms45), terms23), terms01);

        const __m256i valueBits = _mm256_castpd_si256 (_mm256_mul_pd (series, power));
        const __m128 rounded = _mm256_cvtpd_ps (_mm256_castsi256_pd (valueBits));
        const __m256i near = _mm256_add_epi64 (valueBits, nearShift);
        if (whole)
        {
            _mm_storeu_ps (four, rounded);
            doubtful = _kor_mask8 (doubtful, _mm256_testn_epi64_mask (near, nearBits));
        }
        else
        {
            _mm_mask_storeu_ps (four, lanes, rounded);
            doubtful = _kor_mask8 (doubtful, _mm256_mask_testn_epi64_mask (lanes, near, nearBits));
        }
    };

    // Lane i takes the mean period before it, the first lane of the batch firstFrequency instead: the
    // tracker's max (lowest, rate / mean) (the second operand when one is NaN). The means were stored a
    // while ago, one at a time: loaded four at once they arrive without waiting. Lanes past the batch
    // take a mean period of one sample, whose frequency is in range, and are neither stored nor checked.
    const __m128 ones = _mm_set1_ps (1.0f);
    const auto firstLanes = static_cast<__mmask8> ((1u << std::min (count, 4)) - 1u);
    __m128 single = _mm_max_ps (
        _mm_div_ps (rate,
                    _mm_permute_ps (_mm_mask_loadu_ps (ones, static_cast<__mmask8> (firstLanes >> 1), meanPeriods),
                                    _MM_SHUFFLE (2, 1, 0, 0))),
        lowest);
    single = _mm_move_ss (single, _mm_set_ss (firstFrequency));
    __m128 largest = single;
    computeFour (single, coefficients, firstLanes, false);
    // The rest four at a time, the last few (if any) through a partial vector.
    int first = 4;
    for (; first + 4 <= count; first += 4)
    {
        single = _mm_max_ps (_mm_div_ps (rate, _mm_loadu_ps (meanPeriods + first - 1)), lowest);
        largest = _mm_max_ps (largest, single);
        computeFour (single, coefficients + first, 0xf, true);
    }
    if (first < count)
    {
        const auto lanes = static_cast<__mmask8> ((1u << (count - first)) - 1u);
        single = _mm_max_ps (_mm_div_ps (rate, _mm_mask_loadu_ps (ones, lanes, meanPeriods + first - 1)), lowest);
        largest = _mm_max_ps (largest, single);
        computeFour (single, coefficients + first, lanes, false);
    }

    doubtful = _kor_mask8 (doubtful, _mm_cmp_ps_mask (largest, _mm_set1_ps (highestFrequency), _CMP_NLE_UQ));
    if ((doubtful != 0) | outside) [[unlikely]]
        fromTheLibrary (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}
} // namespace kolu::OnePoleCoefficients
#endif
