// The upsampler's mirrored pairs, written once over the vector type and built per level: a block's accumulators
// stay in registers across the whole window, and each mirrored pair of inputs is loaded once, its sum and
// difference multiplied into every pair's accumulators (fused where the level has fused multiply-add).
#include "resampling/MirroredUpsamplingKernel.h"
#include "resampling/MirroredWindows.h"
#include "resampling/ResamplerKernel.h"
#include "simd/Vectors.h"

#include <algorithm>
#include <utility>

#pragma GCC diagnostic ignored "-Wpsabi" // vectors pass only between functions inlined into one kernel

namespace kolu
{
namespace
{
using MirroredUpsamplingKernel::Pair;
using simd::loadIntoRegister;

// Accumulators per sum, at most eight: the registers left after `reserved`, `perAccumulator` each. The pairs
// reserve five (the window's samples, their sum and difference, a tap) and take one per sum held (S and D of each
// pair); MirroredWindows' one sum two (a tap, a sum of window vectors) and three (with a window vector each side).
constexpr int accumulators (int numRegisters, int reserved, int perAccumulator)
{
    return std::max (1, std::min (8, (numRegisters - reserved) / perAccumulator));
}

// Output of the branch on the input samples: a product rounded as the one-tap filter rounds it.
template <typename Vector>
[[gnu::always_inline]] inline Vector centreProduct (float tap, const float* x) noexcept
{
    return Vector{} + tap * loadIntoRegister<Vector> (x);
}

// Lane i of the zip of two vectors of lanes lanes: their lanes of one half (0: the lower) taken in turn.
constexpr int zipIndex (int lanes, int half, int i) { return (i % 2 == 0 ? 0 : lanes) + i / 2 + half * lanes / 2; }

template <int half, typename Vector, int... i>
[[gnu::always_inline]] inline void zipHalf (Vector& zipped, const Vector& a, const Vector& b,
                                            std::integer_sequence<int, i...>) noexcept
{
    zipped = __builtin_shufflevector (a, b, zipIndex (static_cast<int> (sizeof...(i)), half, i)...);
}

// Stores ratio rows (row b: branch b's outputs) as ratio vectors of consecutive outputs with the branches
// interleaved: log2 (ratio) rounds of zipping row i with row i + ratio / 2.
template <typename Vector, int ratio>
[[gnu::always_inline]] inline void storeInterleaved (Vector (&rows)[ratio], float* target) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    const auto laneIndices = std::make_integer_sequence<int, lanes>();
    for (int round = 1; round < ratio; round *= 2)
    {
        Vector zipped[ratio];
        for (int i = 0; i < ratio / 2; ++i)
        {
            zipHalf<0> (zipped[2 * i], rows[i], rows[i + ratio / 2], laneIndices);
            zipHalf<1> (zipped[2 * i + 1], rows[i], rows[i + ratio / 2], laneIndices);
        }
        for (int i = 0; i < ratio; ++i)
            rows[i] = zipped[i];
    }
    // One vector at a time: rows copied whole go through the stack and are read back wider, which stalls.
    for (int i = 0; i < ratio; ++i)
        simd::store (target + i * lanes, rows[i]);
}

// The other ratios up to 8, where AVX-512's two-vector permutations pay: a chain of them per output vector.
template <int ratio, int lanes, int v>
struct InterleavedLane
{
    static constexpr int vector (int i) { return (v * lanes + i) % ratio; }
    static constexpr int lane (int i) { return (v * lanes + i) / ratio; }
};

template <typename Vector, int ratio, int... v>
[[gnu::always_inline]] inline void storeChained (const Vector (&rows)[ratio], float* target,
                                                 std::integer_sequence<int, v...>) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    (simd::store (target + v * lanes, simd::gatherChained<InterleavedLane<ratio, lanes, v>> (rows)), ...);
}

// The first `valid` outputs of a block of one branch, output k to target[k * outputStride].
template <typename Vector, int A>
[[gnu::always_inline]] inline void storeBranch (const Vector (&rows)[A], float* target, int outputStride,
                                                int valid) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    float results[A * lanes];
    for (int a = 0; a < A; ++a)
        simd::store (results + a * lanes, rows[a]);
    for (int k = 0; k < valid; ++k)
        target[k * outputStride] = results[k];
}

