// The downsampler's fast FIR kernel (FastFirKernels.h) in transposed form: the streams of each branch, then the
// sub-filters of one kind of all three branches into one sum, then the sums after the sub-filters once.
#include "resampling/FastFirStreams.h"

#pragma GCC diagnostic ignored "-Wpsabi" // vectors pass only between functions inlined into the kernel

namespace kolu
{
namespace fastFir
{
namespace
{
using FastFirDownsamplingKernel::Carry;
using DownTaps = FastFirDownsamplingKernel::Taps;
// Groups per pass; a pass's streams and sub-filter outputs are kept in the work area. A pass takes the groups of
// the resampler's chunks of 512 outputs at once (measured: about 7 % faster than half the size).
constexpr int passGroups = 68;
// Vectors of groups whose sub-filters run together: as many independent sums (an add waits three cycles for the
// one before, two start every cycle), with the tap and the product within SSE2's 16 registers. The first block
// of a pass takes one vector more, the one before its first, unless the carry holds what it hands on.
constexpr int maxBlockVectors = 9;
// Stream slots before the pass's first group: the sub-filters of the vector before reach subLength - 1 groups
// further back. The sub-filters' outputs keep the vector before the first.
constexpr int streamCapacity = maxSubLength + lanes + passGroups + lanes;
constexpr int sumsBefore = lanes;
constexpr int sumsCapacity = sumsBefore + passGroups + lanes;
// Group indices are positions over the group length, modulo 2^32 / groupLength.
constexpr unsigned groupMask = ~0u / groupLength;

typedef float Streams[numBranches][numStreams][streamCapacity];
typedef float Sums[numStreams][sumsCapacity];
// The sums start on a cache line of their own in the work area, after the streams.
constexpr std::size_t sumsOffset = (sizeof (Streams) / sizeof (float) + 15) / 16 * 16;
constexpr std::size_t workFloats = sumsOffset + sizeof (Sums) / sizeof (float);

#if defined(__x86_64__)
// The streams whose sub-filter outputs a group takes from its predecessor: the odd part (e = 1) of every
// second-level stream t, and all three parts of x2, x1, x3, x1 + x3 and x2 + x3 (t = 1, 3, 4, 5, 7), whose outputs
// at the odd half of the group before are delayed terms of the second level.
constexpr bool isCarried (int s)
{
    const int t = s / 3;
    return s % 3 == 1 || t == 1 || t == 3 || t == 4 || t == 5 || t == 7;
}

// Stream s's sub-filter outputs summed over the branches, for A vectors of groups from slot `at` on, into `target`:
// branch by branch, j in order, the branch's tap j of stream s times the stream at the group less j.
template <int A>
[[gnu::always_inline]] inline void runStream (const Vector* taps, int subLength, const Streams& streams, int s, int at,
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
            const Vector tap = simd::loadIntoRegister<Vector> (t + j);
#pragma GCC unroll 16
            for (int a = 0; a < A; ++a)
                sums[a] += tap * simd::load<Vector> (x + lanes * a - j);
        }
    }
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a)
        store (target + lanes * a, sums[a]);
}

template <int... counts>
[[gnu::always_inline]] inline void runStreamFor (int count, const Vector* taps, int subLength, const Streams& streams,
                                                 int s, int at, float* target,
                                                 std::integer_sequence<int, counts...>) noexcept
{
    (void) ((count == counts + 1 ? (runStream<counts + 1> (taps, subLength, streams, s, at, target), true) : false) ||
            ...);
}

