#include "limiting/HoldAndReleaseBelowAvx512.h"

#include "limiting/PeriodTrackerLoop.h"

#include "limiting/ReleaseCurve.h"
#include "limiting/ReleaseLengths.h"
#include "limiting/ReleaseLengthsOfFour.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The chain's entry points are built without contracting products and sums into fused multiply-adds: the
// period tracker's band that runs beside the chain must be formed as in the tracker's own pass, and the
// thresholds as the rest of the detector forms them. The fused steps are written out. clang builds the
// whole library without contracting and takes no such attribute.
#if defined(__clang__)
#define KOLU_CHAIN_OPTIONS
#else
#define KOLU_CHAIN_OPTIONS , gnu::optimize ("fp-contract=off", "no-tree-slp-vectorize")
#endif

namespace kolu::HoldAndRelease::belowAvx512
{
namespace
{
// The largest progress bound times length the chain takes on, and the longest length, as in the AVX-512
// chain, so that both take the same blocks and leave the same ones to the limiter's own loop.
constexpr double largestCountBound = 1125899906842624.0; // 2^50
constexpr double largestExactLength = 140737488355328.0; // 2^47

// How the chain steps its release count from one sample to the next (see chainStep): on AVX2 with fused
// multiply-adds and a rounding instruction; for any processor by rounding to a whole number in an addition.
constexpr int fusedStep = 0, roundingStep = 1;

// The count the chain carries less the limiter loop's count of the next sample: the fused step carries the
// count of the sample before, which the fused multiply-add takes one more than.
template <int Step>
constexpr double aheadOffset = Step == fusedStep ? -1.0 : 0.0;

// What the chain carries from one sample to the next: the release count of the next sample before any
// rescale (as the limiter's own loop keeps it) plus aheadOffset, as a double, so that no conversion from a
// whole number waits in the chain; the release length last used, the level the release started at (0: none
// under way), the held level and its bound, and the range and ceiling of the release.
struct ChainState
{
    double countAhead;
    std::int64_t time;
    float startLevel, hold, holdBound;
    double range, rangeCeiling;
    // The last sample of the block that released (-1: none yet), whose length becomes time at the
    // block's end.
    std::ptrdiff_t lastReleased;
};

// The bound of the held level at a block's start: with a release under way, what the release may still give
// (a count rescaled to a shorter length can bring the held level back up towards the level it started at).
[[gnu::always_inline]] inline float holdBoundOf (const State& state) noexcept
{
    if (state.startLevel == 0.0f)
        return state.hold;
    return std::max (state.hold, std::max (state.startLevel, static_cast<float> (state.ceiling)));
}

template <int Step>
[[gnu::always_inline]] inline ChainState chainStateOf (const State& state) noexcept
{
    return { static_cast<double> (state.count) + aheadOffset<Step>,
             state.time,
             state.startLevel,
             state.hold,
             holdBoundOf (state),
             state.range,
             state.ceiling,
             -1 };
}

template <int Step>
[[gnu::always_inline]] inline void keep (const ChainState& s, const std::int64_t* lengths, State& state) noexcept
{
    state.count = static_cast<std::int64_t> (s.countAhead - aheadOffset<Step>);
    state.time = s.lastReleased >= 0 ? lengths[s.lastReleased] : s.time;
    state.startLevel = s.startLevel;
    state.hold = s.hold;
    state.range = s.range;
    state.ceiling = s.rangeCeiling;
}

struct ChainInputs
{
    const std::int64_t* lengths;
    const double* reciprocals;
    const double* ratios;
    double manualReciprocal;
    double threshold, rampStep;
};

// The held share of the curve after count samples of a release whose length has this reciprocal: with
// fused multiply-adds as the AVX-512 chain works it out, or with every product rounded.
// The larger of a number that is never NaN and 0: on x86-64 one instruction, where the compiler would branch
// on the sign (and a release that ends within a block mispredicts it).
[[gnu::always_inline]] inline double notBelowZero (double x) noexcept
{
#if defined(__x86_64__)
    return _mm_cvtsd_f64 (_mm_max_sd (_mm_set_sd (x), _mm_setzero_pd()));
#else
    return std::max (x, 0.0);
#endif
}

template <int CurveType, bool Fused>
[[gnu::always_inline]] inline double heldShare (double count, double reciprocal) noexcept
{
    if constexpr (Fused)
        return ReleaseCurve::heldShareAfter<CurveType> (count, reciprocal);
    else if constexpr (CurveType == ReleaseCurve::linear || CurveType == ReleaseCurve::natural)
    {
        const double rest = notBelowZero (1.0 - count * reciprocal);
        return CurveType == ReleaseCurve::linear ? rest : rest * rest;
    }
    else if constexpr (CurveType == ReleaseCurve::pumping)
    {
        const double progress = count * reciprocal;
        return notBelowZero (1.0 - progress * progress);
    }
    else
        return ReleaseCurve::evaluate (CurveType, count * reciprocal);
}

// The count of the rounding step: the product p (from 0 to below 2^51) of a ratio and a whole count, truncated,
// and that plus one, the count the next sample rescales. Added to 2^52 - 1/2, p lands where doubles are whole
// numbers, rounded to the nearest of p - 1/2, which is the truncation of p unless p is a whole number itself (a
// tie, rounded to an even number) or below 1/2 (where the sum stays below 2^52: a result of -1/2 or 0, which
// the larger of it and 0 makes right); with a ratio of exactly 1, p is the count itself, and 2^52 is added
// instead. An odd whole product, the one case left, is told by the result (one below p) and truncated by a
// conversion. A multiplication, two additions and a maximum from one sample's count to the next, against two
// conversions to a whole number and back.
[[gnu::always_inline]] inline double truncatedProduct (double ratio, double count, double& countAfter) noexcept
{
    constexpr double toWhole = 4503599627370496.0; // 2^52
    double product, whole;
#if defined(__x86_64__)
    // The offset chosen without a branch: the ratios of exactly 1 come and go with the release lengths.
    const __m128d r = _mm_set_sd (ratio);
    const __m128d p = _mm_mul_sd (r, _mm_set_sd (count));
    const __m128d offset =
        _mm_add_sd (_mm_set_sd (toWhole - 0.5), _mm_and_pd (_mm_cmpeq_sd (r, _mm_set_sd (1.0)), _mm_set_sd (0.5)));
    const __m128d rounded = _mm_add_sd (p, offset);
    product = _mm_cvtsd_f64 (p);
    whole = _mm_cvtsd_f64 (_mm_max_sd (_mm_sub_sd (rounded, _mm_set_sd (toWhole)), _mm_setzero_pd()));
    countAfter = _mm_cvtsd_f64 (_mm_max_sd (_mm_sub_sd (rounded, _mm_set_sd (toWhole - 1.0)), _mm_set_sd (1.0)));
#else
    product = ratio * count;
    const double rounded = product + (ratio == 1.0 ? toWhole : toWhole - 0.5);
    whole = std::max (rounded - toWhole, 0.0);
    countAfter = std::max (rounded - (toWhole - 1.0), 1.0);
#endif
    if (product - whole >= 1.0) [[unlikely]]
    {
        asm volatile("");
        whole = static_cast<double> (static_cast<std::int64_t> (product));
        countAfter = whole + 1.0;
    }
    return whole;
}

// One sample of the chain: the held level of sample k, whose level is v. The decisions are those of the
// AVX-512 chain; the count's step is the limiter loop's own: the ratio of the lengths times the count,
// rounded to double and truncated, then one more. The fused step carries the count before that one more,
// which the next product takes in a fused multiply-add (ratio * before + ratio is the product of the ratio
// and before + 1, rounded once), and truncates with SSE4.1's rounding instruction; the rounding step
// truncates in an addition (truncatedProduct).
template <int CurveType, bool AutoRelease, bool Ramping, int Step>
[[gnu::always_inline]] inline float chainStep (ChainState& s, const ChainInputs& in, std::ptrdiff_t k, float v) noexcept
{
    bool held = v > s.holdBound;
    if (!held && v > s.hold) [[unlikely]]
    {
        // A branch of its own, so that the first test need not wait for the held level.
        asm volatile("");
        held = true;
    }
    if (held)
    {
        s.hold = v;
        s.holdBound = v;
        s.countAhead = aheadOffset<Step>;
        s.startLevel = 0.0f;
    }
    else
    {
        double sampleThreshold = in.threshold;
        if constexpr (Ramping)
            sampleThreshold = in.threshold + static_cast<double> (k) * in.rampStep;
        if (s.startLevel == 0.0f || (Ramping && s.rangeCeiling != sampleThreshold))
        {
            s.startLevel = v;
            s.rangeCeiling = sampleThreshold;
            s.range = static_cast<double> (v) - sampleThreshold;
            s.holdBound = std::max (v, static_cast<float> (sampleThreshold));
        }
        double reciprocal = in.manualReciprocal;
        constexpr bool Fused = Step == fusedStep;
        double count;
        if constexpr (AutoRelease)
        {
            // Every sample is rescaled: an unchanged length gives a ratio of exactly 1.
            const double ratio = in.ratios[k];
            if constexpr (Fused)
            {
                count = __builtin_trunc (__builtin_fma (ratio, s.countAhead, ratio));
                s.countAhead = count;
            }
            else
            {
                count = truncatedProduct (ratio, s.countAhead, s.countAhead);
            }
            reciprocal = in.reciprocals[k];
            s.lastReleased = k;
        }
        else
        {
            count = s.countAhead - aheadOffset<Step>;
            s.countAhead += 1.0;
        }
        double share = 0.0;
        if (AutoRelease || s.time > 0)
            share = heldShare<CurveType, Fused> (count, reciprocal);
        if constexpr (Fused)
            s.hold = static_cast<float> (__builtin_fma (share, s.range, s.rangeCeiling));
        else
            s.hold = static_cast<float> (share * s.range + s.rangeCeiling);
    }
    return s.hold;
}

// The lengths pass carries the length and reciprocal of the sample before a stretch, and the longest.
struct LengthsSoFar
{
    double previousLength = 1.0, previousReciprocal = 1.0, longest = 0.0;
};

// The release lengths of the samples from begin to end, each length's reciprocal (as a division rounds
// it) and its ratio to the one before (the quotient of a division), for any processor: the divisions two
// at a time.
[[gnu::always_inline]] inline void plainLengthsBetween (const std::int32_t* scales, const float* periods,
                                                        float reactivity, std::int64_t* lengths, double* reciprocals,
                                                        double* ratios, int begin, int end,
                                                        LengthsSoFar& soFar) noexcept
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
        const __m128d toWhole = _mm_set1_pd (4503599627370496.0), toBits = _mm_set1_pd (6755399441055744.0);
        const __m128 reactivities = _mm_set1_ps (reactivity);
        __m128d before = _mm_set_sd (previous), longest = _mm_set1_pd (soFar.longest);
        for (; k + 2 <= end; k += 2)
        {
            const __m128d scale = _mm_cvtepi32_pd (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (scales + k)));
            const __m128d period = _mm_cvtps_pd (_mm_mul_ps (
                reactivities, _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (periods + k)))));
            const __m128d clamped = _mm_min_pd (_mm_max_pd (_mm_mul_pd (scale, period), one), longestLength);
            const __m128d nearest = _mm_sub_pd (_mm_add_pd (clamped, toWhole), toWhole);
            const __m128d length = _mm_sub_pd (nearest, _mm_and_pd (_mm_cmpgt_pd (nearest, clamped), one));
            _mm_storeu_si128 (
                reinterpret_cast<__m128i*> (lengths + k),
                _mm_sub_epi64 (_mm_castpd_si128 (_mm_add_pd (length, toBits)), _mm_castpd_si128 (toBits)));
            longest = _mm_max_pd (longest, length);
            _mm_storeu_pd (reciprocals + k, _mm_div_pd (one, length));
            _mm_storeu_pd (ratios + k, _mm_div_pd (length, _mm_shuffle_pd (before, length, 0x0)));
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
        reciprocals[k] = reciprocal[0];
        reciprocals[k + 1] = reciprocal[1];
        ratios[k] = ratio[0];
        ratios[k + 1] = ratio[1];
        soFar.longest = std::max (soFar.longest, std::max (length[0], length[1]));
        previous = length[1];
    }
    for (; k < end; ++k)
    {
        lengths[k] = ReleaseLengths::lengthOf (scales[k], periods[k], reactivity);
        const auto length = static_cast<double> (lengths[k]);
        reciprocals[k] = 1.0 / length;
        ratios[k] = length / previous;
        soFar.longest = std::max (soFar.longest, length);
        previous = length;
    }
    soFar.previousLength = previous;
    soFar.previousReciprocal = end > begin ? reciprocals[end - 1] : soFar.previousReciprocal;
}

