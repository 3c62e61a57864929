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

// The moves in which AVX2 and AVX-512 differ, each level's built for it (the entry points below take them in with
// gnu::flatten):
//   Lanes, Doubts          the lanes of a four that are stored and checked, and those the rounding check doubts:
//                          vectors on AVX2, mask registers on AVX-512;
//   lanesBelow (count)     lanes 0 to count - 1, for count from 0 to 4;
//   meansBefore (...)      the mean periods before lanes first to first + 3 of a batch of count, 1 past the batch's
//                          means (a mean of one sample, whose frequency is in range), never read past them; for the
//                          first four, lane 0 is left to the caller;
//   truncated (y, kBits)   k = y rounded towards zero as 64-bit whole numbers, and t = y - k, by truncating
//                          instructions (exact, so the two agree whatever rounding the processor is set to);
//   tableEntry (c, kBits)  2^(j / 8) less j in the bits 49 and up, j = k mod 8;
//   storeAndCheck (...)    stores the lanes (all four where whole) and adds those near a point halfway between two
//                          floats (near and the check's bits have no bit in common) to doubts;
//   anyDoubt (...)         whether any lane is doubted or any frequency lies above the highest taken.
template <bool Avx512>
struct Level
{
    using Lanes = __m128i;
    using Doubts = __m256i;

    [[gnu::target ("avx2,fma")]] static __m128i lanesBelow (int count) noexcept
    {
        return _mm_cmpgt_epi32 (_mm_set1_epi32 (count), _mm_setr_epi32 (0, 1, 2, 3));
    }

    [[gnu::target ("avx2,fma")]] static __m128 meansBefore (const float* meanPeriods, int first, int count,
                                                            __m128i) noexcept
    {
        const auto meanAt = [meanPeriods, count] (int index) noexcept
        { return index >= 0 && index < count - 1 ? meanPeriods[index] : 1.0f; };
        return _mm_setr_ps (meanAt (first - 1), meanAt (first), meanAt (first + 1), meanAt (first + 2));
    }

    [[gnu::target ("avx2,fma")]] static __m256d truncated (__m256d y, __m256i& kBits) noexcept
    {
        kBits = _mm256_cvtepi32_epi64 (_mm256_cvttpd_epi32 (y));
        return _mm256_sub_pd (y, _mm256_round_pd (y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    }

    // Two in-lane permutes of pairs of single-precision halves, 2 (k mod 4) and 2 (k mod 4) + 1 of the low or the
    // high four, and a blend.
    [[gnu::target ("avx2,fma")]] static __m256d tableEntry (const Constants& c, __m256i kBits) noexcept
    {
        const __m256i pair = _mm256_slli_epi64 (_mm256_and_si256 (kBits, _mm256_set1_epi64x (3)), 1);
        const __m256i halves =
            _mm256_or_si256 (pair, _mm256_slli_epi64 (_mm256_add_epi64 (pair, _mm256_set1_epi64x (1)), 32));
        const __m256d low = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (c.powersLow), halves));
        const __m256d high = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (c.powersHigh), halves));
        return _mm256_blendv_pd (low, high, _mm256_castsi256_pd (_mm256_slli_epi64 (kBits, 61)));
    }

    [[gnu::target ("avx2,fma")]] static void storeAndCheck (float* four, __m128 rounded, __m256i near,
                                                            const Constants& c, __m128i lanes, bool whole,
                                                            __m256i& doubts) noexcept
    {
        const __m256i doubted = _mm256_cmpeq_epi64 (_mm256_and_si256 (near, c.nearBits), _mm256_setzero_si256());
        if (whole)
        {
            _mm_storeu_ps (four, rounded);
            doubts = _mm256_or_si256 (doubts, doubted);
            return;
        }
        // The valid lanes one by one: a masked store may touch the bytes past the batch.
        alignas (16) float values[4];
        _mm_store_ps (values, rounded);
        const int valid = __builtin_popcount (static_cast<unsigned> (_mm_movemask_ps (_mm_castsi128_ps (lanes))));
        for (int i = 0; i < valid; ++i)
            four[i] = values[i];
        doubts = _mm256_or_si256 (doubts, _mm256_and_si256 (doubted, _mm256_cvtepi32_epi64 (lanes)));
    }

    [[gnu::target ("avx2,fma")]] static bool anyDoubt (__m256i doubts, __m128 largest, float highest) noexcept
    {
        const bool tooHigh = _mm_movemask_ps (_mm_cmp_ps (largest, _mm_set1_ps (highest), _CMP_NLE_UQ)) != 0;
        return !_mm256_testz_si256 (doubts, doubts) || tooHigh;
    }
};

#define KOLU_ONE_POLE_AVX512 gnu::target ("avx512f,avx512vl,avx512dq,fma")

template <>
struct Level<true>
{
    using Lanes = __mmask8;
    using Doubts = __mmask8;

    [[KOLU_ONE_POLE_AVX512]] static __mmask8 lanesBelow (int count) noexcept
    {
        return static_cast<__mmask8> ((1u << count) - 1u);
    }

    // The means were stored a while ago, one at a time: loaded four at once they arrive without waiting.
    [[KOLU_ONE_POLE_AVX512]] static __m128 meansBefore (const float* meanPeriods, int first, int,
                                                        __mmask8 lanes) noexcept
    {
        const __m128 ones = _mm_set1_ps (1.0f);
        if (first == 0)
            return _mm_permute_ps (_mm_mask_loadu_ps (ones, static_cast<__mmask8> (lanes >> 1), meanPeriods),
                                   _MM_SHUFFLE (2, 1, 0, 0));
        return _mm_mask_loadu_ps (ones, lanes, meanPeriods + first - 1);
    }