// The four outputs of the second and first levels from the second level's sub-filter outputs p and those of the
// group before delayed into p's lanes (of x2, x3 and x2 + x3, and the odd output of the odd samples' filter).
[[gnu::always_inline]] inline void firstLevels (const Vector (&p)[9], Vector x2Before, Vector x3Before,
                                                Vector oddSumBefore, Vector oddOddBefore, Vector (&y)[4]) noexcept
{
    // Second level: each of the first level's three filters (even taps on the even samples, odd taps on the odd
    // samples, their sums on the sums) makes its even and odd outputs from its three sub-filters.
    const Vector evenEven = p[0] + x2Before;
    const Vector evenOdd = (p[2] - p[0]) - p[1];
    const Vector oddEven = p[3] + x3Before;
    const Vector oddOdd = (p[5] - p[3]) - p[4];
    const Vector sumEven = p[6] + oddSumBefore;
    const Vector sumOdd = (p[8] - p[6]) - p[7];
    // First level.
    y[0] = evenEven + oddOddBefore;
    y[1] = (sumEven - evenEven) - oddEven;
    y[2] = evenOdd + oddEven;
    y[3] = (sumOdd - evenOdd) - oddOdd;
}

// The eight outputs of each group of the vector at group g of the pass from the sub-filters' outputs, plus the
// centre's product; stored where within the call.
[[gnu::always_inline]] inline void finishVector (const Sums& sums, int g, int firstOutput, Vector centreTap,
                                                 const float* centre, int numOutputs, float* output) noexcept
{
    const auto at = [&] (int s, int group) { return simd::load<Vector> (sums[s] + sumsBefore + group); };
    // Third level: the second level's sub-filter outputs at the groups' even and odd halves and the odd half before.
    Vector even[9], odd[9], oddBefore[9];
    for (int t = 0; t < 9; ++t)
    {
        const Vector q0 = at (3 * t, g), q1 = at (3 * t + 1, g), q2 = at (3 * t + 2, g);
        even[t] = q0 + at (3 * t + 1, g - 1);
        odd[t] = (q2 - q0) - q1;
        if (t == 1 || t == 3 || t == 4 || t == 5 || t == 7)
            oddBefore[t] = (at (3 * t + 2, g - 1) - at (3 * t, g - 1)) - at (3 * t + 1, g - 1);
    }
    Vector y[2][4];
    firstLevels (even, oddBefore[1], oddBefore[4], oddBefore[7], (oddBefore[5] - oddBefore[3]) - oddBefore[4], y[0]);
    firstLevels (odd, even[1], even[4], even[7], (even[5] - even[3]) - even[4], y[1]);
    transpose (y[0][0], y[0][1], y[0][2], y[0][3]);
    transpose (y[1][0], y[1][1], y[1][2], y[1][3]);
    for (int l = 0; l < lanes; ++l)
        for (int half = 0; half < 2; ++half)
        {
            const int k = firstOutput + groupLength * l + 4 * half;
            const Vector values = y[half][l] + centreTap * simd::load<Vector> (centre + k);
            if (k >= 0 && k + 4 <= numOutputs)
            {
                store (output + k, values);
                continue;
            }
            float lane[4];
            store (lane, values);
            for (int i = 0; i < 4; ++i)
                if (k + i >= 0 && k + i < numOutputs)
                    output[k + i] = lane[i];
        }
}

