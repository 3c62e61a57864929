#pragma once

#include "limiting/OnePoleCoefficients.h"
#include "limiting/OnePoleCoefficientsAvx512.h"

#if defined(__x86_64__)
#include <algorithm>
#include <cstdint>
#include <immintrin.h>

// The AVX2 variant in a header, like the AVX-512 one, so that the period tracker's loop run with the
// hold-and-release chain built for AVX2 can take it in whole.

namespace kolu::OnePoleCoefficients
{
namespace avx2Detail
{
/** What every four of a batch works with. */
struct Constants
{
    __m256d toEighthsOfLn2, powersLow, powersHigh, a0, a1, a2, a3, a4, a5, a6;
    __m256i nearShift, nearBits;
};

/** The coefficients of four frequencies as the AVX-512 variant works them out, with AVX2's means: the
    truncation and its remainder from a truncating conversion and a truncating rounding (exact, so the two
    agree whatever rounding the processor is set to), the table entry from two in-lane permutes of pairs
    of single-precision halves and a blend. Stores the lanes of mask (all four where whole) and adds the
    lanes the rounding check doubts to doubtful. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void
computeFour (const Constants& c, __m128 single, float* four, __m128i mask, bool whole, __m256i& doubtful) noexcept
{
    const __m256d y = _mm256_mul_pd (_mm256_cvtps_pd (single), c.toEighthsOfLn2);
    const __m256i kBits = _mm256_cvtepi32_epi64 (_mm256_cvttpd_epi32 (y));
    const __m256d t = _mm256_sub_pd (y, _mm256_round_pd (y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    // Entry k mod 8: the pair of halves 2 (k mod 4) and 2 (k mod 4) + 1 of the low or the high four.
    const __m256i pair = _mm256_slli_epi64 (_mm256_and_si256 (kBits, _mm256_set1_epi64x (3)), 1);
    const __m256i halves =
        _mm256_or_si256 (pair, _mm256_slli_epi64 (_mm256_add_epi64 (pair, _mm256_set1_epi64x (1)), 32));
    const __m256d low = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (c.powersLow), halves));
    const __m256d high = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (c.powersHigh), halves));
    const __m256d entry = _mm256_blendv_pd (low, high, _mm256_castsi256_pd (_mm256_slli_epi64 (kBits, 61)));
    const __m256d power =
        _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_castpd_si256 (entry), _mm256_slli_epi64 (kBits, 49)));

    const __m256d t2 = _mm256_mul_pd (t, t);
    const __m256d terms01 = _mm256_fmadd_pd (t, c.a1, c.a0);
    const __m256d terms23 = _mm256_fmadd_pd (t, c.a3, c.a2);
    const __m256d terms45 = _mm256_fmadd_pd (t, c.a5, c.a4);
    const __m256d series =
        _mm256_fmadd_pd (t2, _mm256_fmadd_pd (t2, _mm256_fmadd_pd (t2, c.a6, terms45), terms23), terms01);

    const __m256i valueBits = _mm256_castpd_si256 (_mm256_mul_pd (series, power));
    const __m128 rounded = _mm256_cvtpd_ps (_mm256_castsi256_pd (valueBits));
    const __m256i near = _mm256_cmpeq_epi64 (_mm256_and_si256 (_mm256_add_epi64 (valueBits, c.nearShift), c.nearBits),
                                             _mm256_setzero_si256());
    if (whole)
    {
        _mm_storeu_ps (four, rounded);
        doubtful = _mm256_or_si256 (doubtful, near);
    }
    else
    {
        // The valid lanes one by one: a masked store may touch the bytes past the batch.
        alignas (16) float values[4];
        _mm_store_ps (values, rounded);
        const int valid = __builtin_popcount (static_cast<unsigned> (_mm_movemask_ps (_mm_castsi128_ps (mask))));
        for (int i = 0; i < valid; ++i)
            four[i] = values[i];
        doubtful = _mm256_or_si256 (doubtful, _mm256_and_si256 (near, _mm256_cvtepi32_epi64 (mask)));
    }
}

/** Lanes 0 to count - 1 of four set (all bits), for count from 0 to 4. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m128i lanesBelow (int count) noexcept
{
    return _mm_cmpgt_epi32 (_mm_set1_epi32 (count), _mm_setr_epi32 (0, 1, 2, 3));
}
} // namespace avx2Detail

/** The avx2Fma variant itself, called by name where the variant was chosen; only for processors with AVX2
    and FMA. The AVX-512 variant's method, operations and error bound (see onAvx512): the same exponent,
    table, series and rounding check, so it gives the library's coefficients, bit for bit. [any thread] */
[[gnu::target ("avx2,fma")]] inline void onAvx2 (float firstFrequency, const float* meanPeriods, float* coefficients,
                                                 int count, float sampleRate, float lowestFrequency) noexcept
{
    if (count <= 0)
        return;
    const float highestFrequency = highestFrequencyOf (sampleRate);
    const bool outside = outsideTheRange (firstFrequency, sampleRate, lowestFrequency);

    const __m128 rate = _mm_set1_ps (sampleRate), lowest = _mm_set1_ps (lowestFrequency);
    const avx2Detail::Constants c{
        _mm256_set1_pd (toEighthsOfLn2 (sampleRate)), _mm256_load_pd (shiftedPowers),
        _mm256_load_pd (shiftedPowers + 4),           _mm256_set1_pd (eighthPowerSeries[0]),
        _mm256_set1_pd (eighthPowerSeries[1]),        _mm256_set1_pd (eighthPowerSeries[2]),
        _mm256_set1_pd (eighthPowerSeries[3]),        _mm256_set1_pd (eighthPowerSeries[4]),
        _mm256_set1_pd (eighthPowerSeries[5]),        _mm256_set1_pd (eighthPowerSeries[6]),
        _mm256_set1_epi64x (nearHalfwayShift),        _mm256_set1_epi64x (nearHalfwayBits),
    };
    __m256i doubtful = _mm256_setzero_si256();

    // Lane i takes the mean period before it, the first lane of the batch firstFrequency instead; lanes past
    // the batch take a mean period of one sample and are neither stored nor checked.
    // The partial groups of four are read one mean at a time, never past the batch's means.
    const auto meanAt = [meanPeriods, count] (int index) noexcept
    { return index >= 0 && index < count - 1 ? meanPeriods[index] : 1.0f; };
    const __m128i firstLanes = avx2Detail::lanesBelow (std::min (count, 4));
    __m128 single = _mm_max_ps (_mm_div_ps (rate, _mm_setr_ps (1.0f, meanAt (0), meanAt (1), meanAt (2))), lowest);
    single = _mm_move_ss (single, _mm_set_ss (firstFrequency));
    __m128 largest = single;
    avx2Detail::computeFour (c, single, coefficients, firstLanes, false, doubtful);
    int first = 4;
    for (; first + 4 <= count; first += 4)
    {
        single = _mm_max_ps (_mm_div_ps (rate, _mm_loadu_ps (meanPeriods + first - 1)), lowest);
        largest = _mm_max_ps (largest, single);
        avx2Detail::computeFour (c, single, coefficients + first, firstLanes, true, doubtful);
    }
    if (first < count)
    {
        const __m128i lanes = avx2Detail::lanesBelow (count - first);
        const __m128 means = _mm_setr_ps (meanAt (first - 1), meanAt (first), meanAt (first + 1), meanAt (first + 2));
        single = _mm_max_ps (_mm_div_ps (rate, means), lowest);
        largest = _mm_max_ps (largest, single);
        avx2Detail::computeFour (c, single, coefficients + first, lanes, false, doubtful);
    }

    const bool tooHigh = _mm_movemask_ps (_mm_cmp_ps (largest, _mm_set1_ps (highestFrequency), _CMP_NLE_UQ)) != 0;
    if (!_mm256_testz_si256 (doubtful, doubtful) || tooHigh || outside) [[unlikely]]
        fromTheLibrary (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}
} // namespace kolu::OnePoleCoefficients
#endif
