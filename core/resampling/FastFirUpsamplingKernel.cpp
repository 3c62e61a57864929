// The upsampler's fast FIR kernel (FastFirKernels.h) in direct form: the 27 streams of a pass of groups are made
// once for all three branches, and each stream vector loaded is multiplied into every branch's sub-filter sums.
#include "resampling/FastFirStreams.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#pragma GCC diagnostic ignored "-Wpsabi" // vectors pass only between functions inlined into the kernel

namespace kolu
{
namespace fastFir
{
namespace
{
// Groups per pass: the streams of a pass are made in the work area.
constexpr int passGroups = 128;
constexpr int streamCapacity = (passGroups + maxSubLength + lanes + 15) / 16 * 16;
using Streams = float[numStreams][streamCapacity];
using UpTaps = FastFirUpsamplingKernel::Taps;

#if defined(__x86_64__)
// Vectors of groups whose sub-filters run together, in numBranches * accumulators + accumulators + 2 of the 16
// registers: fewer than nine sums would wait for each other (an add takes three cycles, two start per cycle).
constexpr int accumulators = 3;

// tap * value, the multiplication reading the tap from memory: without VEX a product of two live factors costs a
// register copy and two register reads of the six or so per cycle; a load is one of two per cycle. The kernel is
// built for SSE2 alone and runs at every level as a function of its own, entered with the upper halves of the vector
// registers clean (code built for AVX clears them before it calls or returns), so its one encoding costs no
// processor a transition.
[[gnu::always_inline]] inline Vector timesTapInMemory (Vector value, const Vector& tap) noexcept
{
    __asm__("mulps %1, %0" : "+x"(value) : "m"(tap));
    return value;
}

// The lanes of the group before each of current's: the last of previous, then current's first three. Two
// shuffles: GCC makes the permutation written as one into six, through general registers.
[[gnu::always_inline]] inline Vector delayed (Vector previous, Vector current) noexcept
{
    const __m128 joint = _mm_shuffle_ps (previous, current, _MM_SHUFFLE (0, 0, 3, 3));
    return _mm_shuffle_ps (joint, current, _MM_SHUFFLE (2, 1, 2, 0));
}

// The stream made of phase p alone.
constexpr int streamOfPhase (int p) noexcept { return 9 * (p & 1) + 3 * ((p >> 1) & 1) + ((p >> 2) & 1); }

// The sub-filters' outputs for A vectors of groups from stream index `at` on: p[s][b][a] is the sum over j in
// order of tap j of stream s of branch b times the stream at at + 4a - j, starting from the product of tap 0.
template <int A>
[[gnu::always_inline]] inline void runSubFilters (const Vector* taps, int subLength, const Streams& streams, int at,
                                                  Vector (&p)[numStreams][numBranches][A]) noexcept
{
    for (int s = 0; s < numStreams; ++s)
    {
        const float* const x = streams[s] + at;
        const Vector* const t = taps + s * subLength * numBranches;
        Vector sums[numBranches][A];
        {
            Vector v[A];
#pragma GCC unroll 4
            for (int a = 0; a < A; ++a)
                v[a] = simd::load<Vector> (x + lanes * a);
#pragma GCC unroll 4
            for (int b = 0; b < numBranches; ++b)
#pragma GCC unroll 4
                for (int a = 0; a < A; ++a)
                    sums[b][a] = t[b] * v[a];
        }
#pragma GCC unroll 4
        for (int j = 1; j < subLength; ++j)
        {
            // Two branches' taps loaded once, the last one's read by each of its products: the best mix measured
            // (about 6 % faster than every tap loaded once).
            Vector v[A];
#pragma GCC unroll 4
            for (int a = 0; a < A; ++a)
                v[a] = simd::load<Vector> (x - j + lanes * a);
#pragma GCC unroll 4
            for (int b = 0; b < numBranches - 1; ++b)
#pragma GCC unroll 4
                for (int a = 0; a < A; ++a)
                    sums[b][a] += t[j * numBranches + b] * v[a];
#pragma GCC unroll 4
            for (int a = 0; a < A; ++a)
                sums[numBranches - 1][a] += timesTapInMemory (v[a], t[j * numBranches + numBranches - 1]);
        }
        for (int b = 0; b < numBranches; ++b)
            for (int a = 0; a < A; ++a)
                p[s][b][a] = sums[b][a];
    }
}

// What a vector of groups needs of the one before: the last member of each split's odd result, at each level.
struct Carry
{
    Vector inner[numBranches][9], middle[numBranches][3], outer[numBranches];
};

// The 2K outputs of a split from the K outputs of its even (e), odd (o) and difference (d) parts:
// output 2i = e_i + (o delayed by one of its samples)_i, output 2i + 1 = (e_i + o_i) - d_i.
template <int K>
[[gnu::always_inline]] inline void join (const Vector (&e)[K], const Vector (&o)[K], const Vector (&d)[K],
                                         Vector& carry, Vector (&out)[2 * K]) noexcept
{
    for (int i = 0; i < K; ++i)
    {
        out[2 * i] = e[i] + (i == 0 ? delayed (carry, o[K - 1]) : o[i - 1]);
        out[2 * i + 1] = (e[i] + o[i]) - d[i];
    }
    carry = o[K - 1];
}

// Stores the eight outputs of each group first .. first + 3 (rows[b][i]: branch b of output i, a lane per group)
// at output[4k + b] for k = 8 group + i - phase within 0 .. numOutputs - 1.
[[gnu::always_inline]] inline void storeGroups (Vector (&rows)[4][groupLength], int first, int phase, int numOutputs,
                                                float* output) noexcept
{
    for (int i = 0; i < groupLength; ++i)
        transpose (rows[0][i], rows[1][i], rows[2][i], rows[3][i]);
    // rows[l][i]: the branches of output i of group first + l.
    const int firstOutput = groupLength * first - phase;
    const bool whole = firstOutput >= 0 && firstOutput + lanes * groupLength <= numOutputs;
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < groupLength; ++i)
        {
            const int k = firstOutput + groupLength * l + i;
            if (whole || (k >= 0 && k < numOutputs))
                store (output + 4 * k, rows[l][i]);
        }
}

// What the group before a call's first hands on, alone with the branches side by side: the same operations on the
// same samples as in a vector. Each carried value is an odd output, which takes nothing from the groups before.
[[gnu::always_inline]] inline void startCarry (const UpTaps& taps, const Streams& streams, int at,
                                               Carry& carry) noexcept
{
    const int subLength = taps.subLength;
    const auto* const t = reinterpret_cast<const Vector*> (taps.byBranch.data());
    Vector q[numStreams];
    for (int s = 0; s < numStreams; ++s)
    {
        const float* const x = streams[s] + at;
        Vector sum = t[s * subLength] * _mm_set1_ps (x[0]);
        for (int j = 1; j < subLength; ++j)
            sum += t[s * subLength + j] * _mm_set1_ps (x[-j]);
        q[s] = sum;
    }
    // The odd outputs of the third split, and the last odd output of the second split's odd part.
    Vector innerOdd[9];
    for (int n = 0; n < 9; ++n)
        innerOdd[n] = (q[3 * n] + q[3 * n + 1]) - q[3 * n + 2];
    const Vector outerOdd = (innerOdd[3] + innerOdd[4]) - innerOdd[5];
    // Branch b's value in every lane.
    const auto laneOf = [] (Vector value, int b) { return Vector{ value[b], value[b], value[b], value[b] }; };
    for (int b = 0; b < numBranches; ++b)
    {
        for (int n = 0; n < 9; ++n)
            carry.inner[b][n] = laneOf (q[3 * n + 1], b);
        for (int n = 0; n < 3; ++n)
            carry.middle[b][n] = laneOf (innerOdd[3 * n + 1], b);
        carry.outer[b] = laneOf (outerOdd, b);
    }
}

template <int A>
[[gnu::always_inline]] inline void runVectors (const UpTaps& taps, const Streams& streams, int at, int firstGroup,
                                               int phase, int numOutputs, float* output, Carry& carry) noexcept
{
    Vector p[numStreams][numBranches][A];
    runSubFilters<A> (reinterpret_cast<const Vector*> (taps.broadcast.data()), taps.subLength, streams, at, p);
    const Vector centreTap = Vector{} + taps.centreTap;
    // The centre's input, halfLength before the newest input of the window, lies halfLength / 8 groups back.
    const int centreAt = at - taps.halfLength / groupLength;
    for (int a = 0; a < A; ++a)
    {
        Vector rows[4][groupLength];
        for (int b = 0; b < numBranches; ++b)
        {
            // The third split's outputs from the sub-filters, the second's from those, the branch's from the second's.
            Vector inner[9][2];
            for (int n = 0; n < 9; ++n)
                join<1> ({ p[3 * n][b][a] }, { p[3 * n + 1][b][a] }, { p[3 * n + 2][b][a] }, carry.inner[b][n],
                         inner[n]);
            Vector middle[3][4];
            for (int n = 0; n < 3; ++n)
                join<2> (inner[3 * n], inner[3 * n + 1], inner[3 * n + 2], carry.middle[b][n], middle[n]);
            join<4> (middle[0], middle[1], middle[2], carry.outer[b], rows[b + 1]);
        }
        for (int i = 0; i < groupLength; ++i)
            rows[0][i] = Vector{} + centreTap * simd::load<Vector> (streams[streamOfPhase (i)] + centreAt + lanes * a);
        storeGroups (rows, firstGroup + lanes * a, phase, numOutputs, output);
    }
}

void sse2Groups (const UpTaps& taps, Work& work, const float* signal, int numOutputs, unsigned position,
                 float* output) noexcept
{
    if (numOutputs <= 0 || work.size() < sizeof (Streams) / sizeof (float))
        return;
    const int phase = static_cast<int> (position % static_cast<unsigned> (groupLength));
    const int subLength = taps.subLength;
    // x_i[n], the input of output i of group n (the window's newest), is x[8n + i].
    const float* const x = signal + 2 * taps.halfLength - 1 - phase;
    const int numGroups = (numOutputs + phase + groupLength - 1) / groupLength;

    auto& streams = *reinterpret_cast<Streams*> (work.data());
    Carry carry;
    for (int first = 0; first < numGroups; first += passGroups)
    {
        const int vectors = (std::min (passGroups, numGroups - first) + lanes - 1) / lanes;
        // The streams from the oldest group a sub-filter reads on: the group before the first, subLength - 1
        // groups back; each split made once for the streams that share it.
        const int streamStart = first - subLength;
        for (int n = 0; n < lanes * vectors + subLength; n += lanes)
            splitFourGroups<false> (x + groupLength * (streamStart + n),
                                    [&] (int s, Vector stream) { store (streams[s] + n, stream); });
        const int at = first - streamStart;
        if (first == 0)
            startCarry (taps, streams, at - 1, carry);
        int v = 0;
        const auto runNext = [&]<int A>() noexcept
        {
            runVectors<A> (taps, streams, at + lanes * v, first + lanes * v, phase, numOutputs, output, carry);
            v += A;
        };
        while (vectors - v >= accumulators + 2 || vectors - v == accumulators)
            runNext.template operator()<accumulators>();
        while (vectors - v > 0)
            runNext.template operator()<2>();
    }
}
#endif
} // namespace
} // namespace fastFir

