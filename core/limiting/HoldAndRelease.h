#pragma once

#include <cstdint>

namespace kolu
{

class PeriodTracker;

/** The limiter's hold-and-release chain at every instruction-set level: per sample, a level above the
    held one is held; otherwise the held level releases from the level the release started at
    towards the threshold along the release curve, its count of samples rescaled whenever the
    automatic release length changes, so that the release keeps its progress.

    The limiter keeps a portable loop of the same chain; this one gives its held levels up to
    rounding (the release progress from a reciprocal of the length worked out before the loop, the
    curve and the held level with fused multiply-adds), with the same counts and the same decisions,
    in fewer dependent steps from one sample to the next. It is built for AVX-512 (the count kept as a
    biased double, stepped with a rounding mode of its own), for AVX2
    with FMA (the count a double, truncated by a rounding instruction) and for any processor (the count a
    double, truncated by rounding in an addition). [audio thread] */
namespace HoldAndRelease
{

/** What the chain carries from block to block. count is the samples the release has run, time the
    release length last used; startLevel 0 means no release under way. */
struct State
{
    std::int64_t count;
    std::int64_t time;
    float startLevel;
    float hold;
    double range, ceiling;
};

/** One block: the channel peaks (signed), the automatic release length of every sample (null with
    automatic release off: then state.time is the manual length), room for two doubles per sample,
    and where the held levels go. The threshold of sample k is threshold + k * rampStep. longest is
    0, or the longest of the lengths when the scratch already holds their reciprocals and ratios as
    lengthsWithReciprocals leaves them, which saves the chain its own pass over the lengths. */
struct Block
{
    const float* peaks;
    const std::int64_t* lengths;
    double* scratch;
    float* holds;
    int numSamples;
    double threshold, rampStep;
    std::int64_t longest;
};

/** Runs the chain over a block for one release curve and returns true, or returns false without
    touching anything when the state lies outside what the fast chain is built for (a count below
    0 or too large to be carried exactly in double precision); the caller then runs its own loop. */
using Function = bool (*) (const Block& block, State& state) noexcept;

/** The chain for each release curve (0 to 4) built for the active instruction-set level (AVX-512, AVX2 with
    FMA, any processor). Never null. Chosen on the owner's thread. [any thread] */
const Function* fastest() noexcept;

/** One step of the release count in the form the chain keeps it, biased by countBias so that whole
    numbers up to 2^52 sit at the bottom of a double's mantissa: from the biased count before the
    sample and the ratio of the new release length to the old, the biased count after it, that is
    truncate (ratio * count) + 1, the product rounded to double first, as a 64-bit count would get
    it. For counts and products from 0 to below 2^51. The chain's step, exposed for the tests: at each
    level that level's step. [any thread] */
double nextBiasedCount (double biasedCount, double ratio) noexcept;

/** For count release lengths of 1 to 2^47: the reciprocal of each, within a unit in the last place, and
    from the second on the ratio of each to the one before, rounded to nearest as a division gives it;
    returns the longest length. The chain's pass before its loop, exposed for the tests; on AVX2 from
    a division per four reciprocals, below it a plain loop of divisions. [any thread] */
std::int64_t reciprocalsAndRatios (const std::int64_t* lengths, double* reciprocals, double* ratios,
                                   int count) noexcept;

/** The automatic release lengths of a block from its release scales and periods, as ReleaseLengths
    gives them, and in the same pass what reciprocalsAndRatios gives for them, the reciprocals in the
    first count doubles of scratch and the ratios in the next count; returns the longest length. */
using LengthsFunction = std::int64_t (*) (const std::int32_t* scales, const float* periods, float reactivity,
                                          std::int64_t* lengths, double* scratch, int count) noexcept;

/** lengthsWithReciprocals for the chain of the active level. [any thread] */
LengthsFunction lengthsWithReciprocals() noexcept;

/** A block with automatic release and no ramp whose mean periods the period tracker works out in the
    same pass: the channel peaks (signed), the release scale of every sample, the reactivity, where the
    mean periods and the release lengths go (as PeriodTracker::process and ReleaseLengths give them),
    room for two doubles per sample and where the held levels go, at the block's threshold. */
struct TrackedBlock
{
    const float* peaks;
    const std::int32_t* scales;
    float reactivity;
    float* periods;
    std::int64_t* lengths;
    double* scratch;
    float* holds;
    int numSamples;
    double threshold;
};

/** Runs the period tracker over the block and the chain in the same loop, giving the same mean periods, release
    lengths and held levels as the tracker, the lengths pass and the chain one after the other, and returns
    true; or returns false without touching anything (the tracker included) where the chain might not run
    over the whole block (as Function) or the block is empty. */
using TrackedFunction = bool (*) (PeriodTracker& tracker, const TrackedBlock& block, State& state) noexcept;

/** That pass for each release curve (0 to 4), for the chain of the active level. [any thread] */
const TrackedFunction* besideTracker() noexcept;

constexpr double countBias = 4503599627370496.0; // 2^52
} // namespace HoldAndRelease

} // namespace kolu
