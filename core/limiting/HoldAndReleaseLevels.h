#pragma once

#include "limiting/HoldAndReleaseChain.h"
#include "limiting/ReleaseLengths.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The kernels each instruction-set level hands the hold-and-release chain (HoldAndReleaseChain.h): how the release
// count is truncated, and the lengths pass. Any processor truncates by rounding in an addition and divides; AVX2 and
// AVX-512 truncate with a rounding instruction and work four lengths at a time. AVX-512's reciprocals are cheaper
// than a division but not always its double (one length in a thousand differs in the last place), so they stay its
// own. Included by HoldAndRelease.cpp only.

namespace kolu::HoldAndRelease::levels
{
constexpr double toWhole = 4503599627370496.0; // 2^52

// The product p (0 to below 2^51) of a ratio and a whole count, truncated, and that plus one (countAfter, which the
// next sample rescales). Added to 2^52 - 1/2, p lands where doubles are whole numbers, rounded to the nearest of
// p - 1/2: p's truncation, unless p is whole (a tie, rounded to even) or below 1/4 (the sum stays at 2^52 - 1/2).
// For a ratio of exactly 1 (p the count) or a count of 0 (restart 1/2, p is 0), 2^52 is added instead. Left are an
// odd whole product and a product below 1/4 from a count of at least 1: the count after tells them (not above p, as
// p less the truncation is exact; or below 1), and a conversion truncates them. A multiplication and two additions
// per sample against two conversions; the offset is chosen while the multiplication runs.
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

// What the baseline's chain with the tracker takes for a ratio of exactly 1: the next double above.
constexpr double nudgedOne = 1.0 + 0x1p-52;

// Any processor: the count truncated by rounding in an addition, every product rounded, the offset 1/2 for a ratio
// of exactly 1 or a restart, else 0. With the tracker (DividesInChain) the lengths pass leaves the lengths in place
// of the reciprocals and the chain divides, overlapping its wait for the held level; and the pass gives nudgedOne
// for a ratio of 1, whose product with a whole count c >= 1 truncates to c but is no tie, so the step adds only the
// restart's sum (2^52 while the count ahead is 0, 2^52 - 1/2 after). An unnudged 1 (the first sample's) is told
// apart as any odd whole product is.
template <bool DividesInChain>
struct Plain
{
    static constexpr bool fused = false, dividesInChain = DividesInChain, builtForAvx = false;
    static constexpr double aheadOffset = 0.0;
    static constexpr double restartOn = DividesInChain ? toWhole : 0.5,
                            restartOff = DividesInChain ? toWhole - 0.5 : 0.0;

    [[gnu::always_inline]] static double rescaled (double ratio, double& countAhead, double& restart) noexcept
    {
        double sum = restart;
        if constexpr (!DividesInChain)
        {
#if defined(__x86_64__)
            // The offset chosen without a branch: the ratios of exactly 1 come and go with the release lengths. The
            // product and sums as plain doubles, which leaves the compiler no upper lanes to clear.
            const __m128d r = _mm_set_sd (ratio);
            sum = (toWhole - 0.5) +
                  _mm_cvtsd_f64 (_mm_max_sd (_mm_and_pd (_mm_cmpeq_sd (r, _mm_set_sd (1.0)), _mm_set_sd (0.5)),
                                             _mm_set_sd (restart)));
#else
            sum = (toWhole - 0.5) + std::max (ratio == 1.0 ? 0.5 : 0.0, restart);
#endif
        }
        restart = restartOff;
        return truncatedProductWithSum (ratio, countAhead, sum, countAhead);
    }