    [[KOLU_ONE_POLE_AVX512]] static __m256d truncated (__m256d y, __m256i& kBits) noexcept
    {
        kBits = _mm256_cvttpd_epi64 (y);
        return _mm256_reduce_pd (y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }

    // k's low three bits pick the entry of the two tables.
    [[KOLU_ONE_POLE_AVX512]] static __m256d tableEntry (const Constants& c, __m256i kBits) noexcept
    {
        return _mm256_permutex2var_pd (c.powersLow, kBits, c.powersHigh);
    }

    [[KOLU_ONE_POLE_AVX512]] static void storeAndCheck (float* four, __m128 rounded, __m256i near, const Constants& c,
                                                        __mmask8 lanes, bool whole, __mmask8& doubts) noexcept
    {
        if (whole)
        {
            _mm_storeu_ps (four, rounded);
            doubts = _kor_mask8 (doubts, _mm256_testn_epi64_mask (near, c.nearBits));
            return;
        }
        _mm_mask_storeu_ps (four, lanes, rounded);
        doubts = _kor_mask8 (doubts, _mm256_mask_testn_epi64_mask (lanes, near, c.nearBits));
    }

    [[KOLU_ONE_POLE_AVX512]] static bool anyDoubt (__mmask8 doubts, __m128 largest, float highest) noexcept
    {
        return _kor_mask8 (doubts, _mm_cmp_ps_mask (largest, _mm_set1_ps (highest), _CMP_NLE_UQ)) != 0;
    }
};
#undef KOLU_ONE_POLE_AVX512

/** The coefficients of four frequencies: y = 8 x / ln 2, the power of two of k / 8 from the table entry, the
    series in t (two multiply-adds side by side, then three in a row), rounded to single precision. */
template <typename L>
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void
computeFour (const Constants& c, __m128 single, float* four, typename L::Lanes lanes, bool whole,
             typename L::Doubts& doubts) noexcept
{
    const __m256d y = _mm256_mul_pd (_mm256_cvtps_pd (single), c.toEighthsOfLn2);
    __m256i kBits;
    const __m256d t = L::truncated (y, kBits);
    const __m256d power = _mm256_castsi256_pd (
        _mm256_add_epi64 (_mm256_castpd_si256 (L::tableEntry (c, kBits)), _mm256_slli_epi64 (kBits, 49)));

    const __m256d t2 = _mm256_mul_pd (t, t);
    const __m256d terms01 = _mm256_fmadd_pd (t, c.a1, c.a0);
    const __m256d terms23 = _mm256_fmadd_pd (t, c.a3, c.a2);
    const __m256d terms45 = _mm256_fmadd_pd (t, c.a5, c.a4);
    const __m256d series =
        _mm256_fmadd_pd (t2, _mm256_fmadd_pd (t2, _mm256_fmadd_pd (t2, c.a6, terms45), terms23), terms01);

    const __m256i valueBits = _mm256_castpd_si256 (_mm256_mul_pd (series, power));
    const __m128 rounded = _mm256_cvtpd_ps (_mm256_castsi256_pd (valueBits));
    L::storeAndCheck (four, rounded, _mm256_add_epi64 (valueBits, c.nearShift), c, lanes, whole, doubts);
}

/** A batch: lane i takes the mean period before it, the first lane of the batch firstFrequency instead, through
    the tracker's max (lowest, rate / mean) (the second operand when one is NaN); four at a time, the last few
    (if any) through a partial four. */
template <typename L>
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
    typename L::Doubts doubts{};

    const typename L::Lanes firstLanes = L::lanesBelow (std::min (count, 4));
    __m128 single = _mm_max_ps (_mm_div_ps (rate, L::meansBefore (meanPeriods, 0, count, firstLanes)), lowest);
    single = _mm_move_ss (single, _mm_set_ss (firstFrequency));
    __m128 largest = single;
    computeFour<L> (c, single, coefficients, firstLanes, false, doubts);
    int first = 4;
    for (; first + 4 <= count; first += 4)
    {
        single = _mm_max_ps (_mm_div_ps (rate, _mm_loadu_ps (meanPeriods + first - 1)), lowest);
        largest = _mm_max_ps (largest, single);
        computeFour<L> (c, single, coefficients + first, firstLanes, true, doubts);
    }
    if (first < count)
    {
        const typename L::Lanes lanes = L::lanesBelow (count - first);
        single = _mm_max_ps (_mm_div_ps (rate, L::meansBefore (meanPeriods, first, count, lanes)), lowest);
        largest = _mm_max_ps (largest, single);
        computeFour<L> (c, single, coefficients + first, lanes, false, doubts);
    }

    if (L::anyDoubt (doubts, largest, highestFrequency) || outside) [[unlikely]]
        fromTheLibrary (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}
} // namespace wide

/** The avx2Fma variant, called by name where the variant was chosen; only for processors with AVX2 and FMA.
    [any thread] */
[[gnu::target ("avx2,fma"), gnu::flatten]] inline void onAvx2 (float firstFrequency, const float* meanPeriods,
                                                               float* coefficients, int count, float sampleRate,
                                                               float lowestFrequency) noexcept
{
    wide::onFours<wide::Level<false>> (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}

/** The avx512 variant, called by name where the variant was chosen; only for processors with AVX-512 F, VL and
    DQ, AVX2 and FMA. [any thread] */
[[gnu::target ("avx512f,avx512vl,avx512dq,avx2,fma"), gnu::flatten]] inline void
onAvx512 (float firstFrequency, const float* meanPeriods, float* coefficients, int count, float sampleRate,
          float lowestFrequency) noexcept
{
    wide::onFours<wide::Level<true>> (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}
} // namespace kolu::OnePoleCoefficients
#endif
