#pragma once

#include "resampling/FastFirChoice.h"
#include "simd/Vectors.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// How the fast FIR kernels split a group's eight phases into 27 streams, and a filter's taps into 27
// sub-filters: three splits, each into the even members, the odd members and their combination. The
// upsampler combines by differences, the downsampler (the transposed form) by sums; the rest is the same.
// Included only by the two kernels' files.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolu::fastFir
{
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

using Vector = simd::Float4;
inline constexpr int lanes = simd::lanesOf<Vector>;
inline constexpr int maxSubLength = 2 * maxHalfLength / groupLength;

/** The 27 streams of four groups, group i from x[8i .. 8i + 7]: vectors of the four groups' values, handed
    to put (s, vector) as soon as made. */
template <bool sums, typename Put>
[[gnu::always_inline]] inline void splitFourGroups (const float* x, Put&& put) noexcept
{
    Vector v[2 * lanes];
    for (int i = 0; i < 2 * lanes; ++i)
        v[i] = simd::load<Vector> (x + lanes * i);
    // Phases 0 .. 3 of the four groups, then 4 .. 7.
    simd::transpose (v[0], v[2], v[4], v[6]);
    simd::transpose (v[1], v[3], v[5], v[7]);
    const Vector phases[groupLength] = { v[0], v[2], v[4], v[6], v[1], v[3], v[5], v[7] };
    splitIntoStreams<sums> (phases, put);
}
} // namespace kolu::fastFir

#pragma GCC diagnostic pop