#if defined(__x86_64__)
// The last lane of before, then the first three of current.
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d shiftedIn (__m256d current, __m256d before) noexcept
{
    return _mm256_shuffle_pd (_mm256_permute2f128_pd (before, current, 0x21), current, 0x5);
}

// The same on AVX2 with FMA, four at a time: one division per four for the reciprocals, rounded as a
// division rounds them, and from the reciprocal of the length before, the ratio's estimate, its exact
// remainder (a fused multiply-add of whole numbers below 2^47 and an estimate within a unit in the last
// place) and the estimate corrected by the remainder: the quotient rounded to nearest, as a division gives
// it (the argument is the AVX-512 ratio pass's). The last few one by one, with divisions.
[[gnu::target ("avx2,fma")]] void avx2LengthsBetween (const std::int32_t* scales, const float* periods,
                                                      float reactivity, std::int64_t* lengths, double* reciprocals,
                                                      double* ratios, int begin, int end, LengthsSoFar& soFar) noexcept
{
    const __m256d one = _mm256_set1_pd (1.0);
    __m256d previousWhole = _mm256_set1_pd (soFar.previousLength);
    __m256d previousReciprocal = _mm256_set1_pd (soFar.previousReciprocal);
    __m256d longest = _mm256_set1_pd (soFar.longest);
    int k = begin;
    for (; k + 4 <= end; k += 4)
    {
        const __m256d length = ReleaseLengths::wholeLengthsOfFour (scales + k, periods + k, reactivity);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (lengths + k), ReleaseLengths::wholeAsIntegers (length));
        longest = _mm256_max_pd (longest, length);

        const __m256d reciprocal = _mm256_div_pd (one, length);
        _mm256_storeu_pd (reciprocals + k, reciprocal);

        const __m256d previous = shiftedIn (length, previousWhole);
        const __m256d reciprocalBefore = shiftedIn (reciprocal, previousReciprocal);
        const __m256d estimate = _mm256_mul_pd (length, reciprocalBefore);
        const __m256d remainder = _mm256_fnmadd_pd (estimate, previous, length);
        _mm256_storeu_pd (ratios + k, _mm256_fmadd_pd (remainder, reciprocalBefore, estimate));
        previousWhole = length;
        previousReciprocal = reciprocal;
    }
    const __m128d pairs = _mm_max_pd (_mm256_castpd256_pd128 (longest), _mm256_extractf128_pd (longest, 1));
    soFar.longest = _mm_cvtsd_f64 (_mm_max_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));
    soFar.previousLength = _mm256_cvtsd_f64 (_mm256_permute4x64_pd (previousWhole, 0xff));
    soFar.previousReciprocal = _mm256_cvtsd_f64 (_mm256_permute4x64_pd (previousReciprocal, 0xff));
    plainLengthsBetween (scales, periods, reactivity, lengths, reciprocals, ratios, k, end, soFar);
}

