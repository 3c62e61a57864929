#pragma once

#include "limiting/HoldAndRelease.h"
#include "limiting/PeriodTrackerLoop.h"
#include "limiting/ReleaseCurve.h"
#include "limiting/ReleaseLengths.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The hold-and-release chain of every instruction-set level, written once. A level hands in its kernels as a
// type with static members (see HoldAndReleaseLevels.h):
//   fused                       whether the curve and the held level take fused multiply-adds;
//   aheadOffset                 the count the level carries less the limiter loop's count of the next sample;
//   rescaled (ratio, ahead, restart)  the count of a releasing sample from the ratio of its length to the one
//                               before, ahead stepped to the next sample's (restart: see ChainState);
//   restartOn, restartOff       the values restart takes (LevelDefaults: 1/2 and 0);
//   comparesBits                true: the chain run with the period tracker tells held samples by the bits
//                               of the levels (bitsStep) rather than by comparisons of floats;
//   dividesInChain              true: the chain inverts in.reciprocals[k] itself (its lengths pass leaves it);
//   LengthsSoFar, lengthsStart  what the lengths pass carries from one stretch of samples to the next;
//   lengthsBetween (...)        the release lengths of a stretch with their reciprocals and ratios;
//   longestUnprepared (...)     the longest length of a block whose reciprocals and ratios are not worked out
//                               yet, and prepare (...), those worked out once the block is taken.
// Everything here is taken in by the level's entry points, which are built for its instruction set (with
// gnu::flatten) and without contracting products and sums: the fused steps are written out. [audio thread]

