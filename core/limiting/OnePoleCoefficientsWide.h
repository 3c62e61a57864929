#pragma once

#include "limiting/OnePoleCoefficients.h"
#include "limiting/OnePoleCoefficientsTable.h"

#if defined(__x86_64__)
#include <algorithm>
#include <cstdint>
#include <immintrin.h>

// The variants on vectors of four doubles, AVX2 with FMA and AVX-512, written once: the table's method
// (OnePoleCoefficientsTable.h) with the same operations, so the same values; the levels differ only in the moves
// below. In a header, so that the period tracker's loop run with the hold-and-release chain built for a level
// takes its variant in whole and keeps the constants out of the runs. AVX-512 on 256-bit vectors: 512-bit ones,
// measured, slowed the tracker's scalar code around the call more than they saved.

namespace kolu::OnePoleCoefficients
{
namespace wide
{
/** What every four of a batch works with. */
struct Constants
{
    __m256d toEighthsOfLn2, powersLow, powersHigh, a0, a1, a2, a3, a4, a5, a6;
    __m256i nearShift, nearBits;
};

/** The lanes of a group of four that are stored and checked, and the lanes the rounding check doubts: mask
    registers on AVX-512, vectors on AVX2. */
template <bool Avx512>
struct Masks
{
    using Lanes = __m128i;
    using Doubts = __m256i;
};
template <>
struct Masks<true>
{
    using Lanes = __mmask8;
    using Doubts = __mmask8;
};
template <bool Avx512>
using Lanes = typename Masks<Avx512>::Lanes;
template <bool Avx512>
using Doubts = typename Masks<Avx512>::Doubts;

// The moves in which AVX2 and AVX-512 differ, as specialisations each built for its level (the entry points
// below take them in with gnu::flatten).

/** Lanes 0 to count - 1 of four, for count from 0 to 4. */
template <bool Avx512>
Lanes<Avx512> lanesBelow (int count) noexcept;

/** The mean periods before lanes first to first + 3 of a batch of count, 1 past the batch's means (lanes
    outside the batch take a mean of one sample, whose frequency is in range); for the first four (first 0),
    lane 0 is left to the caller. The partial fours are read one mean at a time (AVX2) or masked (AVX-512),
    never past the batch's means. */
template <bool Avx512>
__m128 meansBefore (const float* meanPeriods, int first, int count, Lanes<Avx512> lanes) noexcept;

/** k = y rounded towards zero as 64-bit whole numbers, and t = y - k: truncating instructions, exact, so the
    two agree whatever rounding the processor is set to. */
template <bool Avx512>
__m256d truncated (__m256d y, __m256i& kBits) noexcept;

/** 2^(j / 8) less j in the bits 49 and up for j = k mod 8: a two-table permute, or two in-lane permutes of pairs
    of single-precision halves and a blend. */
template <bool Avx512>
__m256d tableEntry (const Constants& c, __m256i kBits) noexcept;

/** Stores the lanes of four values (all four where whole) and adds the lanes that lie near a point halfway
    between two floats (near and the check's bits have no bit in common) to doubts. */
template <bool Avx512>
void storeAndCheck (float* four, __m128 rounded, __m256i near, const Constants& c, Lanes<Avx512> lanes, bool whole,
                    Doubts<Avx512>& doubts) noexcept;

/** Whether any lane is doubted or any frequency lies above the highest the variants take. */
template <bool Avx512>
bool anyDoubt (Doubts<Avx512> doubts, __m128 largest, float highestFrequency) noexcept;

template <>
[[gnu::target ("avx2,fma")]] inline __m128i lanesBelow<false> (int count) noexcept
{
    return _mm_cmpgt_epi32 (_mm_set1_epi32 (count), _mm_setr_epi32 (0, 1, 2, 3));
}

template <>
[[gnu::target ("avx2,fma")]] inline __m128 meansBefore<false> (const float* meanPeriods, int first, int count,
                                                               __m128i) noexcept
{
    const auto meanAt = [meanPeriods, count] (int index) noexcept
    { return index >= 0 && index < count - 1 ? meanPeriods[index] : 1.0f; };
    return _mm_setr_ps (meanAt (first - 1), meanAt (first), meanAt (first + 1), meanAt (first + 2));
}

template <>
[[gnu::target ("avx2,fma")]] inline __m256d truncated<false> (__m256d y, __m256i& kBits) noexcept
{
    kBits = _mm256_cvtepi32_epi64 (_mm256_cvttpd_epi32 (y));
    return _mm256_sub_pd (y, _mm256_round_pd (y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

template <>
[[gnu::target ("avx2,fma")]] inline __m256d tableEntry<false> (const Constants& c, __m256i kBits) noexcept
{
    // Entry k mod 8: the pair of halves 2 (k mod 4) and 2 (k mod 4) + 1 of the low or the high four.
    const __m256i pair = _mm256_slli_epi64 (_mm256_and_si256 (kBits, _mm256_set1_epi64x (3)), 1);
    const __m256i halves =
        _mm256_or_si256 (pair, _mm256_slli_epi64 (_mm256_add_epi64 (pair, _mm256_set1_epi64x (1)), 32));
    const __m256d low = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (c.powersLow), halves));
    const __m256d high = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (c.powersHigh), halves));
    return _mm256_blendv_pd (low, high, _mm256_castsi256_pd (_mm256_slli_epi64 (kBits, 61)));
}

template <>
[[gnu::target ("avx2,fma")]] inline void storeAndCheck<false> (float* four, __m128 rounded, __m256i near,
                                                               const Constants& c, __m128i lanes, bool whole,
                                                               __m256i& doubts) noexcept
{
    const __m256i doubted = _mm256_cmpeq_epi64 (_mm256_and_si256 (near, c.nearBits), _mm256_setzero_si256());
    if (whole)
    {
        _mm_storeu_ps (four, rounded);
        doubts = _mm256_or_si256 (doubts, doubted);
    }
    else
    {
        // The valid lanes one by one: a masked store may touch the bytes past the batch.
        alignas (16) float values[4];
        _mm_store_ps (values, rounded);
        const int valid = __builtin_popcount (static_cast<unsigned> (_mm_movemask_ps (_mm_castsi128_ps (lanes))));
        for (int i = 0; i < valid; ++i)
            four[i] = values[i];
        doubts = _mm256_or_si256 (doubts, _mm256_and_si256 (doubted, _mm256_cvtepi32_epi64 (lanes)));
    }
}

template <>
[[gnu::target ("avx2,fma")]] inline bool anyDoubt<false> (__m256i doubts, __m128 largest,
                                                          float highestFrequency) noexcept
{
    const bool tooHigh = _mm_movemask_ps (_mm_cmp_ps (largest, _mm_set1_ps (highestFrequency), _CMP_NLE_UQ)) != 0;
    return !_mm256_testz_si256 (doubts, doubts) || tooHigh;
}

#define KOLU_ONE_POLE_AVX512 gnu::target ("avx512f,avx512vl,avx512dq,fma")

template <>
[[KOLU_ONE_POLE_AVX512]] inline __mmask8 lanesBelow<true> (int count) noexcept
{
    return static_cast<__mmask8> ((1u << count) - 1u);
}

template <>
[[KOLU_ONE_POLE_AVX512]] inline __m128 meansBefore<true> (const float* meanPeriods, int first, int,
                                                          __mmask8 lanes) noexcept
{
    // The means were stored a while ago, one at a time: loaded four at once they arrive without waiting.
    const __m128 ones = _mm_set1_ps (1.0f);
    if (first == 0)
        return _mm_permute_ps (_mm_mask_loadu_ps (ones, static_cast<__mmask8> (lanes >> 1), meanPeriods),
                               _MM_SHUFFLE (2, 1, 0, 0));
    return _mm_mask_loadu_ps (ones, lanes, meanPeriods + first - 1);
}

template <>
[[KOLU_ONE_POLE_AVX512]] inline __m256d truncated<true> (__m256d y, __m256i& kBits) noexcept
{
    kBits = _mm256_cvttpd_epi64 (y);
    return _mm256_reduce_pd (y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

template <>
[[KOLU_ONE_POLE_AVX512]] inline __m256d tableEntry<true> (const Constants& c, __m256i kBits) noexcept
{
    // k's low three bits pick the entry.
    return _mm256_permutex2var_pd (c.powersLow, kBits, c.powersHigh);
}

template <>
[[KOLU_ONE_POLE_AVX512]] inline void storeAndCheck<true> (float* four, __m128 rounded, __m256i near, const Constants& c,
                                                          __mmask8 lanes, bool whole, __mmask8& doubts) noexcept
{
    if (whole)
    {
        _mm_storeu_ps (four, rounded);
        doubts = _kor_mask8 (doubts, _mm256_testn_epi64_mask (near, c.nearBits));
    }
    else
    {
        _mm_mask_storeu_ps (four, lanes, rounded);
        doubts = _kor_mask8 (doubts, _mm256_mask_testn_epi64_mask (lanes, near, c.nearBits));
    }
}

template <>
[[KOLU_ONE_POLE_AVX512]] inline bool anyDoubt<true> (__mmask8 doubts, __m128 largest, float highestFrequency) noexcept
{
    return _kor_mask8 (doubts, _mm_cmp_ps_mask (largest, _mm_set1_ps (highestFrequency), _CMP_NLE_UQ)) != 0;
}
#undef KOLU_ONE_POLE_AVX512

/** The coefficients of four frequencies: y = 8 x / ln 2, the power of two of k / 8 from the table entry, the
    series in t (two multiply-adds side by side, then three in a row), rounded to single precision. */
template <bool Avx512>
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void computeFour (const Constants& c, __m128 single,
                                                                          float* four, Lanes<Avx512> lanes, bool whole,
                                                                          Doubts<Avx512>& doubts) noexcept
{
    const __m256d y = _mm256_mul_pd (_mm256_cvtps_pd (single), c.toEighthsOfLn2);
    __m256i kBits;
    const __m256d t = truncated<Avx512> (y, kBits);
    const __m256d power = _mm256_castsi256_pd (
        _mm256_add_epi64 (_mm256_castpd_si256 (tableEntry<Avx512> (c, kBits)), _mm256_slli_epi64 (kBits, 49)));

    const __m256d t2 = _mm256_mul_pd (t, t);
    const __m256d terms01 = _mm256_fmadd_pd (t, c.a1, c.a0);
    const __m256d terms23 = _mm256_fmadd_pd (t, c.a3, c.a2);
    const __m256d terms45 = _mm256_fmadd_pd (t, c.a5, c.a4);
    const __m256d series =
        _mm256_fmadd_pd (t2, _mm256_fmadd_pd (t2, _mm256_fmadd_pd (t2, c.a6, terms45), terms23), terms01);

    const __m256i valueBits = _mm256_castpd_si256 (_mm256_mul_pd (series, power));
    const __m128 rounded = _mm256_cvtpd_ps (_mm256_castsi256_pd (valueBits));
    storeAndCheck<Avx512> (four, rounded, _mm256_add_epi64 (valueBits, c.nearShift), c, lanes, whole, doubts);
}

/** A batch: lane i takes the mean period before it, the first lane of the batch firstFrequency instead, through
    the tracker's max (lowest, rate / mean) (the second operand when one is NaN); four at a time, the last few
    (if any) through a partial four. */
template <bool Avx512>
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void onFours (float firstFrequency, const float* meanPeriods,
                                                                      float* coefficients, int count, float sampleRate,
                                                                      float lowestFrequency) noexcept
{
    if (count <= 0)
        return;
    const float highestFrequency = highestFrequencyOf (sampleRate);
    const bool outside = outsideTheRange (firstFrequency, sampleRate, lowestFrequency);

    const __m128 rate = _mm_set1_ps (sampleRate), lowest = _mm_set1_ps (lowestFrequency);
    const Constants c{
        _mm256_set1_pd (toEighthsOfLn2 (sampleRate)), _mm256_load_pd (shiftedPowers),
        _mm256_load_pd (shiftedPowers + 4),           _mm256_set1_pd (eighthPowerSeries[0]),
        _mm256_set1_pd (eighthPowerSeries[1]),        _mm256_set1_pd (eighthPowerSeries[2]),
        _mm256_set1_pd (eighthPowerSeries[3]),        _mm256_set1_pd (eighthPowerSeries[4]),
        _mm256_set1_pd (eighthPowerSeries[5]),        _mm256_set1_pd (eighthPowerSeries[6]),
        _mm256_set1_epi64x (nearHalfwayShift),        _mm256_set1_epi64x (nearHalfwayBits),
    };
    Doubts<Avx512> doubts{};

    const Lanes<Avx512> firstLanes = lanesBelow<Avx512> (std::min (count, 4));
    __m128 single = _mm_max_ps (_mm_div_ps (rate, meansBefore<Avx512> (meanPeriods, 0, count, firstLanes)), lowest);
    single = _mm_move_ss (single, _mm_set_ss (firstFrequency));
    __m128 largest = single;
    computeFour<Avx512> (c, single, coefficients, firstLanes, false, doubts);
    int first = 4;
    for (; first + 4 <= count; first += 4)
    {
        single = _mm_max_ps (_mm_div_ps (rate, _mm_loadu_ps (meanPeriods + first - 1)), lowest);
        largest = _mm_max_ps (largest, single);
        computeFour<Avx512> (c, single, coefficients + first, firstLanes, true, doubts);
    }
    if (first < count)
    {
        const Lanes<Avx512> lanes = lanesBelow<Avx512> (count - first);
        single = _mm_max_ps (_mm_div_ps (rate, meansBefore<Avx512> (meanPeriods, first, count, lanes)), lowest);
        largest = _mm_max_ps (largest, single);
        computeFour<Avx512> (c, single, coefficients + first, lanes, false, doubts);
    }

    if (anyDoubt<Avx512> (doubts, largest, highestFrequency) || outside) [[unlikely]]
        fromTheLibrary (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}
} // namespace wide

/** The avx2Fma variant, called by name where the variant was chosen; only for processors with AVX2 and FMA.
    [any thread] */
[[gnu::target ("avx2,fma"), gnu::flatten]] inline void onAvx2 (float firstFrequency, const float* meanPeriods,
                                                               float* coefficients, int count, float sampleRate,
                                                               float lowestFrequency) noexcept
{
    wide::onFours<false> (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}

/** The avx512 variant, called by name where the variant was chosen; only for processors with AVX-512 F, VL and
    DQ, AVX2 and FMA. [any thread] */
[[gnu::target ("avx512f,avx512vl,avx512dq,avx2,fma"), gnu::flatten]] inline void
onAvx512 (float firstFrequency, const float* meanPeriods, float* coefficients, int count, float sampleRate,
          float lowestFrequency) noexcept
{
    wide::onFours<true> (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}
} // namespace kolu::OnePoleCoefficients
#endif
