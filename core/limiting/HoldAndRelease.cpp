#include "limiting/HoldAndRelease.h"

#include "limiting/HoldAndReleaseChain.h"
#include "limiting/HoldAndReleaseLevels.h"
#include "limiting/PeriodTrackerLoop.h"
#include "simd/LevelChoice.h"

#include <cstddef>
#include <cstdint>

// The chain's entry points, one set per instruction-set level, each built for its instruction set with the chain
// and the level's kernels (HoldAndReleaseLevels.h) taken in, and the choice between them.

// The entry points are built without contracting products and sums into fused multiply-adds: the period tracker's
// band that runs in the same loop as the chain must be formed as in the tracker's own pass, and the thresholds as
// the rest of the detector forms them; the fused steps are written out. Built without packing scalars into vectors
// too: the compiler would keep the held level with the start level (and the range with the ceiling) in one
// register, which costs every released sample a shuffle in and one out. Both are GCC's options, kept here because
// an optimize attribute replaces the file's options for the function; clang takes no such attribute and builds the
// whole library without contracting (core/CMakeLists.txt).
#if defined(__clang__)
#define KOLU_CHAIN_OPTIONS
#else
#define KOLU_CHAIN_OPTIONS , gnu::optimize ("fp-contract=off", "no-tree-slp-vectorize")
#endif

namespace kolu::HoldAndRelease
{
namespace
{
using ReciprocalsFunction = std::int64_t (*) (const std::int64_t*, double*, double*, int) noexcept;

// The tracker's band and the chain in one loop (see chain::ChainBesideTracker).
template <int CurveType, typename Level>
[[gnu::always_inline]] inline bool besideTrackerOf (PeriodTracker& tracker, const TrackedBlock& block,
                                                    State& state) noexcept
{
    double longestLength = 0.0;
    if (!chain::takesBesideTracker (tracker, block, state, &longestLength))
        return false;
    auto beside = chain::chainBesideTrackerOf<CurveType, Level> (block, state);
    beside.lengthsSoFar.narrow = longestLength < 2147483648.0;
    tracker.processBeside<chain::trackerRunLength> (block.peaks, block.periods, block.numSamples, beside);
    chain::finishBesideTracker (beside, state);
    return true;
}

template <typename Level>
[[gnu::always_inline]] inline std::int64_t lengthsWithReciprocalsOf (const std::int32_t* scales, const float* periods,
                                                                     float reactivity, std::int64_t* lengths,
                                                                     double* scratch, int count) noexcept
{
    typename Level::LengthsSoFar soFar;
    Level::lengthsBetween (scales, periods, reactivity, lengths, scratch, scratch + count, 0, count, soFar);
    return static_cast<std::int64_t> (soFar.longest);
}

// The count after a releasing sample whose count before it was count, as the level's chain steps it. A count of 0
// is one a held sample or a block's start left.
template <typename Level>
[[gnu::always_inline]] inline double steppedCountOf (double ratio, double count) noexcept
{
    double ahead = count + Level::aheadOffset;
    double restart = count == 0.0 ? Level::restartOn : Level::restartOff;
    Level::rescaled (ratio, ahead, restart);
    return ahead - Level::aheadOffset;
}

// For each level: the chain alone and beside the tracker for each release curve, its lengths pass and its count's
// step. The chain alone on AVX-512 is built with the file's own options.
#define KOLU_LEVEL_ENTRY_POINTS(name, level, target, chainOptions, trackedLevel)                                       \
    template <int CurveType>                                                                                           \
    [[gnu::flatten target chainOptions]] bool name##Run (const Block& block, State& state) noexcept                    \
    {                                                                                                                  \
        return chain::runFor<CurveType, levels::level> (block, state);                                                 \
    }                                                                                                                  \
    template <int CurveType>                                                                                           \
    [[gnu::flatten target KOLU_CHAIN_OPTIONS]] bool name##Beside (PeriodTracker& tracker, const TrackedBlock& block,   \
                                                                  State& state) noexcept                               \
    {                                                                                                                  \
        return besideTrackerOf<CurveType, levels::trackedLevel> (tracker, block, state);                               \
    }                                                                                                                  \
    [[gnu::flatten target KOLU_CHAIN_OPTIONS]] std::int64_t name##Lengths (                                            \
        const std::int32_t* scales, const float* periods, float reactivity, std::int64_t* lengths, double* scratch,    \
        int count) noexcept                                                                                            \
    {                                                                                                                  \
        return lengthsWithReciprocalsOf<levels::level> (scales, periods, reactivity, lengths, scratch, count);         \
    }                                                                                                                  \
    [[gnu::flatten target]] double name##SteppedCount (double ratio, double count) noexcept                            \
    {                                                                                                                  \
        return steppedCountOf<levels::level> (ratio, count);                                                           \
    }                                                                                                                  \
    constexpr Function name##Chains[] = { &name##Run<0>, &name##Run<1>, &name##Run<2>, &name##Run<3>, &name##Run<4> }; \
    constexpr TrackedFunction name##BesideTracker[] = { &name##Beside<0>, &name##Beside<1>, &name##Beside<2>,          \
                                                        &name##Beside<3>, &name##Beside<4> };