namespace kolu::HoldAndRelease::chain
{
// The largest progress bound times length the chain takes on: products stay below 2^51 with room. And the
// longest release length whose ratios the levels' passes give exactly.
constexpr double largestCountBound = 1125899906842624.0; // 2^50
constexpr double largestExactLength = 140737488355328.0; // 2^47

// What the chain carries from one sample to the next: the release count of the next sample before any
// rescale (as the limiter's own loop keeps it) plus the level's aheadOffset, as a double, so that no
// conversion from a whole number waits in the chain; the release length last used, the level the release
// started at (0: none under way), the held level and its bound, and the range and ceiling of the release.
struct ChainState
{
    double countAhead;
    std::int64_t time;
    float startLevel, hold, holdBound;
    double range, rangeCeiling;
    // The last sample of the block that released (-1: none yet), whose length becomes time at the block's
    // end: cheaper than taking each sample's length on the way.
    std::ptrdiff_t lastReleased;
    // Level::restartOn (1/2 unless the level gives another) while the count ahead is 0 as a held sample or the
    // block's start set it, Level::restartOff (0) once a rescale has stepped it: a level may take it to step the
    // count from 0 without a test that waits for the count (AnyProcessor).
    double restart;
    // For bitsStep only: the bits of holdBound as a signed whole number, and whether a release is under way
    // (startLevel is not 0).
    std::int32_t holdBoundBits = 0;
    bool releasing = false;
};

// The optional members' values where a level gives none; every level derives from it.
struct LevelDefaults
{
    static constexpr double restartOn = 0.5, restartOff = 0.0;
    static constexpr bool comparesBits = false, dividesInChain = false;
};

// The chain's state from a block's state, and back into it. The held level's bound at first is the held
// level, or with a release under way what the release may still give: a count rescaled to a much shorter
// length can be truncated to 0 and bring the held level back up to the level the release started at, above
// the held level the block started with.
template <typename Level>
[[gnu::always_inline]] inline ChainState chainStateOf (const State& state) noexcept
{
    const float holdBound =
        state.startLevel == 0.0f
            ? state.hold
            : std::max (state.hold, std::max (state.startLevel, static_cast<float> (state.ceiling)));
    return { static_cast<double> (state.count) + Level::aheadOffset,
             state.time,
             state.startLevel,
             state.hold,
             holdBound,
             state.range,
             state.ceiling,
             -1,
             state.count == 0 ? Level::restartOn : Level::restartOff };
}

template <typename Level>
[[gnu::always_inline]] inline void keep (const ChainState& s, const std::int64_t* lengths, State& state) noexcept
{
    state.count = static_cast<std::int64_t> (s.countAhead - Level::aheadOffset);
    state.time = s.lastReleased >= 0 ? lengths[s.lastReleased] : s.time;
    state.startLevel = s.startLevel;
    state.hold = s.hold;
    state.range = s.range;
    state.ceiling = s.rangeCeiling;
}

// What the chain reads of a block besides the peaks: the release lengths with their reciprocals and ratios
// (automatic release), or the manual length's reciprocal, and the threshold and its ramp.
struct ChainInputs
{
    const std::int64_t* lengths;
    const double* reciprocals;
    const double* ratios;
    double manualReciprocal;
    double threshold, rampStep;
};

// From begin to end, each length's reciprocal and its ratio to the length before (from the block's second sample
// on), both as a division rounds them; returns the longest length, at least longest.
[[gnu::always_inline]] inline std::int64_t divideLengths (const std::int64_t* lengths, double* reciprocals,
                                                          double* ratios, int begin, int end,
                                                          std::int64_t longest = 0) noexcept
{
    for (int k = begin; k < end; ++k)
    {
        reciprocals[k] = 1.0 / static_cast<double> (lengths[k]);
        if (k > 0)
            ratios[k] = static_cast<double> (lengths[k]) / static_cast<double> (lengths[k - 1]);
        longest = std::max (longest, lengths[k]);
    }
    return longest;
}

// The larger of a number that is never NaN and 0: on x86-64 one instruction, where the compiler would branch
// on the sign (and a release that ends within a block mispredicts it). Written out, as the intrinsic's vector
// would cost an instruction of its own to clear the upper lane.
[[gnu::always_inline]] inline double notBelowZero (double x) noexcept
{
#if defined(__x86_64__)
    asm("maxsd %1, %0" : "+x"(x) : "x"(0.0));
    return x;
#else
    return std::max (x, 0.0);
#endif
}

// The held share of the curve after count samples of a release whose length has this reciprocal: with
// fused multiply-adds, or with every product rounded.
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

// One sample of the chain: the held level of sample k, whose level is v. The held level never exceeds
// holdBound, so a level above it is held without waiting for the held level of the sample before, whose
// chain is long; only a level between the two waits for it. The share of the curve lies in 0..1, so a
// release falls from the level it started at towards the threshold, or rises from it towards the
// threshold, and never passes either.
template <int CurveType, bool AutoRelease, bool Ramping, typename Level>
[[gnu::always_inline]] inline float chainStep (ChainState& s, const ChainInputs& in, std::ptrdiff_t k, float v) noexcept
{
    bool held = v > s.holdBound;
    if (!held && v > s.hold) [[unlikely]]
    {
        // Kept a branch of its own: the compiler would otherwise fold both tests into one, which waits for
        // the held level.
        asm volatile("");
        held = true;
    }
    if (held)
    {
        s.hold = v;
        s.holdBound = v;
        s.countAhead = Level::aheadOffset;
        s.restart = Level::restartOn;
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
        double count;
        if constexpr (AutoRelease)
        {
            // Keep the progress of a release under way when its length changes: the count becomes the
            // truncated product of the ratio of the lengths and the count. The lengths change at most
            // samples, so the step is taken at every one (an unchanged length gives a ratio of exactly 1)
            // rather than behind a branch that would often be mispredicted.
            count = Level::rescaled (in.ratios[k], s.countAhead, s.restart);
            reciprocal = in.reciprocals[k];
            s.lastReleased = k;
        }
        else
        {
            count = s.countAhead - Level::aheadOffset;
            s.countAhead += 1.0;
        }
        double share = 0.0;
        if (AutoRelease || s.time > 0)
            share = heldShare<CurveType, Level::fused> (count, reciprocal);
        if constexpr (Level::fused)
            s.hold = static_cast<float> (__builtin_fma (share, s.range, s.rangeCeiling));
        else
            s.hold = static_cast<float> (share * s.range + s.rangeCeiling);
    }
    return s.hold;
}

// The bits of a float as a signed whole number: of two floats from +0 up that are numbers, the larger has the
// larger bits; a negative float's are negative.
[[gnu::always_inline]] inline std::int32_t bitsOf (float x) noexcept { return std::bit_cast<std::int32_t> (x); }

// chainStep in the tracker's loop (no ramp, automatic release) for a level that takes comparesBits: the level of
// sample k (as |peaks[k]|) is told to be above neither the held level nor its bound by whole-number comparisons of
// the bits, on the general-purpose registers (the held level's bits moved there), rather than by taking the
// magnitude and comparing it in floating point twice; and whether a release is under way by a flag. Bits not
// above the smaller of the two bit patterns mean a level not above either float (or not a number, which is above
// nothing either): a negative held level or bound, or -0, has negative bits and sends every level to the
// comparisons of floats. Held samples and starts of a release are rare, and take the steps of chainStep.
template <int CurveType, typename Level>
[[gnu::always_inline]] inline float bitsStep (ChainState& s, const ChainInputs& in, std::ptrdiff_t k,
                                              const float* peaks) noexcept
{
    std::int32_t magnitude;
    std::memcpy (&magnitude, peaks + k, sizeof magnitude);
    magnitude &= 0x7fffffff;
    if (magnitude > std::min (bitsOf (s.hold), s.holdBoundBits)) [[unlikely]]
    {
        const float v = std::abs (peaks[k]);
        if (v > s.holdBound || v > s.hold)
        {
            s.hold = v;
            s.holdBound = v;
            s.holdBoundBits = bitsOf (v);
            s.countAhead = Level::aheadOffset;
            s.restart = Level::restartOn;
            s.startLevel = 0.0f;
            s.releasing = false;
            return v;
        }
    }
    if (!s.releasing) [[unlikely]]
    {
        const float v = std::abs (peaks[k]);
        const double sampleThreshold = in.threshold;
        s.startLevel = v;
        s.releasing = v != 0.0f;
        s.rangeCeiling = sampleThreshold;
        s.range = static_cast<double> (v) - sampleThreshold;
        s.holdBound = std::max (v, static_cast<float> (sampleThreshold));
        s.holdBoundBits = bitsOf (s.holdBound);
    }
    const double count = Level::rescaled (in.ratios[k], s.countAhead, s.restart);
    s.lastReleased = k;
    double reciprocal = in.reciprocals[k];
    if constexpr (Level::dividesInChain)
        reciprocal = 1.0 / reciprocal;
    const double share = heldShare<CurveType, Level::fused> (count, reciprocal);
    if constexpr (Level::fused)
        s.hold = static_cast<float> (__builtin_fma (share, s.range, s.rangeCeiling));
    else
        s.hold = static_cast<float> (share * s.range + s.rangeCeiling);
    return s.hold;
}

// The chain over a block: false without touching anything where the state lies outside what the chain is
// built for.
template <int CurveType, bool AutoRelease, bool Ramping, typename Level>
[[gnu::always_inline]] inline bool run (const Block& block, State& state) noexcept
{
    const int numSamples = block.numSamples;
    const std::int64_t* lengths = block.lengths;
    double* reciprocals = block.scratch;
    double* ratios = block.scratch + numSamples;

    // The count rides on a double. It must be a whole number from 0 with room to grow; with automatic
    // release, each rescale keeps the progress (count / length) and every sample adds at most 1 to it, so
    // the count stays below (progress + samples) times the longest length.
    if (state.count < 0 || static_cast<double> (state.count) + numSamples > largestCountBound)
        return false;
    double manualReciprocal = 0.0;
    if constexpr (AutoRelease)
    {
        if (state.time < 0)
            return false;
        const bool prepared = block.longest > 0;
        const auto longest = static_cast<double> (
            prepared ? block.longest : Level::longestUnprepared (lengths, reciprocals, numSamples));
        const double progress =
            static_cast<double> (state.count) / static_cast<double> (std::max<std::int64_t> (1, state.time));
        if (longest > largestExactLength || (progress + numSamples + 2.0) * longest > largestCountBound)
            return false;
        if (!prepared)
            Level::prepare (lengths, reciprocals, ratios, numSamples);
    }
    else if (state.time > 0)
        manualReciprocal = 1.0 / static_cast<double> (state.time);

    const float* peaks = block.peaks;
    float* holds = block.holds;
    const double threshold = block.threshold;
    ChainState s = chainStateOf<Level> (state);
    // The length the count was last scaled to is that of the sample before, as long as that one released;
    // after a held sample the count is 0, which any rescale leaves 0. After no length at all the count
    // restarts at 0, as it would at the first sample that releases.
    if constexpr (AutoRelease)
        if (numSamples > 0)
        {
            if (s.time == 0)
            {
                s.countAhead = Level::aheadOffset;
                s.restart = Level::restartOn;
                ratios[0] = 1.0;
            }
            else
                ratios[0] = static_cast<double> (lengths[0]) / static_cast<double> (s.time);
        }
    // Without a ramp the threshold is the block's: a release started at another one restarts at the first
    // sample that releases, and none after it does for the threshold's sake.
    if constexpr (!Ramping)
        if (numSamples > 0 && s.rangeCeiling != threshold)
            s.startLevel = 0.0f;
    const ChainInputs in{ lengths, reciprocals, ratios, manualReciprocal, threshold, block.rampStep };
    for (int k = 0; k < numSamples; ++k)
        holds[k] = chainStep<CurveType, AutoRelease, Ramping, Level> (s, in, k, std::abs (peaks[k]));
    keep<Level> (s, lengths, state);
    return true;
}

template <int CurveType, typename Level>
[[gnu::always_inline]] inline bool runFor (const Block& block, State& state) noexcept
{
    if (block.rampStep != 0.0)
        return block.lengths != nullptr ? run<CurveType, true, true, Level> (block, state)
                                        : run<CurveType, false, true, Level> (block, state);
    return block.lengths != nullptr ? run<CurveType, true, false, Level> (block, state)
                                    : run<CurveType, false, false, Level> (block, state);
}

// The chain with automatic release and no ramp, run one sample at a time in the period tracker's band's loop:
// as the tracker makes the mean periods of a stretch final, the release lengths, reciprocals and ratios of
// its whole groups of four are worked out, and with every sample the band takes the chain takes one of those (if it
// has any), so that the two chains, each waiting on its own, run side by side. The tracker's runs alongside
// the chain: longer than on its own, as a run's coefficients cost the chain a call that keeps its state in
// memory (measured on noise at 192 kHz: 32 and 48 beat 16 and 64).
constexpr int trackerRunLength = 32;

template <int CurveType, typename Level>
struct ChainBesideTracker
{
    const TrackedBlock& block;
    ChainState state;
    ChainInputs inputs;
    typename Level::LengthsSoFar lengthsSoFar;
    const float* peaks;
    float* holds;
    std::ptrdiff_t ready = 0, next = 0;

