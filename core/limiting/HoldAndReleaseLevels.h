#pragma once

#include "limiting/HoldAndReleaseChain.h"
#include "limiting/ReleaseLengths.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The kernels each instruction-set level hands the hold-and-release chain (HoldAndReleaseChain.h): how it steps the
// release count and how it works out the release lengths with their reciprocals and ratios. The levels differ in
// algorithm, not only in width: the count is truncated by rounding in an addition (any processor), by a rounding
// instruction (AVX2) or by an addition with a rounding mode of its own (AVX-512), and the reciprocals come from
// divisions or, on AVX-512, from an estimate refined by Newton steps. Included by HoldAndRelease.cpp only, whose
// entry points take everything in. [audio thread]

namespace kolu::HoldAndRelease::levels
{
constexpr double toWhole = 4503599627370496.0; // 2^52

// The count of the rounding step: the product p (from 0 to below 2^51) of a ratio and a whole count, truncated,
// and that plus one, the count the next sample rescales. Added to 2^52 - 1/2, p lands where doubles are whole
// numbers, rounded to the nearest of p - 1/2, which is the truncation of p unless p is a whole number itself (a
// tie, rounded to an even number) or below 1/4 (where the sum stays below 2^52, at 2^52 - 1/2); with a ratio of
// exactly 1, p is the count itself, and with a count of 0 (restart 1/2), p is 0: 2^52 is added instead. The
// count after is then exact, and the truncation one less. The two cases left, an odd whole product and a product
// below 1/4 from a count of at least 1 (a length less than half the one before), are told by the count after
// (not above p: p less the truncation is exact, the two being whole numbers apart or within a factor of two;
// or below 1) and truncated by a conversion. A multiplication and two additions from one sample's count to the
// next, against two conversions to a whole number and back; the offset is chosen while the multiplication runs.
// The step with the sum 2^52 - 1/2 + offset given (exact for an offset of 0 or 1/2).
[[gnu::always_inline]] inline double truncatedProductWithSum (double ratio, double count, double offsetSum,
                                                              double& countAfter) noexcept
{
    const double product = ratio * count;
    countAfter = product + offsetSum - (toWhole - 1.0);
    double whole = countAfter - 1.0;
    if (product >= countAfter || countAfter < 1.0) [[unlikely]]
    {
        asm volatile("");
        whole = static_cast<double> (static_cast<std::int64_t> (product));
        countAfter = whole + 1.0;
    }
    return whole;
}

// The same with the offset for the ratio: 1/2 for a ratio of exactly 1 or a restart, else 0.
[[gnu::always_inline]] inline double truncatedProduct (double ratio, double count, double restart,
                                                       double& countAfter) noexcept
{
#if defined(__x86_64__)
    // The offset chosen without a branch: the ratios of exactly 1 come and go with the release lengths. The
    // product and sums as plain doubles, which leaves the compiler no upper lanes to clear.
    const __m128d r = _mm_set_sd (ratio);
    const double offset = _mm_cvtsd_f64 (
        _mm_max_sd (_mm_and_pd (_mm_cmpeq_sd (r, _mm_set_sd (1.0)), _mm_set_sd (0.5)), _mm_set_sd (restart)));
#else
    const double offset = std::max (ratio == 1.0 ? 0.5 : 0.0, restart);
#endif
    return truncatedProductWithSum (ratio, count, (toWhole - 0.5) + offset, countAfter);
}

// The lengths pass carries the length and reciprocal of the sample before a stretch, and the longest.
struct LengthsSoFar
{
    double previousLength = 1.0, previousReciprocal = 1.0, longest = 0.0;
    // Whether every length of the block is known to lie below 2^31 (the chain run with the tracker tells); its
    // pass then keeps no longest.
    bool narrow = false;
};

// The ratio the chain run with the tracker takes for a ratio of exactly 1 (NudgedCount): the next double above.
constexpr double nudgedOne = 1.0 + 0x1p-52;

// The release lengths of the samples from begin to end, each length's reciprocal (as a division rounds
// it) and its ratio to the one before (the quotient of a division; where nudged, nudgedOne for a ratio of
// exactly 1), for any processor: the divisions two at a time.
template <bool nudged = false>
[[gnu::always_inline]] inline void
plainLengthsBetween (const std::int32_t* scales, const float* periods, float reactivity, std::int64_t* lengths,
                     double* reciprocals, double* ratios, int begin, int end, LengthsSoFar& soFar) noexcept
{
    typedef double TwoDoubles __attribute__ ((vector_size (16)));
    double previous = soFar.previousLength;
    int k = begin;
#if defined(__x86_64__)
    // On SSE2 the lengths two at a time too, as lengthOf works them out: the product of the scale and the
    // period times the reactivity, clamped (max and min give their second operand for a product that is
    // not a number, as std::max (1.0, length) and std::min do), then truncated: rounded to a whole number
    // by adding and removing 2^52 (exact below it), less one where that rounded up; as 64-bit whole numbers
    // from the low bits of the sum with 1.5 * 2^52.
    {
        const __m128d one = _mm_set1_pd (1.0), longestLength = _mm_set1_pd (ReleaseLengths::longestSamples);
        const __m128d toWholes = _mm_set1_pd (toWhole), toBits = _mm_set1_pd (6755399441055744.0);
        const __m128 reactivities = _mm_set1_ps (reactivity);
        // The scale times the period times the reactivity of samples i and i + 1, unclamped.
        const auto productsAt = [scales, periods, reactivities] (int i) noexcept
        {
            const __m128d scale = _mm_cvtepi32_pd (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (scales + i)));
            const __m128d period = _mm_cvtps_pd (_mm_mul_ps (
                reactivities, _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (periods + i)))));
            return _mm_mul_pd (scale, period);
        };
        __m128d before = _mm_set_sd (previous), longest = _mm_set1_pd (soFar.longest);
        if constexpr (nudged)
            if (soFar.narrow)
            {
                // Every length known to lie below 2^31: no product reaches the clamp at the top, and no
                // length needs a check.
                for (; k + 2 <= end; k += 2)
                {
                    const __m128i whole = _mm_cvttpd_epi32 (_mm_max_pd (productsAt (k), one));
                    const __m128d length = _mm_cvtepi32_pd (whole);
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (lengths + k),
                                      _mm_unpacklo_epi32 (whole, _mm_setzero_si128()));
                    _mm_storeu_pd (reciprocals + k, length);
                    // A ratio of exactly 1 nudged by dividing by the next double below the length instead
                    // (its bits less one): the quotient rounds to nudgedOne, just above 1 + 2^-53.
                    const __m128d lengthBefore = _mm_shuffle_pd (before, length, 0x0);
                    const __m128d divisor = _mm_castsi128_pd (_mm_add_epi64 (
                        _mm_castpd_si128 (lengthBefore), _mm_castpd_si128 (_mm_cmpeq_pd (length, lengthBefore))));
                    _mm_storeu_pd (ratios + k, _mm_div_pd (length, divisor));
                    before = _mm_unpackhi_pd (length, length);
                }
            }
        if constexpr (nudged)
        {
            // Lengths below 2^31, the common case, truncated by a conversion to 32-bit whole numbers and back,
            // which gives the 64-bit ones too: three instructions a pair rather than seven. Where a length turns
            // out not to fit, the stretch is worked out again below.
            __m128d largest = _mm_setzero_pd(), narrowBefore = before;
            int n = k;
            for (; n + 2 <= end; n += 2)
            {
                const __m128d clamped = _mm_min_pd (_mm_max_pd (productsAt (n), one), longestLength);
                const __m128i whole = _mm_cvttpd_epi32 (clamped);
                const __m128d length = _mm_cvtepi32_pd (whole);
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (lengths + n),
                                  _mm_unpacklo_epi32 (whole, _mm_setzero_si128()));
                largest = _mm_max_pd (largest, clamped);
                _mm_storeu_pd (reciprocals + n, length);
                __m128d ratio = _mm_div_pd (length, _mm_shuffle_pd (narrowBefore, length, 0x0));
                ratio = _mm_add_pd (ratio, _mm_and_pd (_mm_cmpeq_pd (ratio, one), _mm_set1_pd (0x1p-52)));
                _mm_storeu_pd (ratios + n, ratio);
                narrowBefore = _mm_unpackhi_pd (length, length);
            }
            if (_mm_movemask_pd (_mm_cmplt_pd (largest, _mm_set1_pd (2147483648.0))) == 3) [[likely]]
            {
                k = n;
                before = narrowBefore;
                longest = _mm_max_pd (longest, _mm_cvtepi32_pd (_mm_cvttpd_epi32 (largest)));
            }
        }
        for (; k + 2 <= end; k += 2)
        {
            const __m128d clamped = _mm_min_pd (_mm_max_pd (productsAt (k), one), longestLength);
            const __m128d nearest = _mm_sub_pd (_mm_add_pd (clamped, toWholes), toWholes);
            const __m128d length = _mm_sub_pd (nearest, _mm_and_pd (_mm_cmpgt_pd (nearest, clamped), one));
            _mm_storeu_si128 (
                reinterpret_cast<__m128i*> (lengths + k),
                _mm_sub_epi64 (_mm_castpd_si128 (_mm_add_pd (length, toBits)), _mm_castpd_si128 (toBits)));
            longest = _mm_max_pd (longest, length);
            _mm_storeu_pd (reciprocals + k, nudged ? length : _mm_div_pd (one, length));
            __m128d ratio = _mm_div_pd (length, _mm_shuffle_pd (before, length, 0x0));
            if constexpr (nudged)
                ratio = _mm_add_pd (ratio, _mm_and_pd (_mm_cmpeq_pd (ratio, one), _mm_set1_pd (0x1p-52)));
            _mm_storeu_pd (ratios + k, ratio);
            before = _mm_unpackhi_pd (length, length);
        }
        previous = _mm_cvtsd_f64 (before);
        soFar.longest = _mm_cvtsd_f64 (_mm_max_sd (longest, _mm_unpackhi_pd (longest, longest)));
    }
