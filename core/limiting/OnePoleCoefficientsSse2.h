#pragma once

#include "limiting/OnePoleCoefficients.h"
#include "limiting/OnePoleCoefficientsAvx512.h"

#if defined(__x86_64__)
#include <algorithm>
#include <cstdint>
#include <emmintrin.h>

// The SSE2 variant in a header, like the wider ones, so that the period tracker's loop built for the x86-64
// baseline takes it in whole and keeps its constants out of the runs.

namespace kolu::OnePoleCoefficients
{
namespace sse2Detail
{
/** What every pair of a batch works with. */
struct PairConstants
{
    __m128d toEighthsOfLn2, a0, a1, a2, a3, a4, a5, a6;
    __m128i nearShift, nearBits;
};

/** The exponent y, the table entry's index k and the remainder t of two frequencies (the low two lanes of
    single): the truncation from a truncating conversion to 32-bit whole numbers and back (exact, so the
    remainder is too, whatever rounding the processor is set to). k lies in the low two lanes. */
[[gnu::always_inline]] inline void reducePair (const PairConstants& c, __m128 single, __m128i& k, __m128d& t) noexcept
{
    const __m128d y = _mm_mul_pd (_mm_cvtps_pd (single), c.toEighthsOfLn2);
    k = _mm_cvttpd_epi32 (y);
    t = _mm_sub_pd (y, _mm_cvtepi32_pd (k));
}

/** The coefficients of two lanes by the AVX-512 variant's method with SSE2 alone, from their remainders,
    their k (low two lanes) and their table entries: the series with every product rounded (a few units in
    the last place more than with fused multiply-adds, far inside the rounding check's margin). Returns the
    values in double precision. */
[[gnu::always_inline]] inline __m128d valuesOfPair (const PairConstants& c, __m128d t, __m128i k,
                                                    __m128d entry) noexcept
{
    // Only bits 49 and up of each 64-bit lane count, which k's low half alone fills.
    const __m128i kShifted = _mm_slli_epi64 (_mm_shuffle_epi32 (k, _MM_SHUFFLE (1, 1, 0, 0)), 49);
    const __m128d power = _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 (entry), kShifted));

    const __m128d t2 = _mm_mul_pd (t, t);
    const __m128d terms01 = _mm_add_pd (_mm_mul_pd (t, c.a1), c.a0);
    const __m128d terms23 = _mm_add_pd (_mm_mul_pd (t, c.a3), c.a2);
    const __m128d terms45 = _mm_add_pd (_mm_mul_pd (t, c.a5), c.a4);
    const __m128d inner = _mm_add_pd (_mm_mul_pd (t2, _mm_add_pd (_mm_mul_pd (t2, c.a6), terms45)), terms23);
    const __m128d series = _mm_add_pd (_mm_mul_pd (t2, inner), terms01);
    return _mm_mul_pd (series, power);
}

/** Four frequencies through two pairs, the table entries read one by one; the lanes past valid are neither
    stored nor checked. Adds the lanes the rounding check doubts to doubtful. */
[[gnu::always_inline]] inline void computeFour (const PairConstants& c, __m128 single, float* four, int valid,
                                                __m128i& doubtful) noexcept
{
    __m128i kLow, kHigh;
    __m128d tLow, tHigh;
    reducePair (c, single, kLow, tLow);
    reducePair (c, _mm_movehl_ps (single, single), kHigh, tHigh);
    const double* powers = shiftedPowers;
    const auto entryOf = [powers] (__m128i k) noexcept
    {
        const int k0 = _mm_cvtsi128_si32 (k), k1 = _mm_cvtsi128_si32 (_mm_srli_si128 (k, 4));
        return _mm_set_pd (powers[k1 & 7], powers[k0 & 7]);
    };
    const __m128d entryLow = entryOf (kLow), entryHigh = entryOf (kHigh);
    const __m128d low = valuesOfPair (c, tLow, kLow, entryLow);
    const __m128d high = valuesOfPair (c, tHigh, kHigh, entryHigh);
    const __m128 rounded = _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));

    // The 29 dropped bits lie within 1024 of 2^28 when bits 11 to 28 of them, shifted, are all clear: the
    // mask lies in the low half of each 64-bit lane, so the low halves (lanes 0 and 2 of each) say it.
    const __m128i nearLow = _mm_and_si128 (_mm_add_epi64 (_mm_castpd_si128 (low), c.nearShift), c.nearBits);
    const __m128i nearHigh = _mm_and_si128 (_mm_add_epi64 (_mm_castpd_si128 (high), c.nearShift), c.nearBits);
    const __m128i near = _mm_castps_si128 (
        _mm_shuffle_ps (_mm_castsi128_ps (nearLow), _mm_castsi128_ps (nearHigh), _MM_SHUFFLE (2, 0, 2, 0)));
    const __m128i lanes = _mm_cmpeq_epi32 (near, _mm_setzero_si128());
    if (valid == 4)
    {
        _mm_storeu_ps (four, rounded);
        doubtful = _mm_or_si128 (doubtful, lanes);
        return;
    }
    alignas (16) float values[4];
    _mm_store_ps (values, rounded);
    std::copy (values, values + valid, four);
    const __m128i validLanes = _mm_cmpgt_epi32 (_mm_set1_epi32 (valid), _mm_setr_epi32 (0, 1, 2, 3));
    doubtful = _mm_or_si128 (doubtful, _mm_and_si128 (lanes, validLanes));
}

