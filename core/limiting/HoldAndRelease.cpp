#include "limiting/HoldAndRelease.h"

#include "limiting/ReleaseCurve.h"
#include "limiting/ReleaseLengths.h"
#include "limiting/ReleaseLengthsOfFour.h"

#include <algorithm>
#include <cmath>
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
// ratio as ratiosOf gives it, in one pass: the lengths are at hand as whole doubles, so neither the
// conversion from 64-bit integers nor a second reading of the lengths is needed, and the length and
// reciprocal of the sample before come from the four before by a shift. Four at a time where
// reciprocalsOf takes four at a time, one by one in the same tail, so that every reciprocal is the
// one it gives; the ratios, divisions or their vector form, are the quotients rounded to nearest.
[[KOLU_HOLD_TARGET]] std::int64_t lengthsWithReciprocalsAvx512 (const std::int32_t* scales, const float* periods,
                                                                float reactivity, std::int64_t* lengths,
                                                                double* scratch, int count) noexcept
{
    double* reciprocals = scratch;
    double* ratios = scratch + count;
    const __m256d one = _mm256_set1_pd (1.0);
    __m256d previousWhole = one, previousReciprocal = one;
    __m256i longest = _mm256_setzero_si256();
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m256d length = ReleaseLengths::wholeLengthsOfFour (scales + k, periods + k, reactivity);
        const __m256i whole = ReleaseLengths::wholeAsIntegers (length);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (lengths + k), whole);
        longest = _mm256_max_epi64 (longest, whole);

        __m256d reciprocal = _mm256_rcp14_pd (length);
        reciprocal = _mm256_fmadd_pd (reciprocal, _mm256_fnmadd_pd (length, reciprocal, one), reciprocal);
        reciprocal = _mm256_fmadd_pd (reciprocal, _mm256_fnmadd_pd (length, reciprocal, one), reciprocal);
        _mm256_storeu_pd (reciprocals + k, reciprocal);

        const __m256d previous = shiftedIn (length, previousWhole);
        const __m256d reciprocalBefore = shiftedIn (reciprocal, previousReciprocal);
        const __m256d estimate = _mm256_mul_pd (length, reciprocalBefore);
        const __m256d remainder = _mm256_fnmadd_pd (estimate, previous, length);
        _mm256_storeu_pd (ratios + k, _mm256_fmadd_pd (remainder, reciprocalBefore, estimate));
        previousWhole = length;
        previousReciprocal = reciprocal;
    }
    alignas (32) std::int64_t lanes[4];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (lanes), longest);
    std::int64_t result = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    for (; k < count; ++k)
    {
        lengths[k] = ReleaseLengths::lengthOf (scales[k], periods[k], reactivity);
        reciprocals[k] = 1.0 / static_cast<double> (lengths[k]);
        if (k > 0)
            ratios[k] = static_cast<double> (lengths[k]) / static_cast<double> (lengths[k - 1]);
        result = std::max (result, lengths[k]);
    }
    return result;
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

    double biased = countBias + static_cast<double> (state.count);
    std::int64_t time = state.time;
    // The length the count was last scaled to is that of the sample before, as long as that one
    // released; after a held sample the count is 0, which any rescale leaves 0. After no length at
    // all the count restarts at 0, as it would at the first sample that releases.
    if constexpr (AutoRelease)
        if (numSamples > 0)
        {
            if (time == 0)
            {
                biased = countBias;
                ratios[0] = 1.0;
            }
            else
                ratios[0] = static_cast<double> (lengths[0]) / static_cast<double> (time);
        }
    float startLevel = state.startLevel, hold = state.hold;
    double range = state.range, rangeCeiling = state.ceiling;
    // Without a ramp the threshold is the block's: a release started at another one restarts at the
    // first sample that releases, and none after it does for the threshold's sake.
    if constexpr (!Ramping)
        if (numSamples > 0 && rangeCeiling != threshold)
            startLevel = 0.0f;
    // The held level never exceeds holdBound, so a level above it is held without waiting for the held
    // level of the sample before, whose chain is long; only a level between the two waits for it. The
    // share of the curve lies in 0..1, so a release falls from the level it started at towards the
    // threshold, or rises from it towards the threshold, and never passes either.
    float holdBound = hold;

    for (int k = 0; k < numSamples; ++k)
    {
        const float v = std::abs (peaks[k]);
        [[maybe_unused]] std::int64_t length = 0;
        if constexpr (AutoRelease)
            length = lengths[k];
        bool held = v > holdBound;
        if (!held && v > hold) [[unlikely]]
        {
            // Kept a branch of its own: the compiler would otherwise fold both tests into one, which
            // waits for the held level.
            asm volatile("");
            held = true;
        }
        if (held)
        {
            hold = v;
            holdBound = v;
            biased = countBias;
            startLevel = 0.0f;
        }
        else
        {
            double sampleThreshold = threshold;
            if constexpr (Ramping)
            {
                // Not fused, so that it is the threshold the rest of the detector works with.
                double rampSoFar = k * rampStep;
                asm("" : "+x"(rampSoFar));
                sampleThreshold = threshold + rampSoFar;
            }
            if (startLevel == 0.0f || (Ramping && rangeCeiling != sampleThreshold))
            {
                startLevel = v;
                rangeCeiling = sampleThreshold;
                range = static_cast<double> (v) - sampleThreshold;
                holdBound = std::max (v, static_cast<float> (sampleThreshold));
            }
            double reciprocal = manualReciprocal;
            if constexpr (AutoRelease)
            {
                // Keep the progress of a release under way when its length changes: the count becomes the
                // truncated product of the ratio of the lengths and the count. The lengths change at most
                // samples, so the step is taken at every one (an unchanged length gives a ratio of exactly
                // 1) rather than behind a branch that would often be mispredicted.
                biased = nextBiased (biased, ratios[k]);
                reciprocal = reciprocals[k];
                time = length;
            }
            else
                biased += 1.0;
            // The count of this sample, before the step to the next.
            const double count = biased - (countBias + 1.0);
            double share = 0.0;
            if (AutoRelease || time > 0)
                share = ReleaseCurve::heldShareAfter<CurveType> (count, reciprocal);
            hold = static_cast<float> (__builtin_fma (share, range, rangeCeiling));
        }
        holds[k] = hold;
    }

    state.count = static_cast<std::int64_t> (biased - countBias);
    state.time = time;
    state.startLevel = startLevel;
    state.hold = hold;
    state.range = range;
    state.ceiling = rangeCeiling;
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

