#include "limiting/HoldAndRelease.h"
#include "limiting/HoldAndReleaseBelowAvx512.h"
#include "limiting/HoldAndReleaseChain.h"

#include "limiting/PeriodTrackerLoop.h"

#include "limiting/ReleaseCurve.h"
#include "limiting/ReleaseLengths.h"
#include "limiting/ReleaseLengthsOfFour.h"
#include "simd/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kolu::HoldAndRelease
{

#if defined(__x86_64__)
namespace
{
#define KOLU_HOLD_TARGET gnu::target ("avx2,fma,avx512f,avx512vl,avx512dq")

// The reciprocal of every release length (within a unit in the last place: an estimate refined by
// two Newton steps), and the largest length.
[[KOLU_HOLD_TARGET]] std::int64_t reciprocalsOf (const std::int64_t* lengths, double* reciprocals, int count) noexcept
{
    const __m256d one = _mm256_set1_pd (1.0);
    __m256i longest = _mm256_setzero_si256();
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m256i whole = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lengths + k));
        longest = _mm256_max_epi64 (longest, whole);
        const __m256d length = _mm256_cvtepi64_pd (whole);
        __m256d estimate = _mm256_rcp14_pd (length);
        estimate = _mm256_fmadd_pd (estimate, _mm256_fnmadd_pd (length, estimate, one), estimate);
        estimate = _mm256_fmadd_pd (estimate, _mm256_fnmadd_pd (length, estimate, one), estimate);
        _mm256_storeu_pd (reciprocals + k, estimate);
    }
    alignas (32) std::int64_t lanes[4];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (lanes), longest);
    std::int64_t result = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    for (; k < count; ++k)
    {
        reciprocals[k] = 1.0 / static_cast<double> (lengths[k]);
        result = std::max (result, lengths[k]);
    }
    return result;
}

// The ratio of every release length to the one before it, from the second sample on: the quotient
// rounded to nearest, as a division gives it. The reciprocal of the divisor gives an estimate within
// a few units in the last place, its remainder is exact (a fused multiply-add of whole numbers below
// 2^47 and an estimate that close), and the estimate corrected by the remainder times the reciprocal
// lies within 2^-100 of the quotient relative to it. A quotient of whole numbers below 2^47 is never
// that close to a point halfway between two doubles without being one, and is never one, so the
// correction rounds to the nearest double of the quotient itself.
[[KOLU_HOLD_TARGET]] void ratiosOf (const std::int64_t* lengths, const double* reciprocals, double* ratios,
                                    int count) noexcept
{
    int k = 1;
    for (; k + 4 <= count; k += 4)
    {
        const __m256d length = _mm256_cvtepi64_pd (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lengths + k)));
        const __m256d previous =
            _mm256_cvtepi64_pd (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lengths + k - 1)));
        const __m256d reciprocal = _mm256_loadu_pd (reciprocals + k - 1);
        const __m256d estimate = _mm256_mul_pd (length, reciprocal);
        const __m256d remainder = _mm256_fnmadd_pd (estimate, previous, length);
        _mm256_storeu_pd (ratios + k, _mm256_fmadd_pd (remainder, reciprocal, estimate));
    }
    for (; k < count; ++k)
        ratios[k] = static_cast<double> (lengths[k]) / static_cast<double> (lengths[k - 1]);
}

// The last lane of before, then the first three of current.
[[KOLU_HOLD_TARGET, gnu::always_inline]] inline __m256d shiftedIn (__m256d current, __m256d before) noexcept
{
    return _mm256_castsi256_pd (_mm256_alignr_epi64 (_mm256_castpd_si256 (current), _mm256_castpd_si256 (before), 3));
}

// The release lengths as ReleaseLengths gives them, each length's reciprocal as reciprocalsOf and each
// ratio as ratiosOf gives it, in one pass over the samples from begin to end: the lengths are at hand as
// whole doubles, so neither the conversion from 64-bit integers nor a second reading of the lengths is
// needed, and the length and reciprocal of the sample before come from the four before by a shift
// (previousWhole and previousReciprocal carry the four before begin). Four at a time where reciprocalsOf
// takes four at a time, one by one in the same tail, so that every reciprocal is the one it gives; the
// ratios, divisions or their vector form, are the quotients rounded to nearest. begin is a multiple of
// four; the tail comes only at the block's end.
struct LengthsSoFar
{
    __m256d previousWhole, previousReciprocal;
    __m256i longest;
};