    // The lengths from begin to end, each with its reciprocal (DividesInChain: the length) and its ratio to the one
    // before (DividesInChain: nudgedOne for 1), as a division rounds them.
    [[gnu::always_inline]] static void lengthsBetween (const std::int32_t* scales, const float* periods,
                                                       float reactivity, std::int64_t* lengths, double* reciprocals,
                                                       double* ratios, int begin, int end,
                                                       chain::LengthsSoFar& soFar) noexcept
    {
        int k = begin;
#if defined(__x86_64__)
        // For the chain that divides, two at a time with SSE2: clamped as lengthOf does (max and min give their
        // second operand for a NaN), truncated through 32-bit whole numbers; a stretch with a length of 2^31 or
        // more is worked out again one by one.
        if constexpr (DividesInChain)
        {
            const __m128d one = _mm_set1_pd (1.0), longestLength = _mm_set1_pd (ReleaseLengths::longestSamples);
            const __m128 reactivities = _mm_set1_ps (reactivity);
            __m128d before = _mm_set_sd (soFar.previousLength), largest = _mm_setzero_pd();
            for (; k + 2 <= end; k += 2)
            {
                const __m128d scale = _mm_cvtepi32_pd (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (scales + k)));
                const __m128d period = _mm_cvtps_pd (_mm_mul_ps (
                    reactivities, _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (periods + k)))));
                const __m128d clamped = _mm_min_pd (_mm_max_pd (_mm_mul_pd (scale, period), one), longestLength);
                const __m128i whole = _mm_cvttpd_epi32 (clamped);
                const __m128d length = _mm_cvtepi32_pd (whole);
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (lengths + k),
                                  _mm_unpacklo_epi32 (whole, _mm_setzero_si128()));
                largest = _mm_max_pd (largest, clamped);
                _mm_storeu_pd (reciprocals + k, length);
                const __m128d ratio = _mm_div_pd (length, _mm_shuffle_pd (before, length, 0x0));
                _mm_storeu_pd (ratios + k,
                               _mm_add_pd (ratio, _mm_and_pd (_mm_cmpeq_pd (ratio, one), _mm_set1_pd (0x1p-52))));
                before = _mm_unpackhi_pd (length, length);
            }
            if (_mm_movemask_pd (_mm_cmplt_pd (largest, _mm_set1_pd (2147483648.0))) == 3) [[likely]]
            {
                largest = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (largest));
                soFar.longest =
                    std::max (soFar.longest, _mm_cvtsd_f64 (_mm_max_sd (largest, _mm_unpackhi_pd (largest, largest))));
                soFar.previousLength = soFar.previousReciprocal = _mm_cvtsd_f64 (before);
            }
            else
                k = begin;
        }
#endif
        chain::LengthsSoFar s = soFar;
        for (; k < end; ++k)
        {
            lengths[k] = ReleaseLengths::lengthOf (scales[k], periods[k], reactivity);
            const auto length = static_cast<double> (lengths[k]);
            reciprocals[k] = s.previousReciprocal = DividesInChain ? length : 1.0 / length;
            ratios[k] = length / s.previousLength;
            if (DividesInChain && ratios[k] == 1.0)
                ratios[k] = nudgedOne;
            s.longest = std::max (s.longest, length);
            s.previousLength = length;
        }
        soFar = s;
    }
};

using AnyProcessor = Plain<false>;
using DividingInChain = Plain<true>;

#if defined(__x86_64__)
// The last lane of before, then the first three of current.
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d shiftedIn (__m256d current, __m256d before) noexcept
{
    return _mm256_shuffle_pd (_mm256_permute2f128_pd (before, current, 0x21), current, 0x5);
}

// AVX2 with FMA, and AVX-512 (Refined): the count before the step, truncated by a rounding instruction, the step's
// one more taken into the next fused multiply-add (ratio * before + ratio). Kernels built for an instruction set are
// not forced inline (the chain's code, built for none, may not force them in); the flattened entry points take them.
template <bool Refined>
struct Avx2OrAvx512
{
    static constexpr bool fused = true, dividesInChain = false, builtForAvx = true;
    static constexpr double aheadOffset = -1.0, restartOn = 0.5, restartOff = 0.0;

    [[gnu::always_inline]] static double rescaled (double ratio, double& countAhead, double&) noexcept
    {
        countAhead = __builtin_trunc (__builtin_fma (ratio, countAhead, ratio));
        return countAhead;
    }