#endif
    for (; k + 2 <= end; k += 2)
    {
        lengths[k] = ReleaseLengths::lengthOf (scales[k], periods[k], reactivity);
        lengths[k + 1] = ReleaseLengths::lengthOf (scales[k + 1], periods[k + 1], reactivity);
        const TwoDoubles length{ static_cast<double> (lengths[k]), static_cast<double> (lengths[k + 1]) };
        const TwoDoubles before{ previous, length[0] };
        const TwoDoubles reciprocal = 1.0 / length;
        const TwoDoubles ratio = length / before;
        reciprocals[k] = nudged ? length[0] : reciprocal[0];
        reciprocals[k + 1] = nudged ? length[1] : reciprocal[1];
        ratios[k] = nudged && ratio[0] == 1.0 ? nudgedOne : ratio[0];
        ratios[k + 1] = nudged && ratio[1] == 1.0 ? nudgedOne : ratio[1];
        soFar.longest = std::max (soFar.longest, std::max (length[0], length[1]));
        previous = length[1];
    }
    for (; k < end; ++k)
    {
        lengths[k] = ReleaseLengths::lengthOf (scales[k], periods[k], reactivity);
        const auto length = static_cast<double> (lengths[k]);
        reciprocals[k] = nudged ? length : 1.0 / length;
        ratios[k] = length / previous;
        if (nudged && ratios[k] == 1.0)
            ratios[k] = nudgedOne;
        soFar.longest = std::max (soFar.longest, length);
        previous = length;
    }
    soFar.previousLength = previous;
    soFar.previousReciprocal = end > begin ? reciprocals[end - 1] : soFar.previousReciprocal;
}

