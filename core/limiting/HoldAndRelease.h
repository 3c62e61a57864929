#pragma once

#include <cstdint>

namespace kolu
{

class PeriodTracker;

/** The limiter's hold-and-release chain at every instruction-set level: per sample, a level above the held
    one is held; otherwise the held level releases from the level the release started at towards the
    threshold along the release curve, its count of samples rescaled whenever the automatic release length
    changes, so that the release keeps its progress.

    The limiter keeps a portable loop of the same chain; this one gives the same counts and decisions and
    its held levels up to rounding (the progress from a reciprocal of the length worked out before the
    loop; the curve and the held level with fused multiply-adds from AVX2 up), in fewer dependent steps
    from one sample to the next. [audio thread] */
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
    automatic release off: then state.time is the manual length), room for two doubles per sample, and
    where the held levels go. The threshold of sample k is threshold + k * rampStep. longest is 0, or the
    longest of the lengths when lengthsWithReciprocals has left their reciprocals and ratios in scratch. */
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

/** Runs the chain over a block for one release curve and returns true, or returns false without touching
    anything when the count lies outside what the chain carries exactly (below 0, or too large for double
    precision); the caller then runs its own loop. */
using Function = bool (*) (const Block& block, State& state) noexcept;

/** The chain for each release curve (0 to 4) built for the active instruction-set level. Never null. */
const Function* fastest() noexcept;

/** The automatic release lengths of a block from its release scales and periods, as ReleaseLengths gives
    them, with their reciprocals in the first count doubles of scratch and their ratios in the next count;
    returns the longest length. */
using LengthsFunction = std::int64_t (*) (const std::int32_t* scales, const float* periods, float reactivity,
                                          std::int64_t* lengths, double* scratch, int count) noexcept;

/** lengthsWithReciprocals for the chain of the active level. [any thread] */
LengthsFunction lengthsWithReciprocals() noexcept;

/** A block with automatic release and no ramp whose mean periods the period tracker works out in the same
    loop: the peaks, release scales and reactivity, where the mean periods and release lengths go (as
    PeriodTracker::process and ReleaseLengths give them), the scratch and the held levels. */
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

/** Runs the period tracker and the chain in one loop, giving what the tracker, the lengths pass and the
    chain give one after the other, and returns true; or returns false without touching anything (the
    tracker included) where the chain might not take the whole block, or the block is empty. */
using TrackedFunction = bool (*) (PeriodTracker& tracker, const TrackedBlock& block, State& state) noexcept;

/** That loop for each release curve (0 to 4), for the chain of the active level. [any thread] */
const TrackedFunction* withPeriodTracker() noexcept;

/** For the tests, at the active level: for count release lengths of 1 to 2^47, the reciprocal of each
    (within a unit in the last place) and from the second on its ratio to the one before (as a division
    rounds it), as the chain works them out for a block whose longest is 0; returns the longest. */
std::int64_t reciprocalsAndRatios (const std::int64_t* lengths, double* reciprocals, double* ratios,
                                   int count) noexcept;

} // namespace HoldAndRelease

} // namespace kolu
