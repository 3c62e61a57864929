#pragma once

#include "simd/Vectors.h"

#include <utility>

// The inner loop both mirrored kernels share: a run of taps over a signal read forwards and its mirror read
// backwards, each input vector loaded once. Included only by the kernels' files, built to fuse where they can.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolu
{
// For b < count: sum[a] += taps[b * tapStride] * (x vector a + shift b + y vector a - shift b). From one step to
// the next the signal's window of A vectors moves shift vectors on and the mirror's shift back; each vector sits
// in slot (index mod A), a constant for the step's phase in a round of A / shift steps, so the windows stay in
// registers and each step loads only shift vectors of each.
template <typename Vector, int A, int shift, typename Tap>
struct MirroredWindows
{
    static_assert (A % shift == 0, "whole rounds of steps");
    static constexpr int lanes = simd::lanesOf<Vector>;

    Vector (&sum)[A];
    const Tap* taps;
    int tapStride;
    const float* x;
    const float* y;
    int count;
    int b = 0;
    Vector xs[A]{}, ys[A]{};

    static constexpr int slot (int v) { return ((v % A) + A) % A; }

    // Step b, then the vectors the next step needs, if there is one (the mirror's window must not reach below the
    // last tap's). Returns whether there is a next step.
    template <int phase>
    [[gnu::always_inline]] bool step() noexcept
    {
        constexpr int offset = shift * phase;
        const Tap tap = taps[b * tapStride];
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
            sum[a] += tap * (xs[slot (a + offset)] + ys[slot (a - offset)]);
        if (++b == count)
            return false;
#pragma GCC unroll 8
        for (int i = 0; i < shift; ++i)
        {
            xs[slot (offset + i)] = simd::loadIntoRegister<Vector> (x + (shift * (b - 1) + i + A) * lanes);
            ys[slot (i - offset - shift)] = simd::loadIntoRegister<Vector> (y + (i - shift * b) * lanes);
        }
        return true;
    }

    template <int... phase>
    [[gnu::always_inline]] bool takeRound (std::integer_sequence<int, phase...>) noexcept
    {
        return (step<phase>() && ...);
    }

    [[gnu::always_inline]] void run() noexcept
    {
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
        {
            xs[a] = simd::loadIntoRegister<Vector> (x + a * lanes);
            ys[a] = simd::loadIntoRegister<Vector> (y + a * lanes);
        }
        while (takeRound (std::make_integer_sequence<int, A / shift>()))
        {
        }
    }
};
} // namespace kolu

#pragma GCC diagnostic pop
