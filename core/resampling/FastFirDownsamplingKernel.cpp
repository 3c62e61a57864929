#include "resampling/FastFirDownsamplingKernel.h"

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

namespace FastFirDownsamplingKernel
{
bool takes (int ratio, int halfLength) noexcept
{
    return ratio == ratioTaken && halfLength > 0 && halfLength <= maxHalfLength && halfLength % (2 * groupLength) == 0;
}

Taps makeTaps (const std::vector<double>& prototype, int ratio, int halfLength)
{
    Taps taps;
    if (!takes (ratio, halfLength))
        return taps;
    const int length = 2 * halfLength;
    const int last = 2 * ratio * halfLength;
    taps.numBranches = ratio - 1;
    taps.halfLength = halfLength;
    taps.subLength = length / groupLength;
    // Branch 0 weighs the input at the window's centre only.
    taps.centreTap = static_cast<float> (prototype[static_cast<std::size_t> (halfLength * ratio)]);
    taps.broadcast.assign (static_cast<std::size_t> (numStreams * taps.subLength * taps.numBranches * 4), 0.0f);
    for (int b = 1; b <= taps.numBranches; ++b)
    {
        // Branch b weighs input j of its phase of the window (j < length) by the prototype's tap
        // last - (b + ratio j); tap q of h weighs the input q before the newest, j = length - 1 - q.
        std::vector<double> h (static_cast<std::size_t> (length));
        for (int q = 0; q < length; ++q)
            h[static_cast<std::size_t> (q)] =
                prototype[static_cast<std::size_t> (last - (b + ratio * (length - 1 - q)))];
        for (int s = 0; s < numStreams; ++s)
            for (int j = 0; j < taps.subLength; ++j)
            {
                const auto tap = static_cast<float> (subFilterTap (h, s, j));
                const auto place = static_cast<std::size_t> (((s * taps.numBranches + b - 1) * taps.subLength + j) * 4);
                std::fill_n (taps.broadcast.begin() + static_cast<std::ptrdiff_t> (place), 4, tap);
            }
    }
    return taps;
}
} // namespace FastFirDownsamplingKernel

#if defined(__x86_64__)
#include <xmmintrin.h>

