#pragma once

#include "buffers/CacheLineAllocator.h"
#include "simd/SimdLevel.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// What the two fast FIR kernels (FastFirUpsamplingKernel, FastFirDownsamplingKernel) share around their
// loops: how a group's eight phases split into 27 streams (and a filter's taps into 27 sub-filters), the
// work area a call takes and when a kernel is chosen at all. The upsampler splits into differences, the
// downsampler (the transposed form) into sums; the rest of the splits is the same.
namespace kolu::fastFir
{
/** Outputs per group. */
inline constexpr int groupLength = 8;
/** Sub-filters (and streams) per branch. */
inline constexpr int numStreams = 27;
/** The one ratio the kernels take, its branches besides the centre's, and the longest half length. */
inline constexpr int ratioTaken = 4;
inline constexpr int numBranches = ratioTaken - 1;
inline constexpr int maxHalfLength = 64;

/** Whether a kernel takes this ratio and half length; its half lengths are multiples of `multiple`. */
inline bool takes (int ratio, int halfLength, int multiple) noexcept
{
    return ratio == ratioTaken && halfLength > 0 && halfLength <= maxHalfLength && halfLength % multiple == 0;
}

// A split of a sequence of phases takes one of three ways: its even members, its odd members, or their
// differences (sums), member by member. Stream s takes the way s / 9 at the first split (on bit 0 of the
// phase), (s / 3) % 3 at the second (bit 1) and s % 3 at the third (bit 2).
constexpr int wayAt (int s, int split) noexcept { return split == 0 ? s / 9 : split == 1 ? (s / 3) % 3 : s % 3; }

/** a and b by the third way: their sum where `sums`, else their difference. */
template <bool sums, typename Value>
[[gnu::always_inline]] inline Value combine (Value a, Value b) noexcept
{
    if constexpr (sums)
        return a + b;
    else
        return a - b;
}

/** One split of the n members of `values` by `way` into its first n / 2 members. */
template <bool sums, typename Value>
[[gnu::always_inline]] inline void splitOnce (Value* values, int n, int way) noexcept
{
#pragma GCC unroll 4
    for (int i = 0; i < n / 2; ++i)
        values[i] = way == 0   ? values[2 * i]
                    : way == 1 ? values[2 * i + 1]
                               : combine<sums> (values[2 * i], values[2 * i + 1]);
}

/** Streams 3t .. 3t + 2 of `phases` (eight values, phase p at p), handed to put (s, value): the third split of
    the two values left after the first two. */
template <bool sums, int t, typename Value, typename Put>
[[gnu::always_inline]] inline void putStreams (const Value (&phases)[groupLength], Put& put) noexcept
{
    Value values[groupLength];
#pragma GCC unroll 8
    for (int p = 0; p < groupLength; ++p)
        values[p] = phases[p];
    splitOnce<sums> (values, 8, wayAt (3 * t, 0));
    splitOnce<sums> (values, 4, wayAt (3 * t, 1));
    put (3 * t, values[0]);
    put (3 * t + 1, values[1]);
    put (3 * t + 2, combine<sums> (values[0], values[1]));
}

/** The 27 streams of `phases`, each handed to put (s, value) as soon as made, in order. */
template <bool sums, typename Value, typename Put, int... t>
[[gnu::always_inline]] inline void splitIntoStreams (const Value (&phases)[groupLength], Put&& put,
                                                     std::integer_sequence<int, t...> = {}) noexcept
{
    if constexpr (sizeof...(t) == 0)
        splitIntoStreams<sums> (phases, put, std::make_integer_sequence<int, numStreams / 3>());
    else
        (putStreams<sums, t> (phases, put), ...);
}

/** The sub-filters of the branches besides the centre's, each tap broadcast into four lanes (the order is
    each kernel's own), and the centre's tap. */
struct Taps
{
    int numBranches = 0;
    int halfLength = 0;
    int subLength = 0;
    float centreTap = 0.0f;
    std::vector<float, CacheLineAllocator<float>> broadcast;
};

/** Room for what a call works out before its outputs, tens of KB, too much for the stack of a host's audio
    thread. Made with the resampler, off the audio thread; a call overwrites all it reads of it. */
struct Work
{
    std::vector<float, CacheLineAllocator<float>> floats;
};

/** The sub-filters of branches 1 .. 3 of the resampler by 4 whose prototype (length 2 ratio halfLength + 1, as
    ResamplingFilterDesign makes it) is given, times `gain`; tap j of stream s of branch b (from 1) goes to
    place (s, j, b) * 4 of `broadcast`. The branch's taps h (h[q] weighs the input q samples before the
    window's newest) are the prototype's taps `first (b)` + ratio q; sub-filter tap j of stream s is the
    splits of h[8j .. 8j + 7], made in double and rounded once. Only where the kernel takes the resampler.
    [message thread] */
template <bool sums, typename First, typename Place>
Taps makeTaps (const std::vector<double>& prototype, int halfLength, double gain, First&& first, Place&& place)
{
    Taps taps;
    const int length = 2 * halfLength;
    taps.numBranches = numBranches;
    taps.halfLength = halfLength;
    taps.subLength = length / groupLength;
    // Branch 0 weighs the input at the window's centre only.
    taps.centreTap = static_cast<float> (gain * prototype[static_cast<std::size_t> (halfLength * ratioTaken)]);
    taps.broadcast.assign (static_cast<std::size_t> (numStreams * taps.subLength * numBranches * 4), 0.0f);
    for (int b = 1; b <= numBranches; ++b)
        for (int j = 0; j < taps.subLength; ++j)
        {
            double h[groupLength];
            for (int p = 0; p < groupLength; ++p)
                h[p] = gain * prototype[static_cast<std::size_t> (first (b) + ratioTaken * (groupLength * j + p))];
            splitIntoStreams<sums> (h,
                                    [&] (int s, double tap)
                                    {
                                        const auto at = taps.broadcast.begin() + 4 * place (s, j, b);
                                        std::fill_n (at, 4, static_cast<float> (tap));
                                    });
        }
    return taps;
}

/** A work area of `floats` values. [message thread] */
inline Work makeWork (std::size_t floats)
{
    Work work;
    work.floats.assign (floats, 0.0f);
    return work;
}

/** Half lengths below this keep the mirrored kernel: their sub-filters are too short to carry the streams,
    sums and transposes around them. */
inline constexpr int minHalfLengthThatPays = 32;

/** kernel where the active level is the baseline and the kernel takes the resampler with a half length that
    pays, else null: above the baseline, fused multiply-add makes the mirrored kernels faster. [any thread] */
template <typename Function>
Function whereItPays (Function kernel, bool takes, int halfLength) noexcept
{
    return takes && halfLength >= minHalfLengthThatPays && simd::activeLevel() == simd::Level::baseline ? kernel
                                                                                                        : nullptr;
}
} // namespace kolu::fastFir