void sse2Groups (const DownTaps& taps, Carry& carry, Work& work, const float* frames, int stride, int numOutputs,
                 unsigned position, float* output) noexcept
{
    if (numOutputs <= 0 || work.size() < workFloats)
        return;
    const int phase = static_cast<int> (position % static_cast<unsigned> (groupLength));
    const unsigned firstGroup = position / groupLength;
    const int subLength = taps.subLength;
    const int length = 2 * taps.halfLength;
    const int numGroups = (numOutputs + phase + groupLength - 1) / groupLength;
    const int streamBefore = subLength + lanes;
    const auto* const tapVectors = reinterpret_cast<const Vector*> (taps.broadcast.data());
    const Vector centreTap = Vector{} + taps.centreTap;
    // Output k = 8 g + i - phase is output i of the call's group g; its window's centre is frame k + halfLength.
    const float* const centre = frames + taps.halfLength;

    auto& streams = *reinterpret_cast<Streams*> (work.data());
    auto& sums = *reinterpret_cast<Sums*> (work.data() + sumsOffset);
    for (int first = 0; first < numGroups; first += passGroups)
    {
        const int count = std::min (passGroups, numGroups - first);
        const int numVectors = (count + lanes - 1) / lanes;
        for (int b = 0; b < numBranches; ++b)
        {
            // x_i[n] of the branch, the newest input of output i of group n, is x[8n + i]; the oldest group read,
            // subLength back from the first, starts within framesBefore of the call's frames. The slots before it
            // are read only by lanes never used: zeros.
            const float* const x = frames + (b + 1) * stride + length - 1 - phase + groupLength * first;
            for (int s = 0; s < numStreams; ++s)
                std::fill_n (streams[b][s], streamBefore - subLength, 0.0f);
            for (int n = -subLength; n < lanes * numVectors; n += lanes)
            {
                float* const slot = &streams[b][0][0] + streamBefore + n;
                splitFourGroups<true> (x + groupLength * n,
                                       [slot] (int s, Vector stream) { store (slot + s * streamCapacity, stream); });
            }
        }

        // The group before the first: from the carry where it holds that group.
        const bool carried =
            carry.isSet && carry.group == ((firstGroup + static_cast<unsigned> (first) - 1u) & groupMask);
        if (carried)
            for (int s = 0; s < numStreams; ++s)
                if (isCarried (s))
                    sums[s][sumsBefore - 1] = carry.values[s];

        const int numBlocks = (numVectors + maxBlockVectors - 1) / maxBlockVectors;
        const auto counts = std::make_integer_sequence<int, maxBlockVectors + 1>();
        for (int block = 0, v = 0; block < numBlocks; ++block)
        {
            const int size = numVectors / numBlocks + (block < numVectors % numBlocks ? 1 : 0);
            for (int s = 0; s < numStreams; ++s)
            {
                const int extra = block == 0 && !carried && isCarried (s) ? 1 : 0;
                const int group = lanes * (v - extra);
                runStreamFor (size + extra, tapVectors + s * numBranches * subLength, subLength, streams, s,
                              streamBefore + group, sums[s] + sumsBefore + group, counts);
            }
            for (int i = 0; i < size; ++i)
            {
                const int g = lanes * (v + i);
                finishVector (sums, g, groupLength * (first + g) - phase, centreTap, centre, numOutputs, output);
            }
            v += size;
        }

        // For the next pass or call: the group before its first.
        const int next = first + count < numGroups ? first + count : (phase + numOutputs) / groupLength;
        for (int s = 0; s < numStreams; ++s)
            if (isCarried (s))
                carry.values[s] = sums[s][sumsBefore + next - 1 - first];
        carry.group = (firstGroup + static_cast<unsigned> (next) - 1u) & groupMask;
        carry.isSet = true;
    }
}
#endif
} // namespace
} // namespace fastFir

namespace FastFirDownsamplingKernel
{
Taps makeTaps (const std::vector<double>& prototype, int ratio, int halfLength)
{
    if (!fastFir::takes (ratio, halfLength, 2 * groupLength))
        return {};
    // Branch b weighs the inputs with the taps of the upsampler's branch ratio - b, the newest input by the first.
    const int subLength = 2 * halfLength / groupLength;
    return fastFir::makeTaps<true> (
        prototype, halfLength, 1.0, [ratio] (int b) { return ratio - b; },
        [subLength] (int s, int j, int b) { return (s * fastFir::numBranches + b - 1) * subLength + j; });
}

#if defined(__x86_64__)
const Function sse2 = &fastFir::sse2Groups;
#else
const Function sse2 = nullptr;
#endif
Work makeWork() { return Work (fastFir::workFloats, 0.0f); }
Function fastest (int ratio, int halfLength) noexcept
{
    return fastFir::whereItPays (sse2, ratio, halfLength, 2 * groupLength);
}
} // namespace FastFirDownsamplingKernel

} // namespace kolu