namespace
{
typedef float Vector __attribute__ ((vector_size (16)));
constexpr int lanes = 4;

// Groups per pass: the streams and the sub-filters' outputs of a pass are kept on the stack.
constexpr int passGroups = 128;
// Vectors of groups whose sub-filters run together: as many independent sums, each of whose adds
// waits three cycles for the one before while two adds start every cycle; with the tap and the
// product, within SSE2's 16 registers. The first block of a pass takes one vector more, the one
// before its first, for the kinds the next groups take from their predecessors.
constexpr int maxBlockVectors = 8;
constexpr int maxSubLength = maxHalfLength / 2;
// Stream slots before the pass's first group: the sub-filters of the vector before reach
// subLength - 1 groups further back.
constexpr int maxStreamBefore = maxSubLength + lanes;
constexpr int streamCapacity = maxStreamBefore + passGroups + lanes;
// Slots of the sub-filters' outputs before the pass's first group: the vector before it.
constexpr int sumsBefore = lanes;
constexpr int sumsCapacity = sumsBefore + passGroups + lanes;

typedef float Streams[numBranches][FastFirDownsamplingKernel::numStreams][streamCapacity];
typedef float Sums[FastFirDownsamplingKernel::numStreams][sumsCapacity];

[[gnu::always_inline]] inline Vector load (const float* x) noexcept
{
    Vector value;
    __builtin_memcpy (&value, x, sizeof (Vector));
    return value;
}

// Loads a vector and keeps it in a register: without the empty statement GCC folds the load into
// every multiply that uses it.
[[gnu::always_inline]] inline Vector loadIntoRegister (const float* x) noexcept
{
    Vector value = load (x);
#if !defined(__clang__)
    __asm__("" : "+x"(value));
#endif
    return value;
}

[[gnu::always_inline]] inline void store (float* target, Vector value) noexcept
{
    __builtin_memcpy (target, &value, sizeof (Vector));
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

// The nine streams of one branch for the groups from..to - 1 of the pass (multiples of four, slots
// counted from `before` groups before the pass's first), group n from x[4n .. 4n + 3].
[[gnu::always_inline]] inline void makeStreams (const float* x, int from, int to, int before,
                                                float (&streams)[FastFirDownsamplingKernel::numStreams][streamCapacity])
{
    for (int n = from; n < to; n += lanes)
    {
        Vector x0 = load (x + 4 * n), x1 = load (x + 4 * n + 4), x2 = load (x + 4 * n + 8), x3 = load (x + 4 * n + 12);
        transpose (x0, x1, x2, x3);
        const Vector evenSum = x0 + x1, oddSum = x2 + x3;
        float* const slot = &streams[0][0] + before + n;
        store (slot + 0 * streamCapacity, x0);
        store (slot + 1 * streamCapacity, x2);
        store (slot + 2 * streamCapacity, x0 + x2);
        store (slot + 3 * streamCapacity, x1);
        store (slot + 4 * streamCapacity, x3);
        store (slot + 5 * streamCapacity, x1 + x3);
        store (slot + 6 * streamCapacity, evenSum);
        store (slot + 7 * streamCapacity, oddSum);
        store (slot + 8 * streamCapacity, evenSum + oddSum);
    }
}

// The sub-filter outputs of kind s, summed over the branches, for A vectors of groups from slot
// `at` of the streams on, into sums from `target` on: the sum over the branches in order, over j in
// order, of tap j of stream s of the branch times the stream at the group less j.
template <int A>
[[gnu::always_inline]] inline void runKind (const Vector* taps, int subLength, const Streams& streams, int s, int at,
                                            float* target) noexcept
{
    Vector sums[A] = {};
    for (int b = 0; b < numBranches; ++b)
    {
        const float* const x = streams[b][s] + at;
        const Vector* const t = taps + b * subLength;
#pragma GCC unroll 2
        for (int j = 0; j < subLength; ++j)
        {
            const Vector tap = loadIntoRegister (reinterpret_cast<const float*> (t + j));
#pragma GCC unroll 16
            for (int a = 0; a < A; ++a)
                sums[a] += tap * load (x + lanes * a - j);
        }
    }
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a)
        store (target + lanes * a, sums[a]);
}

template <int... counts>
[[gnu::always_inline]] inline void runKindOf (int count, const Vector* taps, int subLength, const Streams& streams,
                                              int s, int at, float* target,
                                              std::integer_sequence<int, counts...>) noexcept
{
    (void) ((count == counts + 1 ? (runKind<counts + 1> (taps, subLength, streams, s, at, target), true) : false) ||
            ...);
}

// Whether the groups after take the sub-filter outputs of kind s of their predecessor.
constexpr bool isCarried (int s) { return s == 1 || s == 3 || s == 4 || s == 5 || s == 7; }

// The four outputs of each group of the vector at group g of the pass (g counted from the pass's
// first) from the sub-filters' outputs, plus the centre's product; stored where within the call.
[[gnu::always_inline]] inline void finishVector (const Sums& sums, int g, int firstOutput, Vector centreTap,
                                                 const float* centre, int numOutputs, float* output) noexcept
{
    const auto at = [&] (int s, int group) { return load (sums[s] + sumsBefore + group); };
    const Vector p0 = at (0, g), p1 = at (1, g), p2 = at (2, g), p3 = at (3, g), p4 = at (4, g), p5 = at (5, g),
                 p6 = at (6, g), p7 = at (7, g), p8 = at (8, g);
    // Second level: each of the first level's three filters (even taps on the even samples, odd
    // taps on the odd samples, their sums on the sums) makes its even and odd outputs from its
    // three sub-filters; the delayed terms are the sub-filters' outputs of the group before.
    const Vector evenEven = p0 + at (1, g - 1);
    const Vector evenOdd = (p2 - p0) - p1;
    const Vector oddEven = p3 + at (4, g - 1);
    const Vector oddOdd = (p5 - p3) - p4;
    const Vector oddOddBefore = (at (5, g - 1) - at (3, g - 1)) - at (4, g - 1);
    const Vector sumEven = p6 + at (7, g - 1);
    const Vector sumOdd = (p8 - p6) - p7;
    // First level.
    Vector y0 = evenEven + oddOddBefore;
    Vector y1 = (sumEven - evenEven) - oddEven;
    Vector y2 = evenOdd + oddEven;
    Vector y3 = (sumOdd - evenOdd) - oddOdd;
    transpose (y0, y1, y2, y3);
    const Vector rows[4]{ y0, y1, y2, y3 };
    for (int l = 0; l < lanes; ++l)
    {
        const int k = firstOutput + 4 * l;
        const Vector y = rows[l] + centreTap * load (centre + k);
        if (k >= 0 && k + 4 <= numOutputs)
        {
            store (output + k, y);
            continue;
        }
        float values[4];
        store (values, y);
        for (int i = 0; i < 4; ++i)
            if (k + i >= 0 && k + i < numOutputs)
                output[k + i] = values[i];
    }
}

void sse2Groups (const FastFirDownsamplingKernel::Taps& taps, const float* frames, int stride, int numOutputs,
                 unsigned position, float* output) noexcept
{
    if (numOutputs <= 0)
        return;
    const int phase = static_cast<int> (position % 4u);
    const int subLength = taps.subLength;
    const int length = 2 * taps.halfLength;
    const int numGroups = (numOutputs + phase + 3) / 4;
    const int streamBefore = subLength + lanes;
    const auto* const tapVectors = reinterpret_cast<const Vector*> (taps.broadcast.data());
    const Vector centreTap = Vector{} + taps.centreTap;
    // Output k of the call is output 4 g + i of group g (counting from the call's first group),
    // k = 4 g + i - phase; the centre of its window is frame k + halfLength of branch 0.
    const float* const centre = frames + taps.halfLength;

    alignas (64) Streams streams;
    alignas (64) Sums sums;
    for (int first = 0; first < numGroups; first += passGroups)
    {
        const int numVectors = (std::min (passGroups, numGroups - first) + lanes - 1) / lanes;
        for (int b = 0; b < numBranches; ++b)
        {
            // x_i[n] of the branch, the newest input of output i of group n, is x[4n + i]; the
            // oldest group read, subLength back from the first, starts within framesBefore of the
            // call's frames. The slots before it are only read by the lanes of the vector before
            // the pass's first that are never used: zeros.
            const float* const x = frames + (b + 1) * stride + length - 1 - phase + 4 * first;
            for (int s = 0; s < FastFirDownsamplingKernel::numStreams; ++s)
                std::fill_n (streams[b][s], streamBefore - subLength, 0.0f);
            makeStreams (x, -subLength, lanes * numVectors, streamBefore, streams[b]);
        }

        const int numBlocks = (numVectors + maxBlockVectors - 1) / maxBlockVectors;
        const auto counts = std::make_integer_sequence<int, maxBlockVectors + 1>();
        for (int block = 0, v = 0; block < numBlocks; ++block)
        {
            const int size = numVectors / numBlocks + (block < numVectors % numBlocks ? 1 : 0);
            for (int s = 0; s < FastFirDownsamplingKernel::numStreams; ++s)
            {
                const int extra = block == 0 && isCarried (s) ? 1 : 0;
                const int group = lanes * (v - extra);
                runKindOf (size + extra, tapVectors + s * numBranches * subLength, subLength, streams, s,
                           streamBefore + group, sums[s] + sumsBefore + group, counts);
            }
            for (int i = 0; i < size; ++i)
            {
                const int g = lanes * (v + i);
                const int firstOutput = 4 * (first + g) - phase;
                finishVector (sums, g, firstOutput, centreTap, centre, numOutputs, output);
            }
            v += size;
        }
    }
}
} // namespace
#endif

namespace FastFirDownsamplingKernel
{
#if defined(__x86_64__)
const Function sse2 = &sse2Groups;
#else
const Function sse2 = nullptr;
#endif

Function fastest (int ratio, int halfLength) noexcept
{
#if defined(__x86_64__)
    if (takes (ratio, halfLength) && halfLength >= minHalfLengthThatPays &&
        simd::activeLevel() == simd::Level::baseline)
        return sse2;
#else
    static_cast<void> (ratio);
    static_cast<void> (halfLength);
#endif
    return nullptr;
}
} // namespace FastFirDownsamplingKernel

} // namespace kolu
