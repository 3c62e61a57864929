#pragma once

#include "limiting/HoldAndRelease.h"
#include "limiting/PeriodTrackerLoop.h"
#include "limiting/ReleaseCurve.h"
#include "limiting/ReleaseLengths.h"
#include "simd/MultiplyAdd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// The hold-and-release chain of every instruction-set level, written once over a level type that hands in its
// kernels (HoldAndReleaseLevels.h): fused or not, built for AVX or not, the count's offset and step, whether the chain
// divides the lengths itself, and the lengths pass. HoldAndRelease.cpp builds the entry points. [audio thread]

namespace kolu::HoldAndRelease::chain
{
// The largest progress bound times length the chain takes on (products stay below 2^51 with room), and the longest
// release length whose ratios the levels' passes give exactly.
constexpr double largestCountBound = 1125899906842624.0; // 2^50
constexpr double largestExactLength = 140737488355328.0; // 2^47

// What the chain carries from one sample to the next; the count as a double, so that no conversion waits in the chain.
struct ChainState
{
    double countAhead;                 // the next sample's count before any rescale, plus the level's aheadOffset
    std::int64_t time;                 // the release length last used
    float startLevel, hold, holdBound; // startLevel 0: no release under way
    double range, rangeCeiling;
    // The block's last sample that released (-1: none yet), whose length becomes time at the block's end.
    std::ptrdiff_t lastReleased;
    // restartOn while a held sample or the block's start left the count at 0, restartOff once a rescale stepped it:
    // the baseline steps the count from 0 without a test that waits for the count.
    double restart;
};

// What the lengths pass carries from one stretch of samples to the next.
struct LengthsSoFar
{
    double previousLength = 1.0, previousReciprocal = 1.0, longest = 0.0;
};

// The chain's state at a block's start (keep puts it back at the end). With a release under way the held level's
// bound is what the release may still give: a count rescaled to a much shorter length can truncate to 0 and bring
// the held level back up to the start level. After no length at all (time 0) the count restarts at 0; with a steady
// threshold, a release started at another threshold restarts at the first sample that releases.
template <typename Level, bool AutoRelease, bool Ramping>
[[gnu::always_inline]] inline ChainState chainStateOf (const State& state, double threshold) noexcept
{
    const bool restarts = state.count == 0 || (AutoRelease && state.time == 0);
    const float holdBound =
        state.startLevel == 0.0f
            ? state.hold
            : std::max (state.hold, std::max (state.startLevel, static_cast<float> (state.ceiling)));
    return { restarts ? Level::aheadOffset : static_cast<double> (state.count) + Level::aheadOffset,
             state.time,
             !Ramping && state.ceiling != threshold ? 0.0f : state.startLevel,
             state.hold,
             holdBound,
             state.range,
             state.ceiling,
             -1,
             restarts ? Level::restartOn : Level::restartOff };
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

struct ChainInputs
{
    const double* reciprocals;
    const double* ratios;
    double manualReciprocal;
    double threshold, rampStep;
};

// The larger of a number that is never NaN and 0, in one instruction on x86-64 where the compiler would branch on
// the sign (mispredicted where a release ends). Levels built for AVX take the intrinsic, which the compiler encodes
// for the function's own target: a legacy-SSE instruction there costs Intel processors a transition penalty on every
// sample while the upper halves of the vector registers are dirty (measured 8x slower; AMD processors pay nothing).
// The baseline writes the instruction out, as the intrinsic would clear the upper lane first (measured nearly 2x
// slower on Intel).
template <bool BuiltForAvx>
[[gnu::always_inline]] inline double notBelowZero (double x) noexcept
{
#if defined(__x86_64__)
    if constexpr (BuiltForAvx)
        return _mm_cvtsd_f64 (_mm_max_sd (_mm_set_sd (x), _mm_setzero_pd()));
    else
    {
        asm("maxsd %1, %0" : "+x"(x) : "x"(0.0));
        return x;
    }
#else
    return std::max (x, 0.0);
#endif
}

// ReleaseCurve::evaluate's held share up to rounding, fused or not as the level is; the progress is never negative or
// NaN here, so the checks it cannot fail are left out.
template <int CurveType, typename Level>
[[gnu::always_inline]] inline double heldShare (double count, double reciprocal) noexcept
{
    constexpr bool fused = Level::fused;
    if constexpr (CurveType == ReleaseCurve::linear || CurveType == ReleaseCurve::natural)
    {
        const double rest = notBelowZero<Level::builtForAvx> (simd::multiplyAdd<fused> (-count, reciprocal, 1.0));
        return CurveType == ReleaseCurve::linear ? rest : rest * rest;
    }
    else if constexpr (CurveType == ReleaseCurve::pumping)
    {
        const double progress = count * reciprocal;
        return notBelowZero<Level::builtForAvx> (simd::multiplyAdd<fused> (-progress, progress, 1.0));
    }
    else
        return ReleaseCurve::evaluate (CurveType, count * reciprocal);
}

// The held level of sample k, whose level is v. The held level never exceeds holdBound, so a level above the bound
// is held without waiting for the long chain of the held level before; only a level between the two waits for it.
// The share lies in 0..1, so a release never passes the start level or the threshold.
template <int CurveType, bool AutoRelease, bool Ramping, typename Level>
[[gnu::always_inline]] inline float chainStep (ChainState& s, const ChainInputs& in, std::ptrdiff_t k, float v) noexcept
{
    bool held = v > s.holdBound;
    if (!held && v > s.hold) [[unlikely]]
    {
        // A branch of its own: folded into one test, both would wait for the held level.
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
            // A release keeps its progress when its length changes (count = trunc (ratio * count)). The lengths
            // change at most samples, so the step is taken at every one, not behind an often mispredicted branch.
            count = Level::rescaled (in.ratios[k], s.countAhead, s.restart);
            reciprocal = Level::dividesInChain ? 1.0 / in.reciprocals[k] : in.reciprocals[k];
            s.lastReleased = k;
        }
        else
        {
            count = s.countAhead - Level::aheadOffset;
            s.countAhead += 1.0;
        }
        double share = 0.0;
        if (AutoRelease || s.time > 0)
            share = heldShare<CurveType, Level> (count, reciprocal);
        s.hold = static_cast<float> (simd::multiplyAdd<Level::fused> (share, s.range, s.rangeCeiling));
    }
    return s.hold;
}

// The ratio of the first sample's length to the length the count was last scaled to (none: time 0).
[[gnu::always_inline]] inline double firstRatio (std::int64_t time, const std::int64_t* lengths) noexcept
{
    return time == 0 ? 1.0 : static_cast<double> (lengths[0]) / static_cast<double> (time);
}

// Whether the count, riding on a double, stays a whole number with room to grow: each rescale keeps the progress
// (count / length) and each sample adds at most 1 to it, so the count stays below (progress + samples) * longest.
[[gnu::always_inline]] inline bool countFits (const State& state, int numSamples, double longest) noexcept
{
    const double progress =
        static_cast<double> (state.count) / static_cast<double> (std::max<std::int64_t> (1, state.time));
    return !(longest > largestExactLength || (progress + numSamples + 2.0) * longest > largestCountBound);
}

// The chain over a block; false without touching anything where the state lies outside what it carries exactly.
template <int CurveType, bool AutoRelease, bool Ramping, typename Level>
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
        // Without the lengths pass's longest, scratch holds no reciprocals and ratios.
        if (state.time < 0 || (numSamples > 0 && block.longest < 1) ||
            !countFits (state, numSamples, static_cast<double> (block.longest)))
            return false;
    }
    else if (state.time > 0)
        manualReciprocal = 1.0 / static_cast<double> (state.time);

    if (numSamples == 0)
        return true;
    const float* peaks = block.peaks;
    float* holds = block.holds;
    const double threshold = block.threshold;
    ChainState s = chainStateOf<Level, AutoRelease, Ramping> (state, threshold);
    if constexpr (AutoRelease)
        ratios[0] = firstRatio (s.time, lengths);
    const ChainInputs in{ reciprocals, ratios, manualReciprocal, threshold, block.rampStep };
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