    // Four at a time, the last few as on any processor; max and min give their second operand for a NaN product, as
    // lengthOf's do. The reciprocals are divisions, or AVX-512's estimate refined by two Newton steps (within a unit
    // in the last place; the instruction written out, so that one pass serves both levels). Each ratio is an estimate
    // from the reciprocal of the length before, corrected by its exact remainder (a fused multiply-add): within
    // 2^-100 of the quotient, which for whole numbers below 2^47 is never that close to halfway between two doubles,
    // so it rounds as a division does.
    [[gnu::target ("avx2,fma")]] static void lengthsBetween (const std::int32_t* scales, const float* periods,
                                                             float reactivity, std::int64_t* lengths,
                                                             double* reciprocals, double* ratios, int begin, int end,
                                                             chain::LengthsSoFar& soFar) noexcept
    {
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d toBits = _mm256_set1_pd (6755399441055744.0),
                      longestLength = _mm256_set1_pd (ReleaseLengths::longestSamples);
        __m256d lengthBefore = _mm256_set1_pd (soFar.previousLength);
        __m256d reciprocalBefore = _mm256_set1_pd (soFar.previousReciprocal), longest = _mm256_set1_pd (soFar.longest);
        int k = begin;
        for (; k + 4 <= end; k += 4)
        {
            const __m256d scale = _mm256_cvtepi32_pd (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (scales + k)));
            const __m256d periodTimesReactivity =
                _mm256_cvtps_pd (_mm_mul_ps (_mm_set1_ps (reactivity), _mm_loadu_ps (periods + k)));
            const __m256d clamped =
                _mm256_min_pd (_mm256_max_pd (_mm256_mul_pd (scale, periodTimesReactivity), one), longestLength);
            const __m256d length = _mm256_round_pd (clamped, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            // As 64-bit whole numbers: offset by 1.5 * 2^52, the low bits hold them.
            _mm256_storeu_si256 (
                reinterpret_cast<__m256i*> (lengths + k),
                _mm256_sub_epi64 (_mm256_castpd_si256 (_mm256_add_pd (length, toBits)), _mm256_castpd_si256 (toBits)));
            longest = _mm256_max_pd (longest, length);
            __m256d reciprocal;
            if constexpr (!Refined)
                reciprocal = _mm256_div_pd (one, length);
            else
            {
                asm("vrcp14pd %1, %0" : "=x"(reciprocal) : "x"(length));
                reciprocal = _mm256_fmadd_pd (reciprocal, _mm256_fnmadd_pd (length, reciprocal, one), reciprocal);
                reciprocal = _mm256_fmadd_pd (reciprocal, _mm256_fnmadd_pd (length, reciprocal, one), reciprocal);
            }
            _mm256_storeu_pd (reciprocals + k, reciprocal);
            const __m256d previous = shiftedIn (length, lengthBefore);
            const __m256d previousReciprocal = shiftedIn (reciprocal, reciprocalBefore);
            const __m256d estimate = _mm256_mul_pd (length, previousReciprocal);
            const __m256d remainder = _mm256_fnmadd_pd (estimate, previous, length);
            _mm256_storeu_pd (ratios + k, _mm256_fmadd_pd (remainder, previousReciprocal, estimate));
            lengthBefore = length;
            reciprocalBefore = reciprocal;
        }
        const __m128d pairs = _mm_max_pd (_mm256_castpd256_pd128 (longest), _mm256_extractf128_pd (longest, 1));
        soFar.longest = _mm_cvtsd_f64 (_mm_max_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));
        soFar.previousLength = _mm256_cvtsd_f64 (_mm256_permute4x64_pd (lengthBefore, 0xff));
        soFar.previousReciprocal = _mm256_cvtsd_f64 (_mm256_permute4x64_pd (reciprocalBefore, 0xff));
        AnyProcessor::lengthsBetween (scales, periods, reactivity, lengths, reciprocals, ratios, k, end, soFar);
    }
};

using Avx2Fma = Avx2OrAvx512<false>;
using Avx512 = Avx2OrAvx512<true>;
#endif
} // namespace kolu::HoldAndRelease::levels