[[gnu::target ("avx2,fma")]] std::int64_t reciprocalsAndRatiosOnAvx2 (const std::int64_t* lengths, double* reciprocals,
                                                                      double* ratios, int count) noexcept
{
    // Lengths up to 2^47 convert exactly through the bits of a double offset by 2^52.
    const __m256i offsetBits = _mm256_castpd_si256 (_mm256_set1_pd (4503599627370496.0));
    const __m256d offset = _mm256_set1_pd (4503599627370496.0);
    const __m256d one = _mm256_set1_pd (1.0);
    __m256d previousWhole = one, previousReciprocal = one, longest = _mm256_setzero_pd();
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m256d length =
            _mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (
                               _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lengths + k)), offsetBits)),
                           offset);
        longest = _mm256_max_pd (longest, length);
        const __m256d reciprocal = _mm256_div_pd (one, length);
        _mm256_storeu_pd (reciprocals + k, reciprocal);
        const __m256d previous = shiftedIn (length, previousWhole);
        const __m256d reciprocalBefore = shiftedIn (reciprocal, previousReciprocal);
        const __m256d estimate = _mm256_mul_pd (length, reciprocalBefore);
        const __m256d remainder = _mm256_fnmadd_pd (estimate, previous, length);
        // The first sample has no length before it: its ratio (to a length of 1) is left for the chain to set.
        _mm256_storeu_pd (ratios + k, _mm256_fmadd_pd (remainder, reciprocalBefore, estimate));
        previousWhole = length;
        previousReciprocal = reciprocal;
    }
    const __m128d pairs = _mm_max_pd (_mm256_castpd256_pd128 (longest), _mm256_extractf128_pd (longest, 1));
    auto result = static_cast<std::int64_t> (_mm_cvtsd_f64 (_mm_max_sd (pairs, _mm_unpackhi_pd (pairs, pairs))));
    for (; k < count; ++k)
    {
        reciprocals[k] = 1.0 / static_cast<double> (lengths[k]);
        if (k > 0)
            ratios[k] = static_cast<double> (lengths[k]) / static_cast<double> (lengths[k - 1]);
        result = std::max (result, lengths[k]);
    }
    return result;
}
#endif