#if defined(__x86_64__)
// The lengths passes four at a time, for AVX2 and AVX-512 alike; only the reciprocals differ. What they carry from
// one four to the next: the length and reciprocal of the sample before (the last lane) and the longest so far.
struct Fours
{
    __m256d lengthBefore, reciprocalBefore, longest;
};

[[gnu::target ("avx2,fma"), gnu::always_inline]] inline Fours foursFrom (const LengthsSoFar& soFar) noexcept
{
    return { _mm256_set1_pd (soFar.previousLength), _mm256_set1_pd (soFar.previousReciprocal),
             _mm256_set1_pd (soFar.longest) };
}

// The largest of the four lanes.
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline double largestLane (__m256d x) noexcept
{
    const __m128d pairs = _mm_max_pd (_mm256_castpd256_pd128 (x), _mm256_extractf128_pd (x, 1));
    return _mm_cvtsd_f64 (_mm_max_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));
}

[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void keepFours (const Fours& fours,
                                                                        LengthsSoFar& soFar) noexcept
{
    soFar.longest = largestLane (fours.longest);
    soFar.previousLength = _mm256_cvtsd_f64 (_mm256_permute4x64_pd (fours.lengthBefore, 0xff));
    soFar.previousReciprocal = _mm256_cvtsd_f64 (_mm256_permute4x64_pd (fours.reciprocalBefore, 0xff));
}

// The release lengths of samples k to k + 3 as whole doubles, lengthOf's operations four lanes at once (max and
// min give their second operand for a product that is not a number, as std::max (1.0, length) and std::min do);
// stored as 64-bit whole numbers (offset by 1.5 * 2^52, the low bits hold them), the longest kept.
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d lengthsOfFour (const std::int32_t* scales,
                                                                               const float* periods, float reactivity,
                                                                               std::int64_t* lengths, int k,
                                                                               Fours& fours) noexcept
{
    const __m256d scale = _mm256_cvtepi32_pd (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (scales + k)));
    const __m256d periodTimesReactivity =
        _mm256_cvtps_pd (_mm_mul_ps (_mm_set1_ps (reactivity), _mm_loadu_ps (periods + k)));
    const __m256d clamped =
        _mm256_min_pd (_mm256_max_pd (_mm256_mul_pd (scale, periodTimesReactivity), _mm256_set1_pd (1.0)),
                       _mm256_set1_pd (ReleaseLengths::longestSamples));
    const __m256d length = _mm256_round_pd (clamped, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d shift = _mm256_set1_pd (6755399441055744.0);
    _mm256_storeu_si256 (
        reinterpret_cast<__m256i*> (lengths + k),
        _mm256_sub_epi64 (_mm256_castpd_si256 (_mm256_add_pd (length, shift)), _mm256_castpd_si256 (shift)));
    fours.longest = _mm256_max_pd (fours.longest, length);
    return length;
}

// Lengths up to 2^47 read as doubles, exactly, through the bits of a double offset by 2^52; the longest kept.
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d storedLengthsOfFour (const std::int64_t* lengths,
                                                                                     Fours& fours) noexcept
{
    const __m256d offset = _mm256_set1_pd (toWhole);
    const __m256d length = _mm256_sub_pd (
        _mm256_castsi256_pd (_mm256_or_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lengths)),
                                              _mm256_castpd_si256 (offset))),
        offset);
    fours.longest = _mm256_max_pd (fours.longest, length);
    return length;
}