[[KOLU_HOLD_TARGET, gnu::always_inline]] inline void lengthsOfFours (const std::int32_t* scales, const float* periods,
                                                                     float reactivity, std::int64_t* lengths,
                                                                     double* reciprocals, double* ratios, int begin,
                                                                     int end, LengthsSoFar& soFar) noexcept
{
    const __m256d one = _mm256_set1_pd (1.0);
    int k = begin;
    for (; k + 4 <= end; k += 4)
    {
        const __m256d length = ReleaseLengths::wholeLengthsOfFour (scales + k, periods + k, reactivity);
        const __m256i whole = ReleaseLengths::wholeAsIntegers (length);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (lengths + k), whole);
        soFar.longest = _mm256_max_epi64 (soFar.longest, whole);

        __m256d reciprocal = _mm256_rcp14_pd (length);
        reciprocal = _mm256_fmadd_pd (reciprocal, _mm256_fnmadd_pd (length, reciprocal, one), reciprocal);
        reciprocal = _mm256_fmadd_pd (reciprocal, _mm256_fnmadd_pd (length, reciprocal, one), reciprocal);
        _mm256_storeu_pd (reciprocals + k, reciprocal);

        const __m256d previous = shiftedIn (length, soFar.previousWhole);
        const __m256d reciprocalBefore = shiftedIn (reciprocal, soFar.previousReciprocal);
        const __m256d estimate = _mm256_mul_pd (length, reciprocalBefore);
        const __m256d remainder = _mm256_fnmadd_pd (estimate, previous, length);
        _mm256_storeu_pd (ratios + k, _mm256_fmadd_pd (remainder, reciprocalBefore, estimate));
        soFar.previousWhole = length;
        soFar.previousReciprocal = reciprocal;
    }
    for (; k < end; ++k)
    {
        lengths[k] = ReleaseLengths::lengthOf (scales[k], periods[k], reactivity);
        reciprocals[k] = 1.0 / static_cast<double> (lengths[k]);
        if (k > 0)
            ratios[k] = static_cast<double> (lengths[k]) / static_cast<double> (lengths[k - 1]);
    }
}

[[KOLU_HOLD_TARGET, gnu::always_inline]] inline std::int64_t
longestOf (const LengthsSoFar& soFar, const std::int64_t* lengths, int tailBegin, int end) noexcept
{
    alignas (32) std::int64_t lanes[4];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (lanes), soFar.longest);
    std::int64_t result = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    for (int k = tailBegin; k < end; ++k)
        result = std::max (result, lengths[k]);
    return result;
}

[[KOLU_HOLD_TARGET]] std::int64_t lengthsWithReciprocalsAvx512 (const std::int32_t* scales, const float* periods,
                                                                float reactivity, std::int64_t* lengths,
                                                                double* scratch, int count) noexcept
{
    LengthsSoFar soFar{ _mm256_set1_pd (1.0), _mm256_set1_pd (1.0), _mm256_setzero_si256() };
    lengthsOfFours (scales, periods, reactivity, lengths, scratch, scratch + count, 0, count, soFar);
    return longestOf (soFar, lengths, count & ~3, count);
}

// The sum rounded towards zero: with a biased count, whose sum with a value below 2^52 lies where
// doubles are whole numbers, that is the truncation of the value, in one step. Written out, as the
// intrinsic would move the operands between registers on the way.
[[KOLU_HOLD_TARGET, gnu::always_inline]] inline double addTowardsZero (double a, double b) noexcept
{
    double sum;
    asm("vaddsd %{rz-sae%}, %2, %1, %0" : "=v"(sum) : "v"(a), "v"(b));
    return sum;
}

[[KOLU_HOLD_TARGET, gnu::always_inline]] inline double nextBiased (double biasedCount, double ratio) noexcept
{
    // ratio * (biasedCount - countBias) in one rounding, as the product of the ratio and the plain count
    // (ratio * countBias is exact), then its truncation plus one, also in one rounding.
    const double product = __builtin_fma (ratio, biasedCount, -(ratio * countBias));
    return addTowardsZero (product, countBias + 1.0);
}

// The chain's kernels on AVX-512 (HoldAndReleaseChain.h): the count carried biased by countBias, stepped by
// nextBiased; the lengths, reciprocals and ratios by the passes above. Not forced inline, as the chain's own
// code, built for no instruction set, may not force in code built for one: the entry points below take all in.
struct Avx512 : chain::LevelDefaults
{
    static constexpr bool fused = true;
    static constexpr double aheadOffset = countBias;
    using LengthsSoFar = HoldAndRelease::LengthsSoFar;

    [[KOLU_HOLD_TARGET]] static double rescaled (double ratio, double& biased, double&) noexcept
    {
        biased = nextBiased (biased, ratio);
        // The count of this sample, before the step to the next.
        return biased - (countBias + 1.0);
    }

    [[KOLU_HOLD_TARGET]] static LengthsSoFar lengthsStart() noexcept
    {
        return { _mm256_set1_pd (1.0), _mm256_set1_pd (1.0), _mm256_setzero_si256() };
    }

    [[KOLU_HOLD_TARGET]] static void lengthsBetween (const std::int32_t* scales, const float* periods, float reactivity,
                                                     std::int64_t* lengths, double* reciprocals, double* ratios,
                                                     int begin, int end, LengthsSoFar& soFar) noexcept
    {
        lengthsOfFours (scales, periods, reactivity, lengths, reciprocals, ratios, begin, end, soFar);
    }