constexpr Function onAvx512[] = { &runFor<0>, &runFor<1>, &runFor<2>, &runFor<3>, &runFor<4> };
} // namespace

[[KOLU_HOLD_TARGET]] double nextBiasedCount (double biasedCount, double ratio) noexcept
{
    return nextBiased (biasedCount, ratio);
}

[[KOLU_HOLD_TARGET]] std::int64_t reciprocalsAndRatios (const std::int64_t* lengths, double* reciprocals,
                                                        double* ratios, int count) noexcept
{
    const auto longest = reciprocalsOf (lengths, reciprocals, count);
    ratiosOf (lengths, reciprocals, ratios, count);
    return longest;
}

const Function* fastest() noexcept
{
    __builtin_cpu_init();
    const bool supported = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma") &&
                           __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") &&
                           __builtin_cpu_supports ("avx512dq");
    return supported ? onAvx512 : nullptr;
}

LengthsFunction lengthsWithReciprocals() noexcept
{
    return fastest() != nullptr ? &lengthsWithReciprocalsAvx512 : nullptr;
}
#undef KOLU_HOLD_TARGET
#else
const Function* fastest() noexcept { return nullptr; }

LengthsFunction lengthsWithReciprocals() noexcept { return nullptr; }

double nextBiasedCount (double biasedCount, double ratio) noexcept
{
    const double count = biasedCount - countBias;
    return countBias + std::trunc (ratio * count) + 1.0;
}

std::int64_t reciprocalsAndRatios (const std::int64_t* lengths, double* reciprocals, double* ratios, int count) noexcept
{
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
#endif

} // namespace kolu::HoldAndRelease