    [[gnu::always_inline]] void tracked (int k) noexcept
    {
        // Whole groups of four only, up to the block's end, so that every length, reciprocal and ratio comes out as
        // the pass over the whole block gives it.
        const int upTo = k == block.numSamples ? k : (k & ~3);
        if (upTo <= ready)
            return;
        double* reciprocals = block.scratch;
        double* ratios = block.scratch + block.numSamples;
        Level::lengthsBetween (block.scales, block.periods, block.reactivity, block.lengths, reciprocals, ratios,
                               static_cast<int> (ready), upTo, lengthsSoFar);
        // The first sample's ratio is to the length the count was last scaled to, as in run.
        if (ready == 0)
            ratios[0] =
                state.time == 0 ? 1.0 : static_cast<double> (block.lengths[0]) / static_cast<double> (state.time);
        ready = upTo;
    }

    // The samples the chain can take before the tracker makes more final.
    [[gnu::always_inline]] std::ptrdiff_t available() const noexcept { return ready - next; }

    // The i-th of the samples available, then advance past those taken.
    [[gnu::always_inline]] void stepAt (std::ptrdiff_t i) noexcept
    {
        const std::ptrdiff_t k = next + i;
        if constexpr (Level::comparesBits)
            holds[k] = bitsStep<CurveType, Level> (state, inputs, k, peaks);
        else
            holds[k] = chainStep<CurveType, true, false, Level> (state, inputs, k, std::abs (peaks[k]));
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

// Whether the tracker's band and the chain may run in one loop over the block: false where the chain might not
// run over the whole block or the block is empty. The limits of run are checked before the lengths are
// known, against a length that no release length of the block exceeds: within them, run would take the block.
// Where longestLength is given, it receives that length.
[[gnu::always_inline]] inline bool takesBesideTracker (const PeriodTracker& tracker, const TrackedBlock& block,
                                                       const State& state, double* longestLength = nullptr) noexcept
{
    const int numSamples = block.numSamples;
    if (numSamples <= 0 || state.count < 0 || state.time < 0 ||
        static_cast<double> (state.count) + numSamples > largestCountBound)
        return false;
    const std::int32_t largestScale = largestMagnitude (block.scales, numSamples);
    double longest = static_cast<double> (largestScale) * std::abs (static_cast<double> (block.reactivity)) *
                     tracker.longestMeanPeriodWithin (numSamples) * 2.0;
    if (!(longest < ReleaseLengths::longestSamples))
        longest = ReleaseLengths::longestSamples;
    longest = std::max (longest, 1.0);
    if (longestLength != nullptr)
        *longestLength = longest;
    const double progress =
        static_cast<double> (state.count) / static_cast<double> (std::max<std::int64_t> (1, state.time));
    return !(longest > largestExactLength || (progress + numSamples + 2.0) * longest > largestCountBound);
}

// The chain beside the tracker before the tracker's loop (PeriodTracker::processBeside, which the level's entry
// point takes in itself, so that the coefficients' variant for its instruction set is taken in with it), and
// its state back into the block's after it.
template <int CurveType, typename Level>
[[gnu::always_inline]] inline ChainBesideTracker<CurveType, Level> chainBesideTrackerOf (const TrackedBlock& block,
                                                                                         const State& state) noexcept
{
    ChainBesideTracker<CurveType, Level> chain{ block,
                                                chainStateOf<Level> (state),
                                                { block.lengths, block.scratch, block.scratch + block.numSamples, 0.0,
                                                  block.threshold, 0.0 },
                                                Level::lengthsStart(),
                                                block.peaks,
                                                block.holds };
    // As in run: after no length at all the count restarts at 0, and a release started at another threshold
    // restarts at the first sample that releases.
    if (chain.state.time == 0)
    {
        chain.state.countAhead = Level::aheadOffset;
        chain.state.restart = Level::restartOn;
    }
    if (chain.state.rangeCeiling != block.threshold)
        chain.state.startLevel = 0.0f;
    chain.state.holdBoundBits = bitsOf (chain.state.holdBound);
    chain.state.releasing = chain.state.startLevel != 0.0f;
    return chain;
}

template <int CurveType, typename Level>
[[gnu::always_inline]] inline void finishBesideTracker (ChainBesideTracker<CurveType, Level>& chain,
                                                        State& state) noexcept
{
    const std::ptrdiff_t rest = chain.block.numSamples - chain.next;
    for (std::ptrdiff_t i = 0; i < rest; ++i)
        chain.stepAt (i);
    chain.advance (rest);
    keep<Level> (chain.state, chain.block.lengths, state);
}
} // namespace kolu::HoldAndRelease::chain