template <bool Wide>
[[gnu::always_inline]] inline void lengthsBetween (const std::int32_t* scales, const float* periods, float reactivity,
                                                   std::int64_t* lengths, double* reciprocals, double* ratios,
                                                   int begin, int end, LengthsSoFar& soFar) noexcept
{
#if defined(__x86_64__)
    if constexpr (Wide)
        return avx2LengthsBetween (scales, periods, reactivity, lengths, reciprocals, ratios, begin, end, soFar);
#endif
    plainLengthsBetween (scales, periods, reactivity, lengths, reciprocals, ratios, begin, end, soFar);
}

template <bool Wide>
[[gnu::always_inline]] inline std::int64_t lengthsWithReciprocalsOf (const std::int32_t* scales, const float* periods,
                                                                     float reactivity, std::int64_t* lengths,
                                                                     double* scratch, int count) noexcept
{
    LengthsSoFar soFar;
    lengthsBetween<Wide> (scales, periods, reactivity, lengths, scratch, scratch + count, 0, count, soFar);
    return static_cast<std::int64_t> (soFar.longest);
}

// The chain's loop over a block, with its state before the block and back into it after.
template <int CurveType, bool AutoRelease, bool Ramping, int Step>
[[gnu::always_inline]] inline void runLoop (const Block& block, const ChainInputs& in, State& state) noexcept
{
    const int numSamples = block.numSamples;
    const std::int64_t* lengths = in.lengths;
    double* ratios = block.scratch + numSamples;
    const float* peaks = block.peaks;
    float* holds = block.holds;
    const double threshold = block.threshold;

    ChainState s = chainStateOf<Step> (state);
    // As in the AVX-512 chain: the first sample's ratio is to the length the count was last scaled to, and
    // after no length at all the count restarts at 0.
    if constexpr (AutoRelease)
        if (numSamples > 0)
        {
            if (s.time == 0)
            {
                s.countAhead = aheadOffset<Step>;
                ratios[0] = 1.0;
            }
            else
                ratios[0] = static_cast<double> (lengths[0]) / static_cast<double> (s.time);
        }
    if constexpr (!Ramping)
        if (numSamples > 0 && s.rangeCeiling != threshold)
            s.startLevel = 0.0f;
    for (int k = 0; k < numSamples; ++k)
        holds[k] = chainStep<CurveType, AutoRelease, Ramping, Step> (s, in, k, std::abs (peaks[k]));
    keep<Step> (s, lengths, state);
}