// The last lane of before, then the first three of current.
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d shiftedIn (__m256d current, __m256d before) noexcept
{
    return _mm256_shuffle_pd (_mm256_permute2f128_pd (before, current, 0x21), current, 0x5);
}

// Stores four lengths' reciprocals and their ratios to the lengths before them: from the reciprocal of the length
// before, the ratio's estimate, its exact remainder (a fused multiply-add of whole numbers below 2^47 and an
// estimate within a unit in the last place) and the estimate corrected by the remainder. That lies within 2^-100
// of the quotient relative to it; a quotient of whole numbers below 2^47 is never that close to a point halfway
// between two doubles without being one, and is never one, so the correction rounds to the nearest double of the
// quotient itself, as a division does.
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void
storeRatiosOfFour (__m256d length, __m256d reciprocal, Fours& fours, double* reciprocals, double* ratios) noexcept
{
    _mm256_storeu_pd (reciprocals, reciprocal);
    const __m256d previous = shiftedIn (length, fours.lengthBefore);
    const __m256d previousReciprocal = shiftedIn (reciprocal, fours.reciprocalBefore);
    const __m256d estimate = _mm256_mul_pd (length, previousReciprocal);
    const __m256d remainder = _mm256_fnmadd_pd (estimate, previous, length);
    _mm256_storeu_pd (ratios, _mm256_fmadd_pd (remainder, previousReciprocal, estimate));
    fours.lengthBefore = length;
    fours.reciprocalBefore = reciprocal;
}

// Four reciprocals: as a division rounds them (AVX2), or within a unit in the last place from AVX-512's estimate
// refined by two Newton steps, which costs less than a division. The estimate's instruction is written out so that
// the passes below are written once for both levels; only the AVX-512 level runs it.
template <bool Refined>
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d reciprocalsOfFour (__m256d length) noexcept
{
    const __m256d one = _mm256_set1_pd (1.0);
    if constexpr (!Refined)
        return _mm256_div_pd (one, length);
    else
    {
        __m256d estimate;
        asm("vrcp14pd %1, %0" : "=x"(estimate) : "x"(length));
        estimate = _mm256_fmadd_pd (estimate, _mm256_fnmadd_pd (length, estimate, one), estimate);
        return _mm256_fmadd_pd (estimate, _mm256_fnmadd_pd (length, estimate, one), estimate);
    }
}