template <typename Vector, int numRegisters, int numFull, bool withSelf, int broadcastLength, bool windowed = false>
[[gnu::always_inline]] inline void runPairBlocks (const Pair* pairs, const float* centreTap, int halfLength,
                                                  const float* signal, int numOutputs, float* output,
                                                  int outputStride) noexcept
{
    constexpr int numWithSums = numFull + (withSelf ? 1 : 0);
    constexpr int numDifferences = numFull > 0 ? numFull : 1;
    // Windows pay where the loads are as many as the adds: a single sum, the self-mirrored branch alone (ratio 2).
    // With more sums, the fewer accumulators they leave cost about what they save (measured at ratios 3 to 5).
    constexpr bool windows = windowed && numWithSums + numFull == 1;
    constexpr int A =
        windows ? accumulators (numRegisters, 2, 3) : accumulators (numRegisters, 5, numWithSums + numFull);
    constexpr int lanes = simd::lanesOf<Vector>;
    constexpr int blockLength = lanes * A;
    static_assert (blockLength <= ResamplerKernel::readPadding, "the block must not read beyond the padding");

    const float* sumTaps[numWithSums];
    const float* differenceTaps[numDifferences] = {};
    for (int f = 0; f < numWithSums; ++f)
        sumTaps[f] = pairs[f].sumTaps;
    for (int f = 0; f < numFull; ++f)
        differenceTaps[f] = pairs[f].differenceTaps;

    // Where broadcastLength is not 0 (at least halfLength), every tap is broadcast into a vector once per call
    // instead of once per block: SSE2 has no broadcast from memory, and taps held in registers take accumulators'.
    constexpr int numTapRows = broadcastLength > 0 ? numWithSums + numFull : 1;
    [[maybe_unused]] Vector broadcastTaps[numTapRows][broadcastLength > 0 ? broadcastLength : 1];
    if constexpr (broadcastLength > 0)
        for (int row = 0; row < numTapRows; ++row)
        {
            const float* const taps = row < numWithSums ? sumTaps[row] : differenceTaps[row - numWithSums];
            for (int j = 0; j < halfLength; ++j)
            {
                Vector tap{};
                for (int i = 0; i < lanes; ++i)
                    tap[i] = taps[j];
                broadcastTaps[row][j] = tap;
            }
        }

    // A call that makes every branch of the ratio in order writes a vector at a time, the branches interleaved in
    // registers, where the ratio zips (2, 4, 8) or AVX-512 permutes; otherwise a sample at a time.
    constexpr int ratio = 2 * numFull + (withSelf ? 2 : 1);
    constexpr bool zips = ratio == 2 || ratio == 4 || ratio == 8;
    constexpr bool interleavable = ratio > 1 && (zips || numRegisters >= 32);
    bool interleaves = interleavable && centreTap != nullptr && outputStride == ratio;
    for (int f = 0; f < numWithSums; ++f)
        interleaves =
            interleaves && pairs[f].branch == f + 1 && (f == numFull || pairs[f].mirrorBranch == ratio - 1 - f);

    for (int first = 0; first < numOutputs; first += blockLength)
    {
        Vector sums[numWithSums][A] = {};
        Vector differences[numDifferences][A] = {};
        const float* const left = signal + first;
        const float* const right = signal + first + 2 * halfLength - 1;
        if constexpr (windows)
        {
            static_assert (broadcastLength > 0 && numWithSums == 1 && numFull == 0, "one sum of broadcast taps");
            for (int r = 0; r < std::min (lanes, halfLength); ++r)
            {
                const int count = (halfLength - r + lanes - 1) / lanes;
                MirroredWindows<Vector, A, 1, Vector> run{ sums[0], broadcastTaps[0] + r, lanes, left + r, right - r,
                                                           count };
                run.run();
            }
        }
        else
            for (int j = 0; j < halfLength; ++j)
            {
#pragma GCC unroll 8
                for (int a = 0; a < A; ++a)
                {
                    const Vector l = loadIntoRegister<Vector> (left + j + a * lanes);
                    const Vector r = loadIntoRegister<Vector> (right - j + a * lanes);
                    const Vector s = l + r;
#pragma GCC unroll 4
                    for (int f = 0; f < numWithSums; ++f)
                    {
                        if constexpr (broadcastLength > 0)
                            sums[f][a] += broadcastTaps[f][j] * s;
                        else
                            sums[f][a] += sumTaps[f][j] * s;
                    }
                    if constexpr (numFull > 0)
                    {
                        const Vector d = l - r;
#pragma GCC unroll 4
                        for (int f = 0; f < numFull; ++f)
                        {
                            if constexpr (broadcastLength > 0)
                                differences[f][a] += broadcastTaps[numWithSums + f][j] * d;
                            else
                                differences[f][a] += differenceTaps[f][j] * d;
                        }
                    }
                }
            }

        const int valid = std::min (blockLength, numOutputs - first);
        float* const target = output + first * outputStride;
        const float* const centreSignal = signal + first + halfLength - 1;

        if constexpr (interleavable)
            if (interleaves)
            {
                // A last block that is not whole goes through a buffer, so that it is stored as the others.
                [[maybe_unused]] float partial[interleavable ? blockLength * ratio : 1];
                float* const interleaved = valid == blockLength ? target : partial;
#pragma GCC unroll 8
                for (int a = 0; a < A; ++a)
                {
                    Vector rows[ratio];
                    rows[0] = centreProduct<Vector> (*centreTap, centreSignal + a * lanes);
#pragma GCC unroll 4
                    for (int f = 0; f < numFull; ++f)
                    {
                        rows[f + 1] = sums[f][a] + differences[f][a];
                        rows[ratio - 1 - f] = sums[f][a] - differences[f][a];
                    }
                    if constexpr (withSelf)
                        rows[ratio / 2] = sums[numFull][a];
                    if constexpr (zips)
                        storeInterleaved<Vector, ratio> (rows, interleaved + a * lanes * ratio);
                    else
                        storeChained (rows, interleaved + a * lanes * ratio, std::make_integer_sequence<int, ratio>());
                }
                if (valid != blockLength)
                    std::copy (partial, partial + valid * ratio, target);
                continue;
            }

        // Otherwise a branch at a time, a sample at a time.
        if (centreTap != nullptr)
        {
            Vector centre[A];
            for (int a = 0; a < A; ++a)
                centre[a] = centreProduct<Vector> (*centreTap, centreSignal + a * lanes);
            storeBranch (centre, target, outputStride, valid);
        }
#pragma GCC unroll 4
        for (int f = 0; f < numWithSums; ++f)
        {
            if (f == numFull)
            {
                storeBranch (sums[f], target + pairs[f].branch, outputStride, valid);
                continue;
            }
            Vector plus[A], minus[A];
            for (int a = 0; a < A; ++a)
            {
                plus[a] = sums[f][a] + differences[f][a];
                minus[a] = sums[f][a] - differences[f][a];
            }
            storeBranch (plus, target + pairs[f].branch, outputStride, valid);
            storeBranch (minus, target + pairs[f].mirrorBranch, outputStride, valid);
        }
    }
}