/** The frequencies of four lanes from four mean periods (rate / mean, at least the lowest frequency). */
[[gnu::always_inline]] inline __m128 frequenciesOf (__m128 means, __m128 rate, __m128 lowest) noexcept
{
    return _mm_max_ps (_mm_div_ps (rate, means), lowest);
}
} // namespace sse2Detail

/** The sse2 variant itself, called by name where the variant was chosen; for any x86-64 processor. The
    AVX-512 variant's method with every product rounded (see onAvx512 and valuesOfPair), so it gives the
    library's coefficients, bit for bit. [any thread] */
[[gnu::always_inline]] inline void onSse2 (float firstFrequency, const float* meanPeriods, float* coefficients,
                                           int count, float sampleRate, float lowestFrequency) noexcept
{
    if (count <= 0)
        return;
    const float highestFrequency = highestFrequencyOf (sampleRate);
    const bool outside = outsideTheRange (firstFrequency, sampleRate, lowestFrequency);

    const __m128 rate = _mm_set1_ps (sampleRate), lowest = _mm_set1_ps (lowestFrequency);
    const sse2Detail::PairConstants c{
        _mm_set1_pd (toEighthsOfLn2 (sampleRate)), _mm_set1_pd (eighthPowerSeries[0]),
        _mm_set1_pd (eighthPowerSeries[1]),        _mm_set1_pd (eighthPowerSeries[2]),
        _mm_set1_pd (eighthPowerSeries[3]),        _mm_set1_pd (eighthPowerSeries[4]),
        _mm_set1_pd (eighthPowerSeries[5]),        _mm_set1_pd (eighthPowerSeries[6]),
        _mm_set1_epi64x (nearHalfwayShift),        _mm_set1_epi64x (nearHalfwayBits),
    };
    __m128i doubtful = _mm_setzero_si128();

    // Lane i takes the mean period before it, the first lane of the batch firstFrequency instead; lanes past
    // the batch take a mean period of one sample, whose frequency is in range.
    const auto meanAt = [meanPeriods, count] (int index) noexcept
    { return index >= 0 && index < count - 1 ? meanPeriods[index] : 1.0f; };
    __m128 single = sse2Detail::frequenciesOf (_mm_setr_ps (1.0f, meanAt (0), meanAt (1), meanAt (2)), rate, lowest);
    single = _mm_move_ss (single, _mm_set_ss (firstFrequency));
    __m128 largest = single;
    sse2Detail::computeFour (c, single, coefficients, std::min (count, 4), doubtful);
    int first = 4;
    for (; first + 4 <= count; first += 4)
    {
        single = sse2Detail::frequenciesOf (_mm_loadu_ps (meanPeriods + first - 1), rate, lowest);
        largest = _mm_max_ps (largest, single);
        sse2Detail::computeFour (c, single, coefficients + first, 4, doubtful);
    }
    if (first < count)
    {
        single = sse2Detail::frequenciesOf (
            _mm_setr_ps (meanAt (first - 1), meanAt (first), meanAt (first + 1), meanAt (first + 2)), rate, lowest);
        largest = _mm_max_ps (largest, single);
        sse2Detail::computeFour (c, single, coefficients + first, count - first, doubtful);
    }

    const bool tooHigh = _mm_movemask_ps (_mm_cmpnle_ps (largest, _mm_set1_ps (highestFrequency))) != 0;
    if (_mm_movemask_epi8 (doubtful) != 0 || tooHigh || outside) [[unlikely]]
        fromTheLibrary (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}
} // namespace kolu::OnePoleCoefficients
#endif
