#pragma once

#include "resampling/FastFirKernels.h"
#include "simd/SimdLevel.h"
#include "simd/Vectors.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// What the two fast FIR kernels share: how a group's eight phases become 27 streams and a filter's taps 27
// sub-filters (three splits, each into the even members, the odd members and their combination: differences in
// the upsampler, sums in the downsampler), their set-up and their choice. Included only by the kernels' files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolu::fastFir
{
using simd::store;
using simd::transpose;
using Vector = simd::Float4;
inline constexpr int lanes = simd::lanesOf<Vector>;
inline constexpr int maxSubLength = 2 * maxHalfLength / groupLength;

template <bool sums, typename Value>
[[gnu::always_inline]] inline Value combine (Value a, Value b) noexcept
{
    return sums ? a + b : a - b;
}

// One split of the n members of `values` by `way` into its first n / 2 members.
template <bool sums, int n, typename Value>
[[gnu::always_inline]] inline void splitOnce (Value* values, int way) noexcept
{
#pragma GCC unroll 4
    for (int i = 0; i < n / 2; ++i)
        values[i] = way == 0   ? values[2 * i]
                    : way == 1 ? values[2 * i + 1]
                               : combine<sums> (values[2 * i], values[2 * i + 1]);
}

// The 27 streams of the phases, each handed to put (s, value) as soon as made, in order. Stream s takes the way
// s / 9 at the first split (on bit 0 of the phase), (s / 3) % 3 at the second and s % 3 at the third: 0 the even
// members, 1 the odd ones, 2 their combination.
template <bool sums, typename Value, typename Put>
[[gnu::always_inline]] inline void splitIntoStreams (const Value (&phases)[groupLength], Put&& put) noexcept
{
#pragma GCC unroll 9
    for (int t = 0; t < numStreams / 3; ++t)
    {
        Value values[groupLength];
#pragma GCC unroll 8
        for (int p = 0; p < groupLength; ++p)
            values[p] = phases[p];
        splitOnce<sums, 8> (values, t / 3);
        splitOnce<sums, 4> (values, t % 3);
        put (3 * t, values[0]);
        put (3 * t + 1, values[1]);
        put (3 * t + 2, combine<sums> (values[0], values[1]));
    }
}

// The 27 streams of four groups, group i from x[8i .. 8i + 7], as vectors of the four groups' values.
template <bool sums, typename Put>
[[gnu::always_inline]] inline void splitFourGroups (const float* x, Put&& put) noexcept
{
    Vector v[2 * lanes];
    for (int i = 0; i < 2 * lanes; ++i)
        v[i] = simd::load<Vector> (x + lanes * i);
    // Phases 0 .. 3 of the four groups, then 4 .. 7.
    transpose (v[0], v[2], v[4], v[6]);
    transpose (v[1], v[3], v[5], v[7]);
    const Vector phases[groupLength] = { v[0], v[2], v[4], v[6], v[1], v[3], v[5], v[7] };
    splitIntoStreams<sums> (phases, put);
}

// The sub-filters of branches 1 .. 3 times `gain`, tap j of stream s of branch b at place (s, j, b) * 4. The
// branch's taps h (h[q] weighs the input q samples before the window's newest) are the prototype's taps
// first (b) + 4 q; sub-filter tap j of stream s is the splits of h[8j .. 8j + 7], made in double.
template <bool sums, typename First, typename Place>
Taps makeTaps (const std::vector<double>& prototype, int halfLength, double gain, First&& first, Place&& place)
{
    Taps taps;
    taps.halfLength = halfLength;
    taps.subLength = 2 * halfLength / groupLength;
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

// Whether a kernel takes the resampler; its half lengths are multiples of `multiple`.
inline bool takes (int ratio, int halfLength, int multiple) noexcept
{
    return ratio == ratioTaken && halfLength > 0 && halfLength <= maxHalfLength && halfLength % multiple == 0;
}

// The kernel at the baseline only: above it, fused multiply-add makes the mirrored kernels faster. Half lengths below
// 32 keep the mirrored kernel too: their sub-filters are too short to carry the streams, sums and transposes around
// them (measured at the baseline: half length 48 a sixth faster upsampling and a third faster downsampling, 16 slower).
template <typename Function>
Function whereItPays (Function kernel, int ratio, int halfLength, int multiple) noexcept
{
    constexpr int minHalfLengthThatPays = 32;
    const bool pays = halfLength >= minHalfLengthThatPays && simd::activeLevel() == simd::Level::baseline;
    return pays && takes (ratio, halfLength, multiple) ? kernel : nullptr;
}
} // namespace kolu::fastFir

#pragma GCC diagnostic pop