// runPairBlocks for case 2 numFull + withSelf (1 to 7): a fold, as a lambda would lack the caller's instruction set.
template <typename Vector, int numRegisters, int broadcastLength = 0, bool windowed = false, int... cases>
[[gnu::always_inline]] inline void runPairs (const Pair* pairs, int numPairs, const float* centreTap, int halfLength,
                                             const float* signal, int numOutputs, float* output, int outputStride,
                                             std::integer_sequence<int, cases...> = {}) noexcept
{
    static_assert (MirroredUpsamplingKernel::maxPairs == 3, "one case per number of pairs");
    if constexpr (sizeof...(cases) == 0)
        runPairs<Vector, numRegisters, broadcastLength, windowed> (pairs, numPairs, centreTap, halfLength, signal,
                                                                   numOutputs, output, outputStride,
                                                                   std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 7>());
    else if (numPairs > 0)
    {
        const bool withSelf = pairs[numPairs - 1].differenceTaps == nullptr;
        const int pairCase = 2 * (numPairs - (withSelf ? 1 : 0)) + (withSelf ? 1 : 0);
        ((pairCase == cases
              ? runPairBlocks<Vector, numRegisters, cases / 2, cases % 2 == 1, broadcastLength, windowed> (
                    pairs, centreTap, halfLength, signal, numOutputs, output, outputStride)
              : (void) 0),
         ...);
    }
}

// Without fused multiply-add the adds are the floor; MirroredWindows loads each vector once per remainder instead
// of once per tap (measured: ratio 2 a quarter faster).
void portablePairs (const Pair* pairs, int numPairs, const float* centreTap, int halfLength, const float* signal,
                    int numOutputs, float* output, int outputStride) noexcept
{
    constexpr int broadcastLength = 64;
    if (halfLength <= broadcastLength)
        runPairs<simd::Float4, 16, broadcastLength, true> (pairs, numPairs, centreTap, halfLength, signal, numOutputs,
                                                           output, outputStride);
    else
        runPairs<simd::Float4, 16> (pairs, numPairs, centreTap, halfLength, signal, numOutputs, output, outputStride);
}

#if defined(__x86_64__)
[[gnu::target ("avx2,fma")]] void avx2FmaPairs (const Pair* pairs, int numPairs, const float* centreTap, int halfLength,
                                                const float* signal, int numOutputs, float* output,
                                                int outputStride) noexcept
{
    runPairs<simd::Float8, 16> (pairs, numPairs, centreTap, halfLength, signal, numOutputs, output, outputStride);
}

// 256-bit vectors with AVX-512's 32 registers: 512-bit ones slow the clock for the limiter that runs after them.
[[gnu::target ("avx512f,avx512vl")]] void avx512Pairs (const Pair* pairs, int numPairs, const float* centreTap,
                                                       int halfLength, const float* signal, int numOutputs,
                                                       float* output, int outputStride) noexcept
{
    runPairs<simd::Float8, 32> (pairs, numPairs, centreTap, halfLength, signal, numOutputs, output, outputStride);
}
#endif
} // namespace

namespace MirroredUpsamplingKernel
{
#if defined(__x86_64__)
const ResamplerKernel::Variants<Function> variants{ &portablePairs, &avx2FmaPairs, &avx512Pairs };
#else
const ResamplerKernel::Variants<Function> variants{ &portablePairs };
#endif
} // namespace MirroredUpsamplingKernel

} // namespace kolu