// The chain with automatic release and no ramp inside the period tracker's loop: as the tracker makes a stretch's mean
// periods final, the lengths of its whole fours are worked out, and with every sample of the band the chain takes one,
// so that the two dependency chains overlap. The tracker's runs are longer here than alone, as each run's coefficients
// cost the chain a call that keeps its state in memory (measured on noise at 192 kHz: 32 and 48 beat 16 and 64).
constexpr int trackerRunLength = 32;

template <int CurveType, typename Level>
struct ChainWithTracker
{
    const TrackedBlock& block;
    ChainState state;
    ChainInputs inputs;
    const float* peaks;
    float* holds;
    LengthsSoFar lengthsSoFar{};
    std::ptrdiff_t ready = 0, next = 0;

    [[gnu::always_inline]] void tracked (int k) noexcept
    {
        // Whole fours only (up to the block's end), so that every value comes out as the whole block's pass gives it.
        const int upTo = k == block.numSamples ? k : (k & ~3);
        if (upTo <= ready)
            return;
        double* ratios = block.scratch + block.numSamples;
        Level::lengthsBetween (block.scales, block.periods, block.reactivity, block.lengths, block.scratch, ratios,
                               static_cast<int> (ready), upTo, lengthsSoFar);
        if (ready == 0)
            ratios[0] = firstRatio (state.time, block.lengths);
        ready = upTo;
    }