// The chain over a block, as the AVX-512 chain's run: false without touching anything where the state lies
// outside what the chain is built for.
template <int CurveType, bool AutoRelease, bool Ramping, bool Wide>
[[gnu::always_inline]] inline bool run (const Block& block, State& state) noexcept
{
    const int numSamples = block.numSamples;
    const std::int64_t* lengths = block.lengths;
    double* reciprocals = block.scratch;
    double* ratios = block.scratch + numSamples;

    if (state.count < 0 || static_cast<double> (state.count) + numSamples > largestCountBound)
        return false;
    double manualReciprocal = 0.0;
    if constexpr (AutoRelease)
    {
        if (state.time < 0)
            return false;
        std::int64_t longestLength = block.longest;
        if (longestLength <= 0)
        {
            longestLength = 0;
            for (int k = 0; k < numSamples; ++k)
                longestLength = std::max (longestLength, lengths[k]);
        }
        const auto longest = static_cast<double> (longestLength);
        const double progress =
            static_cast<double> (state.count) / static_cast<double> (std::max<std::int64_t> (1, state.time));
        if (longest > largestExactLength || (progress + numSamples + 2.0) * longest > largestCountBound)
            return false;
        if (block.longest <= 0)
        {
#if defined(__x86_64__)
            if constexpr (Wide)
                reciprocalsAndRatiosOnAvx2 (lengths, reciprocals, ratios, numSamples);
            else
#endif
                for (int k = 0; k < numSamples; ++k)
                {
                    reciprocals[k] = 1.0 / static_cast<double> (lengths[k]);
                    if (k > 0)
                        ratios[k] = static_cast<double> (lengths[k]) / static_cast<double> (lengths[k - 1]);
                }
        }
    }
    else if (state.time > 0)
        manualReciprocal = 1.0 / static_cast<double> (state.time);

    const ChainInputs in{ lengths, reciprocals, ratios, manualReciprocal, block.threshold, block.rampStep };
    runLoop<CurveType, AutoRelease, Ramping, Wide ? fusedStep : roundingStep> (block, in, state);
    return true;
}

