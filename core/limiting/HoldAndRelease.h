#pragma once

#include <cstdint>

namespace kolu
{

class PeriodTracker;

/** The limiter's hold-and-release chain at every instruction-set level: a level above the held one is held;
    otherwise the held level releases from the release's start level towards the threshold along the release curve,
    its count rescaled whenever the automatic release length changes, so that the release keeps its progress. It makes
    the limiter's portable loop's decisions with its counts, and gives its held levels up to rounding (reciprocals
    worked out ahead; fused multiply-adds from AVX2 up) in fewer dependent steps per sample. [audio thread] */
namespace HoldAndRelease
{

/** What the chain carries from block to block. count is the samples the release has run, time the
    release length last used; startLevel 0 means no release under way. */
struct State
{
    std::int64_t count, time;
    float startLevel, hold;
    double range, ceiling;
};

/** One block: the signed peaks, each sample's automatic release length (null with manual release, whose length
    is state.time), two doubles per sample, and the held levels. Sample k's threshold is threshold + k * rampStep.
    With automatic release, lengths and scratch are as lengthsWithReciprocals left them and longest what it returned. */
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

/** Runs the chain over a block for one release curve, or returns false without touching anything where the count
    lies outside what the chain carries exactly (below 0, or too large) or an automatic release's block of samples
    comes without its longest length; the caller then runs its own loop. */
using Function = bool (*) (const Block& block, State& state) noexcept;

/** The chain for each release curve (0 to 4) built for the active instruction-set level. Never null. */
const Function* fastest() noexcept;

/** A block's automatic release lengths as ReleaseLengths gives them, their reciprocals in the first count doubles
    of scratch and their ratios in the next count; returns the longest. */
using LengthsFunction = std::int64_t (*) (const std::int32_t* scales, const float* periods, float reactivity,
                                          std::int64_t* lengths, double* scratch, int count) noexcept;

/** lengthsWithReciprocals for the chain of the active level. [any thread] */
LengthsFunction lengthsWithReciprocals() noexcept;

/** A block with automatic release and no ramp whose mean periods the period tracker works out in the same loop;
    the periods and lengths come out as PeriodTracker::process and ReleaseLengths give them. */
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

/** The tracker, the lengths pass and the chain in one loop, giving what they give one after the other; or false without
    touching anything (the tracker included) where the chain might not take the whole block, or it is empty. */
using TrackedFunction = bool (*) (PeriodTracker& tracker, const TrackedBlock& block, State& state) noexcept;

/** That loop for each release curve (0 to 4), for the chain of the active level. [any thread] */
const TrackedFunction* withPeriodTracker() noexcept;

} // namespace HoldAndRelease

} // namespace kolu