// The release lengths of the samples from begin to end with their reciprocals and ratios, four at a time, the last
// few two at a time as for any processor.
template <bool Refined>
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void
foursLengthsBetween (const std::int32_t* scales, const float* periods, float reactivity, std::int64_t* lengths,
                     double* reciprocals, double* ratios, int begin, int end, LengthsSoFar& soFar) noexcept
{
    Fours fours = foursFrom (soFar);
    int k = begin;
    for (; k + 4 <= end; k += 4)
    {
        const __m256d length = lengthsOfFour (scales, periods, reactivity, lengths, k, fours);
        storeRatiosOfFour (length, reciprocalsOfFour<Refined> (length), fours, reciprocals + k, ratios + k);
    }
    keepFours (fours, soFar);
    plainLengthsBetween (scales, periods, reactivity, lengths, reciprocals, ratios, k, end, soFar);
}

// The reciprocals and ratios of count stored lengths, from 1 to 2^47, four at a time, the last few by divisions;
// returns the longest length. The first sample has no length before it: its ratio (to a length of 1) is left for
// the chain to set.
template <bool Refined>
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline std::int64_t
reciprocalsAndRatiosOfFours (const std::int64_t* lengths, double* reciprocals, double* ratios, int count) noexcept
{
    Fours fours = foursFrom (LengthsSoFar{});
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m256d length = storedLengthsOfFour (lengths + k, fours);
        storeRatiosOfFour (length, reciprocalsOfFour<Refined> (length), fours, reciprocals + k, ratios + k);
    }
    return chain::divideLengths (lengths, reciprocals, ratios, k, count,
                                 static_cast<std::int64_t> (largestLane (fours.longest)));
}

#define KOLU_AVX512_TARGET gnu::target ("avx2,fma,avx512f,avx512vl,avx512dq")

// The sum rounded towards zero: with a biased count, whose sum with a value below 2^52 lies where doubles are whole
// numbers, that is the truncation of the value, in one step. Written out, as the intrinsic would move the operands
// between registers on the way.
[[KOLU_AVX512_TARGET, gnu::always_inline]] inline double addTowardsZero (double a, double b) noexcept
{
    double sum;
    asm("vaddsd %{rz-sae%}, %2, %1, %0" : "=v"(sum) : "v"(a), "v"(b));
    return sum;
}

// The count after a releasing sample, biased by countBias: ratio * (biasedCount - countBias) in one rounding, as the
// product of the ratio and the plain count (ratio * countBias is exact), then its truncation plus one, also in one
// rounding.
[[KOLU_AVX512_TARGET, gnu::always_inline]] inline double nextBiased (double biasedCount, double ratio) noexcept
{
    const double product = __builtin_fma (ratio, biasedCount, -(ratio * countBias));
    return addTowardsZero (product, countBias + 1.0);
}
#endif

// The kernels of each level. Any processor: the count truncated by rounding in an addition (truncatedProduct),
// every product rounded on its own, the divisions of the lengths pass two at a time.
struct AnyProcessor : chain::LevelDefaults
{
    static constexpr bool fused = false;
    static constexpr double aheadOffset = 0.0;
    using LengthsSoFar = levels::LengthsSoFar;

    [[gnu::always_inline]] static double rescaled (double ratio, double& countAhead, double& restart) noexcept
    {
        const double whole = truncatedProduct (ratio, countAhead, restart, countAhead);
        restart = 0.0;
        return whole;
    }

    [[gnu::always_inline]] static LengthsSoFar lengthsStart() noexcept { return {}; }

    [[gnu::always_inline]] static void lengthsBetween (const std::int32_t* scales, const float* periods,
                                                       float reactivity, std::int64_t* lengths, double* reciprocals,
                                                       double* ratios, int begin, int end, LengthsSoFar& soFar) noexcept
    {
        plainLengthsBetween (scales, periods, reactivity, lengths, reciprocals, ratios, begin, end, soFar);
    }

    [[gnu::always_inline]] static std::int64_t longestUnprepared (const std::int64_t* lengths, double*,
                                                                  int count) noexcept
    {
        std::int64_t longest = 0;
        for (int k = 0; k < count; ++k)
            longest = std::max (longest, lengths[k]);
        return longest;
    }

    [[gnu::always_inline]] static void prepare (const std::int64_t* lengths, double* reciprocals, double* ratios,
                                                int count) noexcept
    {
        chain::divideLengths (lengths, reciprocals, ratios, 0, count);
    }
};