template <int CurveType, bool Wide>
[[gnu::always_inline]] inline bool runFor (const Block& block, State& state) noexcept
{
    if (block.rampStep != 0.0)
        return block.lengths != nullptr ? run<CurveType, true, true, Wide> (block, state)
                                        : run<CurveType, false, true, Wide> (block, state);
    return block.lengths != nullptr ? run<CurveType, true, false, Wide> (block, state)
                                    : run<CurveType, false, false, Wide> (block, state);
}

// The chain beside the period tracker's band, as in the AVX-512 chain: the lengths, reciprocals and
// ratios of each stretch the tracker makes final, and a step of the chain with every sample of the band.
constexpr int trackerRunLength = 32;

template <int CurveType, bool Wide, int Step>
struct ChainBesideTracker
{
    const TrackedBlock& block;
    ChainState state;
    ChainInputs inputs;
    LengthsSoFar lengthsSoFar;
    const float* peaks;
    float* holds;
    std::ptrdiff_t ready = 0, next = 0;

    [[gnu::always_inline]] void tracked (int k) noexcept
    {
        const int upTo = k == block.numSamples ? k : (k & ~3);
        if (upTo <= ready)
            return;
        double* reciprocals = block.scratch;
        double* ratios = block.scratch + block.numSamples;
        lengthsBetween<Wide> (block.scales, block.periods, block.reactivity, block.lengths, reciprocals, ratios,
                              static_cast<int> (ready), upTo, lengthsSoFar);
        if (ready == 0)
            ratios[0] =
                state.time == 0 ? 1.0 : static_cast<double> (block.lengths[0]) / static_cast<double> (state.time);
        ready = upTo;
    }