    // The samples the chain can take before the tracker makes more final.
    [[gnu::always_inline]] std::ptrdiff_t available() const noexcept { return ready - next; }

    // The i-th of the samples available; advance then moves past those taken.
    [[gnu::always_inline]] void stepAt (std::ptrdiff_t i) noexcept
    {
        const std::ptrdiff_t k = next + i;
        holds[k] = chainStep<CurveType, true, false, Level> (state, inputs, k, std::abs (peaks[k]));
    }

    [[gnu::always_inline]] void advance (std::ptrdiff_t count) noexcept { next += count; }
};

// The largest magnitude, in sixteen lanes so that the maxima do not wait on each other.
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

// The tracker's band and the chain in one loop, or false without touching anything where the block is empty or the
// chain might not take it whole: run's limits, checked before the lengths are known against a bound on them.
template <int CurveType, typename Level>
[[gnu::always_inline]] inline bool runWithTracker (PeriodTracker& tracker, const TrackedBlock& block,
                                                   State& state) noexcept
{
    const int numSamples = block.numSamples;
    if (numSamples <= 0 || state.count < 0 || state.time < 0 ||
        static_cast<double> (state.count) + numSamples > largestCountBound)
        return false;
    double longest = static_cast<double> (largestMagnitude (block.scales, numSamples)) *
                     std::abs (static_cast<double> (block.reactivity)) * tracker.longestMeanPeriodWithin (numSamples) *
                     2.0;
    if (!(longest < ReleaseLengths::longestSamples))
        longest = ReleaseLengths::longestSamples;
    if (!countFits (state, numSamples, std::max (longest, 1.0)))
        return false;

    ChainWithTracker<CurveType, Level> chain{ block,
                                              chainStateOf<Level, true, false> (state, block.threshold),
                                              { block.scratch, block.scratch + numSamples, 0.0, block.threshold, 0.0 },
                                              block.peaks,
                                              block.holds };
    tracker.processWithChain<trackerRunLength> (block.peaks, block.periods, numSamples, chain);
    const std::ptrdiff_t rest = numSamples - chain.next;
    for (std::ptrdiff_t i = 0; i < rest; ++i)
        chain.stepAt (i);
    keep<Level> (chain.state, block.lengths, state);
    return true;
}
} // namespace kolu::HoldAndRelease::chain