namespace FastFirUpsamplingKernel
{
Taps makeTaps (const std::vector<double>& prototype, int ratio, int halfLength)
{
    Taps taps;
    if (!fastFir::takes (ratio, halfLength, groupLength))
        return taps;
    // Tap q of branch b weighs the input q samples before the window's newest: the prototype's b + ratio q.
    const int subLength = 2 * halfLength / groupLength;
    static_cast<fastFir::Taps&> (taps) = fastFir::makeTaps<false> (
        prototype, halfLength, ratio, [] (int b) { return b; },
        [subLength] (int s, int j, int b) { return (s * subLength + j) * fastFir::numBranches + b - 1; });
    taps.byBranch.assign (static_cast<std::size_t> (fastFir::numStreams * subLength * 4), 0.0f);
    for (int sj = 0; sj < fastFir::numStreams * subLength; ++sj)
        for (int b = 0; b < fastFir::numBranches; ++b)
            taps.byBranch[static_cast<std::size_t> (sj * 4 + b)] =
                taps.broadcast[static_cast<std::size_t> ((sj * fastFir::numBranches + b) * 4)];
    return taps;
}

#if defined(__x86_64__)
const Function sse2 = &fastFir::sse2Groups;
#else
const Function sse2 = nullptr;
#endif
Work makeWork() { return Work (sizeof (fastFir::Streams) / sizeof (float), 0.0f); }
Function fastest (int ratio, int halfLength) noexcept
{
    return fastFir::whereItPays (sse2, ratio, halfLength, groupLength);
}
} // namespace FastFirUpsamplingKernel

} // namespace kolu