    [[gnu::always_inline]] std::ptrdiff_t available() const noexcept { return ready - next; }

    [[gnu::always_inline]] void stepAt (std::ptrdiff_t i) noexcept
    {
        const std::ptrdiff_t k = next + i;
        holds[k] = chainStep<CurveType, true, false, Step> (state, inputs, k, std::abs (peaks[k]));
    }

    [[gnu::always_inline]] void advance (std::ptrdiff_t count) noexcept { next += count; }
};

// The largest magnitude of count numbers: in sixteen lanes, so that the maxima do not wait on each other.
[[gnu::always_inline]] inline std::int32_t largestMagnitude (const std::int32_t* values, int count) noexcept
{
    constexpr int lanes = 16;
    std::int32_t largest[lanes] = {};
    int k = 0;
    for (; k + lanes <= count; k += lanes)
        for (int j = 0; j < lanes; ++j)
            largest[j] = std::max (largest[j], std::abs (values[k + j]));
    for (; k < count; ++k)
        largest[0] = std::max (largest[0], std::abs (values[k]));
    return *std::max_element (largest, largest + lanes);
}

// Whether the chain beside the tracker takes the block, as run would.
[[gnu::always_inline]] inline bool takesBesideTracker (const PeriodTracker& tracker, const TrackedBlock& block,
                                                       const State& state) noexcept
{
    const int numSamples = block.numSamples;
    if (numSamples <= 0 || state.count < 0 || state.time < 0 ||
        static_cast<double> (state.count) + numSamples > largestCountBound)
        return false;
    // The limits of run, checked against a length that no release length of the block exceeds.
    const std::int32_t largestScale = largestMagnitude (block.scales, numSamples);
    double longest = static_cast<double> (largestScale) * std::abs (static_cast<double> (block.reactivity)) *
                     tracker.longestMeanPeriodWithin (numSamples) * 2.0;
    if (!(longest < ReleaseLengths::longestSamples))
        longest = ReleaseLengths::longestSamples;
    longest = std::max (longest, 1.0);
    const double progress =
        static_cast<double> (state.count) / static_cast<double> (std::max<std::int64_t> (1, state.time));
    return !(longest > largestExactLength || (progress + numSamples + 2.0) * longest > largestCountBound);
}

// The tracker's loop is taken in by the entry point built for the chain's instruction set itself (not by a
// function template without one), so that the coefficients' variant for that set is taken in with it.
template <int CurveType, bool Wide, int Step>
[[gnu::always_inline]] inline ChainBesideTracker<CurveType, Wide, Step>
chainBesideTrackerOf (const TrackedBlock& block, const State& state) noexcept
{
    const int numSamples = block.numSamples;
    ChainBesideTracker<CurveType, Wide, Step> chain{ block,
                                                     chainStateOf<Step> (state),
                                                     { block.lengths, block.scratch, block.scratch + numSamples, 0.0,
                                                       block.threshold, 0.0 },
                                                     LengthsSoFar{},
                                                     block.peaks,
                                                     block.holds };
    if (chain.state.time == 0)
        chain.state.countAhead = aheadOffset<Step>;
    if (chain.state.rangeCeiling != block.threshold)
        chain.state.startLevel = 0.0f;
    return chain;
}

// The rest of the chain after the tracker's loop.
template <int CurveType, bool Wide, int Step>
[[gnu::always_inline]] inline void finishBesideTracker (ChainBesideTracker<CurveType, Wide, Step>& chain,
                                                        State& state) noexcept
{
    const std::ptrdiff_t rest = chain.block.numSamples - chain.next;
    for (std::ptrdiff_t i = 0; i < rest; ++i)
        chain.stepAt (i);
    chain.advance (rest);
    keep<Step> (chain.state, chain.block.lengths, state);
}

