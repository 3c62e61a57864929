#include "limiting/HoldAndRelease.h"
#include "limiting/HoldAndReleaseBelowAvx512.h"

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

// The largest progress bound times length the chain takes on: products stay below 2^51 with room.
constexpr double largestCountBound = 1125899906842624.0; // 2^50

// The longest release length whose ratios the ratio pass below gives exactly.
constexpr double largestExactLength = 140737488355328.0; // 2^47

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

[[KOLU_HOLD_TARGET, gnu::always_inline]] inline void lengthsBetween (const std::int32_t* scales, const float* periods,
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
    lengthsBetween (scales, periods, reactivity, lengths, scratch, scratch + count, 0, count, soFar);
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

// What the chain carries from one sample to the next: the biased count, the release length last used,
// the level the release started at (0: none under way), the held level and its bound, and the range
// and ceiling of the release.
struct ChainState
{
    double biased;
    std::int64_t time;
    float startLevel, hold, holdBound;
    double range, rangeCeiling;
    // The last sample of the block that released (-1: none yet), whose length becomes time at the
    // block's end: cheaper than taking each sample's length on the way.
    std::ptrdiff_t lastReleased;
};

// The chain's state from a block's state (the count biased), and back into it. The held level's bound at
// first is the held level, or with a release under way what the release may still give: a count rescaled to a
// much shorter length can be truncated to 0 and bring the held level back up to the level the release started
// at, above the held level the block started with.
[[KOLU_HOLD_TARGET, gnu::always_inline]] inline ChainState chainStateOf (const State& state) noexcept
{
    const float holdBound =
        state.startLevel == 0.0f
            ? state.hold
            : std::max (state.hold, std::max (state.startLevel, static_cast<float> (state.ceiling)));
    return { countBias + static_cast<double> (state.count),
             state.time,
             state.startLevel,
             state.hold,
             holdBound,
             state.range,
             state.ceiling,
             -1 };
}

[[KOLU_HOLD_TARGET, gnu::always_inline]] inline void keep (const ChainState& s, const std::int64_t* lengths,
                                                           State& state) noexcept
{
    state.count = static_cast<std::int64_t> (s.biased - countBias);
    state.time = s.lastReleased >= 0 ? lengths[s.lastReleased] : s.time;
    state.startLevel = s.startLevel;
    state.hold = s.hold;
    state.range = s.range;
    state.ceiling = s.rangeCeiling;
}

// What the chain reads of a block beside the peaks: the release lengths with their reciprocals and
// ratios (automatic release), or the manual length's reciprocal, and the threshold and its ramp.
struct ChainInputs
{
    const std::int64_t* lengths;
    const double* reciprocals;
    const double* ratios;
    double manualReciprocal;
    double threshold, rampStep;
};

// One sample of the chain: the held level of sample k, whose level is v.
template <int CurveType, bool AutoRelease, bool Ramping>
[[KOLU_HOLD_TARGET, gnu::always_inline]] inline float chainStep (ChainState& s, const ChainInputs& in, std::ptrdiff_t k,
                                                                 float v) noexcept
{
    bool held = v > s.holdBound;
    if (!held && v > s.hold) [[unlikely]]
    {
        // Kept a branch of its own: the compiler would otherwise fold both tests into one, which
        // waits for the held level.
        asm volatile("");
        held = true;
    }
    if (held)
    {
        s.hold = v;
        s.holdBound = v;
        s.biased = countBias;
        s.startLevel = 0.0f;
    }
    else
    {
        double sampleThreshold = in.threshold;
        if constexpr (Ramping)
        {
            // Not fused, so that it is the threshold the rest of the detector works with.
            double rampSoFar = k * in.rampStep;
            asm("" : "+x"(rampSoFar));
            sampleThreshold = in.threshold + rampSoFar;
        }
        if (s.startLevel == 0.0f || (Ramping && s.rangeCeiling != sampleThreshold))
        {
            s.startLevel = v;
            s.rangeCeiling = sampleThreshold;
            s.range = static_cast<double> (v) - sampleThreshold;
            s.holdBound = std::max (v, static_cast<float> (sampleThreshold));
        }
        double reciprocal = in.manualReciprocal;
        if constexpr (AutoRelease)
        {
            // Keep the progress of a release under way when its length changes: the count becomes the
            // truncated product of the ratio of the lengths and the count. The lengths change at most
            // samples, so the step is taken at every one (an unchanged length gives a ratio of exactly
            // 1) rather than behind a branch that would often be mispredicted.
            s.biased = nextBiased (s.biased, in.ratios[k]);
            reciprocal = in.reciprocals[k];
            s.lastReleased = k;
        }
        else
            s.biased += 1.0;
        // The count of this sample, before the step to the next.
        const double count = s.biased - (countBias + 1.0);
        double share = 0.0;
        if (AutoRelease || s.time > 0)
            share = ReleaseCurve::heldShareAfter<CurveType> (count, reciprocal);
        s.hold = static_cast<float> (__builtin_fma (share, s.range, s.rangeCeiling));
    }
    return s.hold;
}

template <int CurveType, bool AutoRelease, bool Ramping>
[[KOLU_HOLD_TARGET]] bool run (const Block& block, State& state) noexcept
{
    const int numSamples = block.numSamples;
    const std::int64_t* lengths = block.lengths;
    double* reciprocals = block.scratch;
    double* ratios = block.scratch + numSamples;

    // The count rides on countBias. It must be a whole number from 0 with room to grow; with
    // automatic release, each rescale keeps the progress (count / length) and every sample adds at
    // most 1 to it, so the count stays below (progress + samples) times the longest length.
    if (state.count < 0 || static_cast<double> (state.count) + numSamples > largestCountBound)
        return false;
    double manualReciprocal = 0.0;
    if constexpr (AutoRelease)
    {
        if (state.time < 0)
            return false;
        const bool prepared = block.longest > 0;
        const auto longest =
            static_cast<double> (prepared ? block.longest : reciprocalsOf (lengths, reciprocals, numSamples));
        const double progress =
            static_cast<double> (state.count) / static_cast<double> (std::max<std::int64_t> (1, state.time));
        if (longest > largestExactLength || (progress + numSamples + 2.0) * longest > largestCountBound)
            return false;
        if (!prepared)
            ratiosOf (lengths, reciprocals, ratios, numSamples);
    }
    else if (state.time > 0)
        manualReciprocal = 1.0 / static_cast<double> (state.time);

    const float* peaks = block.peaks;
    float* holds = block.holds;
    const double threshold = block.threshold, rampStep = block.rampStep;

    ChainState s = chainStateOf (state);
    // The length the count was last scaled to is that of the sample before, as long as that one
    // released; after a held sample the count is 0, which any rescale leaves 0. After no length at
    // all the count restarts at 0, as it would at the first sample that releases.
    if constexpr (AutoRelease)
        if (numSamples > 0)
        {
            if (s.time == 0)
            {
                s.biased = countBias;
                ratios[0] = 1.0;
            }
            else
                ratios[0] = static_cast<double> (lengths[0]) / static_cast<double> (s.time);
        }
    // Without a ramp the threshold is the block's: a release started at another one restarts at the
    // first sample that releases, and none after it does for the threshold's sake.
    if constexpr (!Ramping)
        if (numSamples > 0 && s.rangeCeiling != threshold)
            s.startLevel = 0.0f;
    // The held level never exceeds holdBound (the held level at first), so a level above it is held
    // without waiting for the held level of the sample before, whose chain is long; only a level between
    // the two waits for it. The share of the curve lies in 0..1, so a release falls from the level it
    // started at towards the threshold, or rises from it towards the threshold, and never passes either.
    const ChainInputs in{ lengths, reciprocals, ratios, manualReciprocal, threshold, rampStep };
    for (int k = 0; k < numSamples; ++k)
        holds[k] = chainStep<CurveType, AutoRelease, Ramping> (s, in, k, std::abs (peaks[k]));

    keep (s, lengths, state);
    return true;
}

template <int CurveType>
[[KOLU_HOLD_TARGET]] bool runFor (const Block& block, State& state) noexcept
{
    if (block.rampStep != 0.0)
        return block.lengths != nullptr ? run<CurveType, true, true> (block, state)
                                        : run<CurveType, false, true> (block, state);
    return block.lengths != nullptr ? run<CurveType, true, false> (block, state)
                                    : run<CurveType, false, false> (block, state);
}

// The chain with automatic release and no ramp, run one sample at a time beside the period tracker's
// band: as the tracker makes the mean periods of a stretch final, the release lengths, reciprocals and
// ratios of its whole fours are worked out, and with every sample the band takes the chain takes one
// of those (if it has any), so that the two chains, each waiting on its own, run side by side.
// The tracker's runs beside the chain: longer than on its own, as a run's coefficients cost the chain a
// call that keeps its state in memory (measured on noise at 192 kHz: 32 and 48 beat 16 and 64).
constexpr int trackerRunLength = 32;

template <int CurveType>
struct ChainBesideTracker
{
    const TrackedBlock& block;
    ChainState state;
    ChainInputs inputs;
    LengthsSoFar lengthsSoFar;
    const float* peaks;
    float* holds;
    std::ptrdiff_t ready = 0, next = 0;

    [[KOLU_HOLD_TARGET]] void tracked (int k) noexcept
    {
        // Whole fours only, up to the block's end, so that every length, reciprocal and ratio comes out
        // as the pass over the whole block gives it.
        const int upTo = k == block.numSamples ? k : (k & ~3);
        if (upTo <= ready)
            return;
        double* reciprocals = block.scratch;
        double* ratios = block.scratch + block.numSamples;
        lengthsBetween (block.scales, block.periods, block.reactivity, block.lengths, reciprocals, ratios,
                        static_cast<int> (ready), upTo, lengthsSoFar);
        // The first sample's ratio is to the length the count was last scaled to, as in run.
        if (ready == 0)
            ratios[0] =
                state.time == 0 ? 1.0 : static_cast<double> (block.lengths[0]) / static_cast<double> (state.time);
        ready = upTo;
    }

    // The samples the chain can take before the tracker makes more final.
    [[KOLU_HOLD_TARGET]] std::ptrdiff_t available() const noexcept { return ready - next; }

    // The i-th of the samples available, then advance past those taken.
    [[KOLU_HOLD_TARGET]] void stepAt (std::ptrdiff_t i) noexcept
    {
        const std::ptrdiff_t k = next + i;
        holds[k] = chainStep<CurveType, true, false> (state, inputs, k, std::abs (peaks[k]));
    }

    [[KOLU_HOLD_TARGET]] void advance (std::ptrdiff_t count) noexcept { next += count; }
};

// The tracker's band and the chain in one loop. Built without contracting products and sums into fused
// multiply-adds, so that the band is formed by the same operations as in the tracker's own pass; the
// chain's fused steps are written out. Built without packing scalars into vectors too: the compiler
// would keep the held level beside the start level (and the range beside the ceiling) in one register,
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
    const int numSamples = block.numSamples;
    if (numSamples <= 0 || state.count < 0 || state.time < 0 ||
        static_cast<double> (state.count) + numSamples > largestCountBound)
        return false;
    // The limits of run, checked before the lengths are known against a length that no release length
    // of the block exceeds: within them, run would take the block too.
    std::int32_t largestScale = 0;
    for (int k = 0; k < numSamples; ++k)
        largestScale = std::max (largestScale, std::abs (block.scales[k]));
    double longest = static_cast<double> (largestScale) * std::abs (static_cast<double> (block.reactivity)) *
                     tracker.longestMeanPeriodWithin (numSamples) * 2.0;
    if (!(longest < ReleaseLengths::longestSamples))
        longest = ReleaseLengths::longestSamples;
    longest = std::max (longest, 1.0);
    const double progress =
        static_cast<double> (state.count) / static_cast<double> (std::max<std::int64_t> (1, state.time));
    if (longest > largestExactLength || (progress + numSamples + 2.0) * longest > largestCountBound)
        return false;

    const __m256d one = _mm256_set1_pd (1.0);
    ChainBesideTracker<CurveType> chain{ block,
                                         chainStateOf (state),
                                         { block.lengths, block.scratch, block.scratch + numSamples, 0.0,
                                           block.threshold, 0.0 },
                                         { one, one, _mm256_setzero_si256() },
                                         block.peaks,
                                         block.holds };
    // As in run: after no length at all the count restarts at 0, and a release started at another
    // threshold restarts at the first sample that releases.
    if (chain.state.time == 0)
        chain.state.biased = countBias;
    if (chain.state.rangeCeiling != block.threshold)
        chain.state.startLevel = 0.0f;

    tracker.processBeside<trackerRunLength> (block.peaks, block.periods, numSamples, chain);
    const std::ptrdiff_t rest = numSamples - chain.next;
    for (std::ptrdiff_t i = 0; i < rest; ++i)
        chain.stepAt (i);
    chain.advance (rest);

    keep (chain.state, block.lengths, state);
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
    const double count = biasedCount - countBias;
    return countBias + std::trunc (ratio * count) + 1.0;
}

std::int64_t reciprocalsAndRatios (const std::int64_t* lengths, double* reciprocals, double* ratios, int count) noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx512))
        return reciprocalsAndRatiosAvx512 (lengths, reciprocals, ratios, count);
    if (simd::isActive (simd::Level::avx2))
        return belowAvx512::reciprocalsAndRatiosAvx2 (lengths, reciprocals, ratios, count);
#endif
    std::int64_t longest = 0;
    for (int k = 0; k < count; ++k)
    {
        reciprocals[k] = 1.0 / static_cast<double> (lengths[k]);
        if (k > 0)
            ratios[k] = static_cast<double> (lengths[k]) / static_cast<double> (lengths[k - 1]);
        longest = std::max (longest, lengths[k]);
    }
    return longest;
}

} // namespace kolu::HoldAndRelease