    [[KOLU_HOLD_TARGET]] static std::int64_t longestUnprepared (const std::int64_t* lengths, double* reciprocals,
                                                                int count) noexcept
    {
        return reciprocalsOf (lengths, reciprocals, count);
    }

    [[KOLU_HOLD_TARGET]] static void prepare (const std::int64_t* lengths, double* reciprocals, double* ratios,
                                              int count) noexcept
    {
        ratiosOf (lengths, reciprocals, ratios, count);
    }
};

template <int CurveType>
[[KOLU_HOLD_TARGET, gnu::flatten]] bool runFor (const Block& block, State& state) noexcept
{
    return chain::runFor<CurveType, Avx512> (block, state);
}

// The tracker's band and the chain in one loop. Built without contracting products and sums into fused
// multiply-adds, so that the band is formed by the same operations as in the tracker's own pass; the
// chain's fused steps are written out. Built without packing scalars into vectors too: the compiler
// would keep the held level with the start level (and the range with the ceiling) in one register,
// which costs every released sample a shuffle in and one out. Both are GCC's options, kept here because
// an optimize attribute replaces the file's options for the function; clang takes no such attribute and
// builds it, as the whole library, without contracting (core/CMakeLists.txt).
#if defined(__clang__)
#define KOLU_BESIDE_TRACKER_OPTIONS
#else
#define KOLU_BESIDE_TRACKER_OPTIONS , gnu::optimize ("fp-contract=off", "no-tree-slp-vectorize")
#endif
template <int CurveType>
[[KOLU_HOLD_TARGET, gnu::flatten KOLU_BESIDE_TRACKER_OPTIONS]] bool
runBesideTracker (PeriodTracker& tracker, const TrackedBlock& block, State& state) noexcept
{
    if (!chain::takesBesideTracker (tracker, block, state))
        return false;
    auto beside = chain::chainBesideTrackerOf<CurveType, Avx512> (block, state);
    tracker.processBeside<chain::trackerRunLength> (block.peaks, block.periods, block.numSamples, beside);
    chain::finishBesideTracker (beside, state);
    return true;
}

constexpr TrackedFunction besideTrackerOnAvx512[] = { &runBesideTracker<0>, &runBesideTracker<1>, &runBesideTracker<2>,
                                                      &runBesideTracker<3>, &runBesideTracker<4> };

constexpr Function onAvx512[] = { &runFor<0>, &runFor<1>, &runFor<2>, &runFor<3>, &runFor<4> };

[[KOLU_HOLD_TARGET]] double nextBiasedCountAvx512 (double biasedCount, double ratio) noexcept
{
    return nextBiased (biasedCount, ratio);
}

[[KOLU_HOLD_TARGET]] std::int64_t reciprocalsAndRatiosAvx512 (const std::int64_t* lengths, double* reciprocals,
                                                              double* ratios, int count) noexcept
{
    const auto longest = reciprocalsOf (lengths, reciprocals, count);
    ratiosOf (lengths, reciprocals, ratios, count);
    return longest;
}
} // namespace

// Below AVX-512 the chains built for AVX2 with FMA and for any processor (HoldAndReleaseBelowAvx512.cpp).
const Function* fastest() noexcept
{
    if (simd::isActive (simd::Level::avx512))
        return onAvx512;
    return belowAvx512::chains (simd::isActive (simd::Level::avx2));
}

LengthsFunction lengthsWithReciprocals() noexcept
{
    if (simd::isActive (simd::Level::avx512))
        return &lengthsWithReciprocalsAvx512;
    return belowAvx512::lengthsWithReciprocals (simd::isActive (simd::Level::avx2));
}

const TrackedFunction* besideTracker() noexcept
{
    if (simd::isActive (simd::Level::avx512))
        return besideTrackerOnAvx512;
    return belowAvx512::besideTracker (simd::isActive (simd::Level::avx2));
}
#undef KOLU_HOLD_TARGET
#undef KOLU_BESIDE_TRACKER_OPTIONS
#else
const Function* fastest() noexcept { return belowAvx512::chains (false); }

LengthsFunction lengthsWithReciprocals() noexcept { return belowAvx512::lengthsWithReciprocals (false); }

const TrackedFunction* besideTracker() noexcept { return belowAvx512::besideTracker (false); }
#endif

double nextBiasedCount (double biasedCount, double ratio) noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx512))
        return nextBiasedCountAvx512 (biasedCount, ratio);
#endif
    // Below it, the step of the chain of the level.
    return countBias + belowAvx512::steppedCount (ratio, biasedCount - countBias, simd::isActive (simd::Level::avx2));
}

std::int64_t reciprocalsAndRatios (const std::int64_t* lengths, double* reciprocals, double* ratios, int count) noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx512))
        return reciprocalsAndRatiosAvx512 (lengths, reciprocals, ratios, count);
    if (simd::isActive (simd::Level::avx2))
        return belowAvx512::reciprocalsAndRatiosAvx2 (lengths, reciprocals, ratios, count);
#endif
    return chain::divideLengths (lengths, reciprocals, ratios, 0, count);
}

} // namespace kolu::HoldAndRelease