// The chain run with the tracker for any processor, whose ratios no one else reads: its lengths pass gives
// nudgedOne for a ratio of exactly 1, whose product with a whole count c of at least 1 lies above c by at most
// 1/2 (c times 2^-52, rounded: below 2^51 at most two units in the last place of c) and truncates to c, as
// the product with 1 does; but no tie now, so the release count's step needs no offset of its own for those and only
// restart to choose. A ratio of 1 that arrives unnudged (the first sample's) is told apart as any odd whole
// product is.
//
// Its restart is the sum the release count's step adds, 2^52 - 1/2 plus the offset (2^52 while the count ahead is 0 as
// a held sample or the block's start set it, 2^52 - 1/2 after), so that no addition forms it per sample; and it tells
// held samples by the bits of the levels (bitsStep).
struct NudgedCount : AnyProcessor
{
    static constexpr double restartOn = toWhole, restartOff = toWhole - 0.5;
    static constexpr bool comparesBits = true;
    static constexpr bool dividesInChain = true;

    [[gnu::always_inline]] static double rescaled (double ratio, double& countAhead, double& restart) noexcept
    {
        const double whole = truncatedProductWithSum (ratio, countAhead, restart, countAhead);
        restart = restartOff;
        return whole;
    }

    [[gnu::always_inline]] static void lengthsBetween (const std::int32_t* scales, const float* periods,
                                                       float reactivity, std::int64_t* lengths, double* reciprocals,
                                                       double* ratios, int begin, int end, LengthsSoFar& soFar) noexcept
    {
        plainLengthsBetween<true> (scales, periods, reactivity, lengths, reciprocals, ratios, begin, end, soFar);
    }
};

#if defined(__x86_64__)
// AVX2 with FMA: the count carried as the count before the step, truncated by a rounding instruction with the
// step's one more taken into the next product's fused multiply-add (ratio * before + ratio is the product of the
// ratio and before + 1, rounded once); the curve and the held level with fused multiply-adds; the lengths pass
// four at a time with a division per four for the reciprocals and the ratios from them, the last few two at a
// time as for any processor. The kernels built for an instruction set are not forced inline, as the chain's own
// code, built for none, may not force in code built for one: the entry points take all in.
struct Avx2Fma : AnyProcessor
{
    static constexpr bool fused = true;
    static constexpr double aheadOffset = -1.0;
    static constexpr bool refined = false;

    [[gnu::always_inline]] static double rescaled (double ratio, double& countAhead, double&) noexcept
    {
        countAhead = __builtin_trunc (__builtin_fma (ratio, countAhead, ratio));
        return countAhead;
    }

    [[gnu::target ("avx2,fma")]] static void lengthsBetween (const std::int32_t* scales, const float* periods,
                                                             float reactivity, std::int64_t* lengths,
                                                             double* reciprocals, double* ratios, int begin, int end,
                                                             LengthsSoFar& soFar) noexcept
    {
        foursLengthsBetween<refined> (scales, periods, reactivity, lengths, reciprocals, ratios, begin, end, soFar);
    }

    [[gnu::target ("avx2,fma")]] static void prepare (const std::int64_t* lengths, double* reciprocals, double* ratios,
                                                      int count) noexcept
    {
        reciprocalsAndRatiosOfFours<refined> (lengths, reciprocals, ratios, count);
    }
};

// AVX-512: the count carried biased by countBias, stepped by nextBiased; the reciprocals refined estimates.
struct Avx512 : Avx2Fma
{
    static constexpr double aheadOffset = countBias;
    static constexpr bool refined = true;

    [[KOLU_AVX512_TARGET]] static double rescaled (double ratio, double& biased, double&) noexcept
    {
        biased = nextBiased (biased, ratio);
        // The count of this sample, before the step to the next.
        return biased - (countBias + 1.0);
    }

    [[KOLU_AVX512_TARGET]] static void lengthsBetween (const std::int32_t* scales, const float* periods,
                                                       float reactivity, std::int64_t* lengths, double* reciprocals,
                                                       double* ratios, int begin, int end, LengthsSoFar& soFar) noexcept
    {
        foursLengthsBetween<refined> (scales, periods, reactivity, lengths, reciprocals, ratios, begin, end, soFar);
    }

    [[KOLU_AVX512_TARGET]] static void prepare (const std::int64_t* lengths, double* reciprocals, double* ratios,
                                                int count) noexcept
    {
        reciprocalsAndRatiosOfFours<refined> (lengths, reciprocals, ratios, count);
    }
};
#endif
} // namespace kolu::HoldAndRelease::levels
