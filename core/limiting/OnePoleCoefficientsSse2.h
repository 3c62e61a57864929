#pragma once

#include "limiting/ExactPowersOfTwo.h"
#include "limiting/OnePoleCoefficients.h"
#include "limiting/OnePoleCoefficientsTable.h"

#if defined(__x86_64__)
#include <algorithm>
#include <bit>
#include <cstdint>
#include <emmintrin.h>

// The SSE2 variant in a header, like the wider ones, so that the period tracker's loop built for the x86-64
// baseline takes it in whole and keeps its constants out of the runs.

namespace kolu::OnePoleCoefficients
{
namespace sse2Detail
{
/** 2^(j / 1024) for j = 0 to 1023, each correctly rounded, with j subtracted from the bits 42 and up: k shifted
    left by 42 and added to entry k mod 1024 gives 2^(k / 1024) rounded, with k / 1024 rounded down in its
    exponent field (added modulo 2^64, so a negative k works too). Every 128th entry is one of the AVX-512
    variant's eight. */
struct ShiftedPowers
{
    double values[1024];
};

constexpr ShiftedPowers shiftedPowersOf (const ExactPowersOfTwo::Table& powers) noexcept
{
    ShiftedPowers shifted{};
    for (int j = 0; j < 1024; ++j)
        shifted.values[j] = std::bit_cast<double> (std::bit_cast<std::uint64_t> (powers.values[j]) -
                                                   (static_cast<std::uint64_t> (j) << 42));
    return shifted;
}
alignas (64) inline constexpr ShiftedPowers shiftedPowers = shiftedPowersOf (ExactPowersOfTwo::powersOf1024thsOfTwo());

/** exp (t ln 2 / 1024) for t in [-1, 0]: its Taylor series to degree 3 (the first term 1), within 39 units of
    the last place of a double of the exponential: with 128 times as many table entries as the AVX-512
    variant's, three products and three sums fewer per pair than its series of degree 6. */
inline constexpr double powerSeries[3] = { 0x1.62e42fefa39efp-11, 0x1.ebfbdff82c58fp-23, 0x1.c6b08d704a0c0p-35 };

/** What every pair of a batch works with. */
struct PairConstants
{
    __m128d toSteps, one, a1, a2, a3;
    // The rounding check's shift and mask in every 32-bit lane.
    __m128i nearShift, nearBits;
};

/** The exponent y, the table entry's index k and the remainder t of two frequencies (the low two lanes of
    single): the truncation from a truncating conversion to 32-bit whole numbers and back (exact, so the
    remainder is too, whatever rounding the processor is set to). k lies in the low two lanes. */
[[gnu::always_inline]] inline void reducePair (const PairConstants& c, __m128 single, __m128i& k, __m128d& t) noexcept
{
    const __m128d y = _mm_mul_pd (_mm_cvtps_pd (single), c.toSteps);
    k = _mm_cvttpd_epi32 (y);
    t = _mm_sub_pd (y, _mm_cvtepi32_pd (k));
}

/** The coefficients of two lanes by the AVX-512 variant's method with SSE2 alone, from their remainders,
    their k (low two lanes) and their table entries, with 1024 entries and the shorter series above: every
    product rounded (a few units in the last place more than with fused multiply-adds, far inside the
    rounding check's margin). Returns the values in double precision. */
[[gnu::always_inline]] inline __m128d valuesOfPair (const PairConstants& c, __m128d t, __m128i k,
                                                    __m128d entry) noexcept
{
    // Only bits 42 and up of each 64-bit lane count, which k's low half alone fills.
    const __m128i kShifted = _mm_slli_epi64 (_mm_shuffle_epi32 (k, _MM_SHUFFLE (1, 1, 0, 0)), 42);
    const __m128d power = _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 (entry), kShifted));

    const __m128d t2 = _mm_mul_pd (t, t);
    const __m128d terms01 = _mm_add_pd (_mm_mul_pd (t, c.a1), c.one);
    const __m128d terms23 = _mm_add_pd (_mm_mul_pd (t, c.a3), c.a2);
    const __m128d series = _mm_add_pd (_mm_mul_pd (t2, terms23), terms01);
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
    const double* powers = sse2Detail::shiftedPowers.values;
    const auto entryOf = [powers] (__m128i k) noexcept
    {
        const int k0 = _mm_cvtsi128_si32 (k), k1 = _mm_cvtsi128_si32 (_mm_srli_si128 (k, 4));
        return _mm_set_pd (powers[k1 & 1023], powers[k0 & 1023]);
    };
    const __m128d entryLow = entryOf (kLow), entryHigh = entryOf (kHigh);
    const __m128d low = valuesOfPair (c, tLow, kLow, entryLow);
    const __m128d high = valuesOfPair (c, tHigh, kHigh, entryHigh);
    const __m128 rounded = _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));

    // The 29 dropped bits lie within 1024 of 2^28 when bits 11 to 28 of them, shifted, are all clear: the
    // shift and the mask lie in the low half of each 64-bit lane, where no carry from the upper half arrives,
    // so the low halves (lanes 0 and 2 of each) are gathered first and shifted and masked four at a time.
    const __m128i lowHalves =
        _mm_castps_si128 (_mm_shuffle_ps (_mm_castpd_ps (low), _mm_castpd_ps (high), _MM_SHUFFLE (2, 0, 2, 0)));
    const __m128i near = _mm_and_si128 (_mm_add_epi32 (lowHalves, c.nearShift), c.nearBits);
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
    AVX-512 variant's method and rounding check (OnePoleCoefficientsTable.h) with 1024 table entries, the series above
   and every product rounded (see valuesOfPair): its exponent carries the same error, the series and the evaluation more
   than that variant's (the largest seen over every fourth float frequency from 20 Hz to half the rate at 44.1 to 768
   kHz: 80 units in the last place of the exact exponential, mostly the series' just below 1; 164 up to 13 times the
   rate), far inside the check's margin of 1024, so it gives the library's coefficients, bit for bit. [any thread] */
[[gnu::always_inline]] inline void onSse2 (float firstFrequency, const float* meanPeriods, float* coefficients,
                                           int count, float sampleRate, float lowestFrequency) noexcept
{
    if (count <= 0)
        return;
    const float highestFrequency = highestFrequencyOf (sampleRate);
    const bool outside = outsideTheRange (firstFrequency, sampleRate, lowestFrequency);

    const __m128 rate = _mm_set1_ps (sampleRate), lowest = _mm_set1_ps (lowestFrequency);
    // y = 1024 x / ln 2: 128 times the AVX-512 variant's y, exactly (a power of two), so with its error.
    using sse2Detail::powerSeries;
    const sse2Detail::PairConstants c{
        _mm_set1_pd (128.0 * toEighthsOfLn2 (sampleRate)),
        _mm_set1_pd (1.0),
        _mm_set1_pd (powerSeries[0]),
        _mm_set1_pd (powerSeries[1]),
        _mm_set1_pd (powerSeries[2]),
        _mm_set1_epi32 (static_cast<int> (nearHalfwayShift)),
        _mm_set1_epi32 (static_cast<int> (nearHalfwayBits)),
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
