#include "limiting/HoldAndRelease.h"

#include "limiting/HoldAndReleaseChain.h"
#include "limiting/HoldAndReleaseLevels.h"
#include "limiting/PeriodTrackerLoop.h"
#include "simd/LevelChoice.h"

#include <cstdint>

// The chain's entry points per instruction-set level, each built for its set with the chain and the level's kernels
// flattened in, and the choice between them. Built without contracting products and sums (the tracker's band must be
// formed as in its own pass, the thresholds as the rest of the detector forms them; fused steps are written out) and
// without packing scalars into vectors (the held and start levels in one register cost each released sample two
// shuffles). GCC's options, as an optimize attribute replaces the file's; clang builds the library without contracting.
#if defined(__clang__)
#define KOLU_CHAIN_OPTIONS
#else
#define KOLU_CHAIN_OPTIONS , gnu::optimize ("fp-contract=off", "no-tree-slp-vectorize")
#endif

namespace kolu::HoldAndRelease
{
namespace
{
struct EntryPoints
{
    const Function* chains;
    LengthsFunction lengths;
    const TrackedFunction* withTrackers;
};

// For each level: the chain alone and with the tracker for each release curve, and its lengths pass. The chain alone on
// AVX-512 is built with the file's own options.
#define KOLU_LEVEL_ENTRY_POINTS(name, level, target, chainOptions, trackedLevel)                                       \
    template <int CurveType>                                                                                           \
    [[gnu::flatten target chainOptions]] bool name##Run (const Block& block, State& state) noexcept                    \
    {                                                                                                                  \
        return chain::runFor<CurveType, levels::level> (block, state);                                                 \
    }                                                                                                                  \
    template <int CurveType>                                                                                           \
    [[gnu::flatten target KOLU_CHAIN_OPTIONS]] bool name##WithTracker (                                                \
        PeriodTracker& tracker, const TrackedBlock& block, State& state) noexcept                                      \
    {                                                                                                                  \
        return chain::runWithTracker<CurveType, levels::trackedLevel> (tracker, block, state);                         \
    }                                                                                                                  \
    [[gnu::flatten target KOLU_CHAIN_OPTIONS]] std::int64_t name##Lengths (                                            \
        const std::int32_t* scales, const float* periods, float reactivity, std::int64_t* lengths, double* scratch,    \
        int count) noexcept                                                                                            \
    {                                                                                                                  \
        chain::LengthsSoFar soFar;                                                                                     \
        levels::level::lengthsBetween (scales, periods, reactivity, lengths, scratch, scratch + count, 0, count,       \
                                       soFar);                                                                         \
        return static_cast<std::int64_t> (soFar.longest);                                                              \
    }                                                                                                                  \
    constexpr Function name##Chains[] = { &name##Run<0>, &name##Run<1>, &name##Run<2>, &name##Run<3>, &name##Run<4> }; \
    constexpr TrackedFunction name##WithTrackers[] = { &name##WithTracker<0>, &name##WithTracker<1>,                   \
                                                       &name##WithTracker<2>, &name##WithTracker<3>,                   \
                                                       &name##WithTracker<4> };                                        \
    constexpr EntryPoints name##EntryPoints{ name##Chains, &name##Lengths, name##WithTrackers };

KOLU_LEVEL_ENTRY_POINTS (plain, AnyProcessor, , KOLU_CHAIN_OPTIONS, DividingInChain)
#if defined(__x86_64__)
#define KOLU_AVX2 , gnu::target ("avx2,fma")
#define KOLU_AVX512 , gnu::target ("avx2,fma,avx512f,avx512vl,avx512dq")
KOLU_LEVEL_ENTRY_POINTS (avx2, Avx2Fma, KOLU_AVX2, KOLU_CHAIN_OPTIONS, Avx2Fma)
KOLU_LEVEL_ENTRY_POINTS (avx512, Avx512, KOLU_AVX512, , Avx512)
#endif
#undef KOLU_LEVEL_ENTRY_POINTS
#undef KOLU_AVX2
#undef KOLU_AVX512

// The entry points of the active level; without x86-64 only those for any processor are built.
const EntryPoints& active() noexcept
{
#if defined(__x86_64__)
    return *simd::fastestOf<const EntryPoints*> (&plainEntryPoints, &avx2EntryPoints, &avx512EntryPoints);
#else
    return plainEntryPoints;
#endif
}
} // namespace

const Function* fastest() noexcept { return active().chains; }

LengthsFunction lengthsWithReciprocals() noexcept { return active().lengths; }

const TrackedFunction* withPeriodTracker() noexcept { return active().withTrackers; }
} // namespace kolu::HoldAndRelease

#undef KOLU_CHAIN_OPTIONS
