#include "resampling/FastFirUpsamplingKernel.h"

#include "simd/SimdLevel.h"

// The vector helpers below pass GCC vectors by value; they are always inlined into the kernel, so
// the calling convention the warning is about is never used.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cstddef>

namespace kolu
{

namespace
{
constexpr int ratioTaken = 4;
constexpr int numBranches = ratioTaken - 1;
constexpr int maxHalfLength = 64;
constexpr int minHalfLengthThatPays = 32;

// Tap j of the sub-filter of stream s, from the branch's taps h in the order they weigh the
// newest input first (h[q] weighs the input q samples back). The streams are the input's phases
// x0 .. x3 (x_i[n] the input at 4n + i) and their sums, in this order:
//   x0, x2, x0 + x2,  x1, x3, x1 + x3,  x0 + x1, x2 + x3, (x0 + x1) + (x2 + x3)
// the first level splitting the input into its even (x0, x2) and odd (x1, x3) samples and their
// sum, the second each of those three into its even and odd samples and their sum.
double subFilterTap (const std::vector<double>& h, int s, int j)
{
    const auto at = [&] (int phase) { return h[static_cast<std::size_t> (4 * j + phase)]; };
    switch (s)
    {
        case 0:
            return at (0);
        case 1:
            return at (2);
        case 2:
            return at (0) + at (2);
        case 3:
            return at (1);
        case 4:
            return at (3);
        case 5:
            return at (1) + at (3);
        case 6:
            return at (0) + at (1);
        case 7:
            return at (2) + at (3);
        default:
            return (at (0) + at (1)) + (at (2) + at (3));
    }
}
} // namespace

namespace FastFirUpsamplingKernel
{
bool takes (int ratio, int halfLength) noexcept
{
    return ratio == ratioTaken && halfLength > 0 && halfLength <= maxHalfLength && halfLength % groupLength == 0;
}

Taps makeTaps (const std::vector<double>& prototype, int ratio, int halfLength)
{
    Taps taps;
    if (!takes (ratio, halfLength))
        return taps;
    const int length = 2 * halfLength;
    taps.numBranches = ratio - 1;
    taps.halfLength = halfLength;
    taps.subLength = length / groupLength;
    // Branch 0 weighs the input at the window's centre only.
    taps.centreTap = static_cast<float> (ratio * prototype[static_cast<std::size_t> (halfLength * ratio)]);
    taps.broadcast.assign (static_cast<std::size_t> (numStreams * taps.subLength * taps.numBranches * 4), 0.0f);
    for (int b = 1; b <= taps.numBranches; ++b)
    {
        // Tap q of branch b weighs the input q samples before the window's newest.
        std::vector<double> h (static_cast<std::size_t> (length));
        for (int q = 0; q < length; ++q)
            h[static_cast<std::size_t> (q)] = ratio * prototype[static_cast<std::size_t> (b + q * ratio)];
        for (int s = 0; s < numStreams; ++s)
            for (int j = 0; j < taps.subLength; ++j)
            {
                const auto tap = static_cast<float> (subFilterTap (h, s, j));
                const auto place = static_cast<std::size_t> (((s * taps.subLength + j) * taps.numBranches + b - 1) * 4);
                std::fill_n (taps.broadcast.begin() + static_cast<std::ptrdiff_t> (place), 4, tap);
            }
    }
    return taps;
}
} // namespace FastFirUpsamplingKernel

#if defined(__x86_64__)
#include <xmmintrin.h>

namespace
{
typedef float Vector __attribute__ ((vector_size (16)));
constexpr int lanes = 4;

// Groups per pass: the streams of a pass are made on the stack.
constexpr int passGroups = 128;
// Vectors of groups whose sub-filters run together, each loaded stream vector multiplied into every
// branch: numBranches * accumulators + accumulators + 2 of the 16 registers. Fewer than nine sums
// at a time would wait for each other: an add's result takes three cycles, and two adds start
// every cycle.
constexpr int accumulators = 3;
constexpr int streamCapacity = (passGroups + maxHalfLength / 2 + 2 * lanes + lanes * accumulators + 15) / 16 * 16;

[[gnu::always_inline]] inline Vector load (const float* x) noexcept
{
    Vector value;
    __builtin_memcpy (&value, x, sizeof (Vector));
    return value;
}

[[gnu::always_inline]] inline void store (float* target, Vector value) noexcept
{
    __builtin_memcpy (target, &value, sizeof (Vector));
}

// The lanes of the group before each of current's: the last of previous, then current's first three.
// Two shuffles: GCC makes the permutation written as one into six, through general registers.
[[gnu::always_inline]] inline Vector delayed (Vector previous, Vector current) noexcept
{
    const __m128 joint = _mm_shuffle_ps (previous, current, _MM_SHUFFLE (0, 0, 3, 3));
    return _mm_shuffle_ps (joint, current, _MM_SHUFFLE (2, 1, 2, 0));
}

[[gnu::always_inline]] inline void transpose (Vector& r0, Vector& r1, Vector& r2, Vector& r3) noexcept
{
    const Vector t0 = __builtin_shufflevector (r0, r1, 0, 4, 1, 5);
    const Vector t1 = __builtin_shufflevector (r2, r3, 0, 4, 1, 5);
    const Vector t2 = __builtin_shufflevector (r0, r1, 2, 6, 3, 7);
    const Vector t3 = __builtin_shufflevector (r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector (t0, t1, 0, 1, 4, 5);
    r1 = __builtin_shufflevector (t0, t1, 2, 3, 6, 7);
    r2 = __builtin_shufflevector (t2, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector (t2, t3, 2, 3, 6, 7);
}

// The nine streams of the groups first .. first + count - 1 (count a multiple of four), group n
// from x[4n .. 4n + 3].
[[gnu::always_inline]] inline void
makeStreams (const float* x, int count, float (&streams)[FastFirUpsamplingKernel::numStreams][streamCapacity]) noexcept
{
    for (int n = 0; n < count; n += lanes)
    {
        Vector x0 = load (x + 4 * n), x1 = load (x + 4 * n + 4), x2 = load (x + 4 * n + 8), x3 = load (x + 4 * n + 12);
        transpose (x0, x1, x2, x3);
        const Vector evenSum = x0 + x1, oddSum = x2 + x3;
        store (streams[0] + n, x0);
        store (streams[1] + n, x2);
        store (streams[2] + n, x0 + x2);
        store (streams[3] + n, x1);
        store (streams[4] + n, x3);
        store (streams[5] + n, x1 + x3);
        store (streams[6] + n, evenSum);
        store (streams[7] + n, oddSum);
        store (streams[8] + n, evenSum + oddSum);
    }
}

// The sub-filters' outputs for A vectors of groups from stream index `at` on: p[s][b][a] is the sum
// over j in order of tap j of stream s of branch b times the stream at at + 4a - j.
template <int A>
[[gnu::always_inline]] inline void
runSubFilters (const Vector* taps, int subLength,
               const float (&streams)[FastFirUpsamplingKernel::numStreams][streamCapacity], int at,
               Vector (&p)[FastFirUpsamplingKernel::numStreams][numBranches][A]) noexcept
{
    for (int s = 0; s < FastFirUpsamplingKernel::numStreams; ++s)
    {
        Vector sums[numBranches][A] = {};
        const float* const x = streams[s] + at;
        const Vector* const t = taps + s * subLength * numBranches;
#pragma GCC unroll 4
        for (int j = 0; j < subLength; ++j)
        {
            Vector v[A];
#pragma GCC unroll 4
            for (int a = 0; a < A; ++a)
                v[a] = load (x - j + lanes * a);
#pragma GCC unroll 4
            for (int b = 0; b < numBranches; ++b)
#pragma GCC unroll 4
                for (int a = 0; a < A; ++a)
                    sums[b][a] += t[j * numBranches + b] * v[a];
        }
        for (int b = 0; b < numBranches; ++b)
            for (int a = 0; a < A; ++a)
                p[s][b][a] = sums[b][a];
    }
}

// What one group needs of the group before: the delayed sub-filters' outputs and the odd output of
// the second level's odd branch.
struct Carry
{
    Vector x2Part[numBranches], x3Part[numBranches], oddSumPart[numBranches], oddOutput[numBranches];
};

template <int A>
[[gnu::always_inline]] inline void startCarry (const Vector (&p)[FastFirUpsamplingKernel::numStreams][numBranches][A],
                                               Carry& carry) noexcept
{
    for (int b = 0; b < numBranches; ++b)
    {
        carry.x2Part[b] = p[1][b][0];
        carry.x3Part[b] = p[4][b][0];
        carry.oddSumPart[b] = p[7][b][0];
        carry.oddOutput[b] = (p[5][b][0] - p[3][b][0]) - p[4][b][0];
    }
}

// Stores the four outputs of each group of a vector (lanes: groups first .. first + 3), the rows
// of branch b and output i within the group, at output[k * 4 + b] for k = 4 group + i - phase
// within 0 .. numOutputs - 1.
[[gnu::always_inline]] inline void storeGroups (Vector (&rows)[4][4], int first, int phase, int numOutputs,
                                                float* output) noexcept
{
    for (int i = 0; i < 4; ++i)
        transpose (rows[0][i], rows[1][i], rows[2][i], rows[3][i]);
    // rows[l][i]: the branches of output i of group first + l.
    const int firstOutput = 4 * first - phase;
    if (firstOutput >= 0 && firstOutput + 16 <= numOutputs)
    {
        for (int l = 0; l < 4; ++l)
            for (int i = 0; i < 4; ++i)
                store (output + 4 * (firstOutput + 4 * l + i), rows[l][i]);
        return;
    }
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < 4; ++i)
        {
            const int k = firstOutput + 4 * l + i;
            if (k >= 0 && k < numOutputs)
                store (output + 4 * k, rows[l][i]);
        }
}

template <int A>
[[gnu::always_inline]] inline void
runVectors (const FastFirUpsamplingKernel::Taps& taps,
            const float (&streams)[FastFirUpsamplingKernel::numStreams][streamCapacity], int at, int firstGroup,
            int phase, int numOutputs, float* output, Carry& carry, bool startsCarry) noexcept
{
    Vector p[FastFirUpsamplingKernel::numStreams][numBranches][A];
    runSubFilters<A> (reinterpret_cast<const Vector*> (taps.broadcast.data()), taps.subLength, streams, at, p);
    // The vector before a call's first only starts what later vectors take from their predecessors.
    if (startsCarry)
        startCarry<A> (p, carry);
    const Vector centreTap = Vector{} + taps.centreTap;
    // The centre's input, halfLength before the newest input of the window, lies in the phase
    // streams halfLength / 4 groups back.
    const int centreAt = at - taps.halfLength / 4;
    for (int a = startsCarry ? 1 : 0; a < A; ++a)
    {
        Vector rows[4][4];
        rows[0][0] = Vector{} + centreTap * load (streams[0] + centreAt + lanes * a);
        rows[0][1] = Vector{} + centreTap * load (streams[3] + centreAt + lanes * a);
        rows[0][2] = Vector{} + centreTap * load (streams[1] + centreAt + lanes * a);
        rows[0][3] = Vector{} + centreTap * load (streams[4] + centreAt + lanes * a);
        for (int b = 0; b < numBranches; ++b)
        {
            // Second level: each of the first level's three filters (even taps on the even
            // samples, odd taps on the odd samples, their sums on the sums) makes its even and
            // odd outputs from its three sub-filters.
            const Vector evenEven = p[0][b][a] + delayed (carry.x2Part[b], p[1][b][a]);
            const Vector evenOdd = (p[2][b][a] - p[0][b][a]) - p[1][b][a];
            const Vector oddEven = p[3][b][a] + delayed (carry.x3Part[b], p[4][b][a]);
            const Vector oddOdd = (p[5][b][a] - p[3][b][a]) - p[4][b][a];
            const Vector sumEven = p[6][b][a] + delayed (carry.oddSumPart[b], p[7][b][a]);
            const Vector sumOdd = (p[8][b][a] - p[6][b][a]) - p[7][b][a];
            // First level.
            rows[b + 1][0] = evenEven + delayed (carry.oddOutput[b], oddOdd);
            rows[b + 1][1] = (sumEven - evenEven) - oddEven;
            rows[b + 1][2] = evenOdd + oddEven;
            rows[b + 1][3] = (sumOdd - evenOdd) - oddOdd;
            carry.x2Part[b] = p[1][b][a];
            carry.x3Part[b] = p[4][b][a];
            carry.oddSumPart[b] = p[7][b][a];
            carry.oddOutput[b] = oddOdd;
        }
        storeGroups (rows, firstGroup + lanes * a, phase, numOutputs, output);
    }
}

void sse2Groups (const FastFirUpsamplingKernel::Taps& taps, const float* signal, int numOutputs, unsigned position,
                 float* output) noexcept
{
    if (numOutputs <= 0)
        return;
    const int phase = static_cast<int> (position % 4u);
    const int length = 2 * taps.halfLength;
    const int subLength = taps.subLength;
    // x_i[n], the input of output i of group n (the window's newest), is x[4n + i].
    const float* const x = signal + length - 1 - phase;
    const int numGroups = (numOutputs + phase + 3) / 4;

    alignas (64) float streams[FastFirUpsamplingKernel::numStreams][streamCapacity];
    Carry carry;
    for (int first = 0; first < numGroups; first += passGroups)
    {
        const int vectors = (std::min (passGroups, numGroups - first) + lanes - 1) / lanes;
        // The streams from the oldest group a sub-filter reads on: that of the vector of groups
        // before the first, subLength - 1 groups back.
        const int streamStart = first - subLength - lanes;
        makeStreams (x + 4 * streamStart, lanes * vectors + subLength + 2 * lanes, streams);
        const int at = first - streamStart;
        // From the vector before the first on in a call's first pass.
        int v = first == 0 ? -1 : 0;
        const auto runNext = [&]<int A>() noexcept
        {
            runVectors<A> (taps, streams, at + lanes * v, first + lanes * v, phase, numOutputs, output, carry, v < 0);
            v += A;
        };
        while (vectors - v >= accumulators + 2 || vectors - v == accumulators)
            runNext.template operator()<accumulators>();
        while (vectors - v > 0)
            runNext.template operator()<2>();
    }
}
} // namespace
#endif

namespace FastFirUpsamplingKernel
{
#if defined(__x86_64__)
const Function sse2 = &sse2Groups;
#else
const Function sse2 = nullptr;
#endif

Function fastest (int ratio, int halfLength) noexcept
{
#if defined(__x86_64__)
    // Measured at the baseline: half length 48 about a sixth faster than the mirrored kernel, 16 (the
    // short filter that only feeds a true-peak reading) slower, its sub-filters too short to carry
    // the streams, sums and transposes around them.
    if (takes (ratio, halfLength) && halfLength >= minHalfLengthThatPays &&
        simd::activeLevel() == simd::Level::baseline)
        return sse2;
#else
    static_cast<void> (ratio);
    static_cast<void> (halfLength);
#endif
    return nullptr;
}
} // namespace FastFirUpsamplingKernel

} // namespace kolu