KOLU_LEVEL_ENTRY_POINTS (plain, AnyProcessor, , KOLU_CHAIN_OPTIONS, NudgedCount)
#if defined(__x86_64__)
#define KOLU_AVX2 , gnu::target ("avx2,fma")
#define KOLU_AVX512 , KOLU_AVX512_TARGET
KOLU_LEVEL_ENTRY_POINTS (avx2, Avx2Fma, KOLU_AVX2, KOLU_CHAIN_OPTIONS, Avx2Fma)
KOLU_LEVEL_ENTRY_POINTS (avx512, Avx512, KOLU_AVX512, , Avx512)

[[gnu::target ("avx2,fma")]] std::int64_t avx2Ratios (const std::int64_t* lengths, double* reciprocals, double* ratios,
                                                      int count) noexcept
{
    return levels::reciprocalsAndRatiosOfFours<false> (lengths, reciprocals, ratios, count);
}

[[KOLU_AVX512_TARGET]] std::int64_t avx512Ratios (const std::int64_t* lengths, double* reciprocals, double* ratios,
                                                  int count) noexcept
{
    return levels::reciprocalsAndRatiosOfFours<true> (lengths, reciprocals, ratios, count);
}
#endif
#undef KOLU_LEVEL_ENTRY_POINTS
#undef KOLU_AVX2
#undef KOLU_AVX512

std::int64_t divideLengthsFromStart (const std::int64_t* lengths, double* reciprocals, double* ratios,
                                     int count) noexcept
{
    return chain::divideLengths (lengths, reciprocals, ratios, 0, count);
}

} // namespace

#if !defined(__x86_64__)
// Without x86-64 only the chain for any processor is built.
constexpr std::nullptr_t avx2Chains = nullptr, avx512Chains = nullptr, avx2BesideTracker = nullptr,
                         avx512BesideTracker = nullptr, avx2Lengths = nullptr, avx512Lengths = nullptr,
                         avx2SteppedCount = nullptr, avx512SteppedCount = nullptr, avx2Ratios = nullptr,
                         avx512Ratios = nullptr;
#endif

const Function* fastest() noexcept { return simd::fastestOf<const Function*> (plainChains, avx2Chains, avx512Chains); }

LengthsFunction lengthsWithReciprocals() noexcept
{
    return simd::fastestOf<LengthsFunction> (plainLengths, avx2Lengths, avx512Lengths);
}

const TrackedFunction* besideTracker() noexcept
{
    return simd::fastestOf<const TrackedFunction*> (plainBesideTracker, avx2BesideTracker, avx512BesideTracker);
}

double nextBiasedCount (double biasedCount, double ratio) noexcept
{
    using Step = double (*) (double, double) noexcept;
    const Step step = simd::fastestOf<Step> (plainSteppedCount, avx2SteppedCount, avx512SteppedCount);
    return countBias + step (ratio, biasedCount - countBias);
}

std::int64_t reciprocalsAndRatios (const std::int64_t* lengths, double* reciprocals, double* ratios, int count) noexcept
{
    return simd::fastestOf<ReciprocalsFunction> (divideLengthsFromStart, avx2Ratios,
                                                 avx512Ratios) (lengths, reciprocals, ratios, count);
}

} // namespace kolu::HoldAndRelease

#undef KOLU_CHAIN_OPTIONS
#undef KOLU_AVX512_TARGET