// The entry points, each built for its instruction set with everything above taken in.
template <int CurveType>
[[gnu::flatten KOLU_CHAIN_OPTIONS]] bool plainRun (const Block& block, State& state) noexcept
{
    return runFor<CurveType, false> (block, state);
}

template <int CurveType>
[[gnu::flatten KOLU_CHAIN_OPTIONS]] bool plainBeside (PeriodTracker& tracker, const TrackedBlock& block,
                                                      State& state) noexcept
{
    if (!takesBesideTracker (tracker, block, state))
        return false;
    auto chain = chainBesideTrackerOf<CurveType, false, roundingStep> (block, state);
    tracker.processBeside<trackerRunLength> (block.peaks, block.periods, block.numSamples, chain);
    finishBesideTracker (chain, state);
    return true;
}

[[gnu::flatten KOLU_CHAIN_OPTIONS]] std::int64_t plainLengths (const std::int32_t* scales, const float* periods,
                                                               float reactivity, std::int64_t* lengths, double* scratch,
                                                               int count) noexcept
{
    return lengthsWithReciprocalsOf<false> (scales, periods, reactivity, lengths, scratch, count);
}

constexpr Function plainChains[] = { &plainRun<0>, &plainRun<1>, &plainRun<2>, &plainRun<3>, &plainRun<4> };
constexpr TrackedFunction plainBesideTracker[] = { &plainBeside<0>, &plainBeside<1>, &plainBeside<2>, &plainBeside<3>,
                                                   &plainBeside<4> };

#if defined(__x86_64__)
template <int CurveType>
[[gnu::target ("avx2,fma"), gnu::flatten KOLU_CHAIN_OPTIONS]] bool avx2Run (const Block& block, State& state) noexcept
{
    return runFor<CurveType, true> (block, state);
}

template <int CurveType>
[[gnu::target ("avx2,fma"), gnu::flatten KOLU_CHAIN_OPTIONS]] bool
avx2Beside (PeriodTracker& tracker, const TrackedBlock& block, State& state) noexcept
{
    if (!takesBesideTracker (tracker, block, state))
        return false;
    auto chain = chainBesideTrackerOf<CurveType, true, fusedStep> (block, state);
    tracker.processBeside<trackerRunLength> (block.peaks, block.periods, block.numSamples, chain);
    finishBesideTracker (chain, state);
    return true;
}

[[gnu::target ("avx2,fma"), gnu::flatten KOLU_CHAIN_OPTIONS]] std::int64_t
avx2Lengths (const std::int32_t* scales, const float* periods, float reactivity, std::int64_t* lengths, double* scratch,
             int count) noexcept
{
    return lengthsWithReciprocalsOf<true> (scales, periods, reactivity, lengths, scratch, count);
}

constexpr Function avx2Chains[] = { &avx2Run<0>, &avx2Run<1>, &avx2Run<2>, &avx2Run<3>, &avx2Run<4> };
constexpr TrackedFunction avx2BesideTracker[] = { &avx2Beside<0>, &avx2Beside<1>, &avx2Beside<2>, &avx2Beside<3>,
                                                  &avx2Beside<4> };
#endif
} // namespace

#if defined(__x86_64__)
const Function* chains (bool wide) noexcept { return wide ? avx2Chains : plainChains; }

const TrackedFunction* besideTracker (bool wide) noexcept { return wide ? avx2BesideTracker : plainBesideTracker; }

LengthsFunction lengthsWithReciprocals (bool wide) noexcept { return wide ? &avx2Lengths : &plainLengths; }

const ReciprocalsFunction reciprocalsAndRatiosAvx2 = &reciprocalsAndRatiosOnAvx2;
#else
const Function* chains (bool) noexcept { return plainChains; }

const TrackedFunction* besideTracker (bool) noexcept { return plainBesideTracker; }

LengthsFunction lengthsWithReciprocals (bool) noexcept { return &plainLengths; }

const ReciprocalsFunction reciprocalsAndRatiosAvx2 = nullptr;
#endif
} // namespace kolu::HoldAndRelease::belowAvx512

#undef KOLU_CHAIN_OPTIONS
