// The downsampler's mirrored pairs, written once over the vector type and built per level: sums of
// tap * (signal + mirror) in the fixed order the header gives, which this file's build fuses where the
// processor has fused multiply-add.
#include "resampling/MirroredDownsamplingKernel.h"
#include "resampling/MirroredWindows.h"

#include "simd/LevelChoice.h"
#include "simd/Vectors.h"

#pragma GCC diagnostic ignored "-Wpsabi" // vectors pass only between functions inlined into one kernel

#include <algorithm>
#include <utility>

namespace kolu
{

namespace
{
using MirroredDownsamplingKernel::Pair;
using MirroredDownsamplingKernel::residueStride;
// simd::loadIntoRegister written here again: through the shared one GCC allocates the AVX-512 kernel's registers
// differently, and it ran 10 to 15 % slower (measured, GCC 12).
template <typename Vector>
[[gnu::always_inline]] inline Vector loadIntoRegister (const float* x) noexcept
{
    Vector value;
    __builtin_memcpy (&value, x, sizeof (Vector));
#if defined(__x86_64__) && !defined(__clang__)
    __asm__("" : "+v"(value));
#endif
    return value;
}

// The first `valid` outputs of a block (all of them when it is whole).
template <typename Vector, int A>
[[gnu::always_inline]] inline void storeBlock (const Vector (&sums)[A], float* output, int valid) noexcept
{
    constexpr int blockLength = A * simd::lanesOf<Vector>;
    if (valid >= blockLength)
    {
        __builtin_memcpy (output, sums, sizeof (sums));
        return;
    }
    float results[blockLength];
    __builtin_memcpy (results, sums, sizeof (results));
    std::copy (results, results + valid, output);
}

// The taps j = r, r + residueStride, ... (count of them) of one pair into a block of
// numAccumulators vectors of outputs. Accumulator a needs, for step b, the input vectors starting
// at x + (a + S b) L and y + (a - S b) L (L lanes, S = residueStride / L): from one step to the
// next both windows of vectors move by S, so each input vector is loaded once and serves up to
// numAccumulators adds. Written out for a count known at compile time, the moves between the
// windows are only renamed registers.
template <typename Vector, int numAccumulators, int count>
[[gnu::always_inline]] inline void addMirroredRun (Vector (&sum)[numAccumulators], const float* taps, const float* x,
                                                   const float* y) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    constexpr int shift = residueStride / lanes;
    constexpr int A = numAccumulators;
    static_assert (residueStride % lanes == 0, "a step must move by whole vectors");

    Vector v[A], w[A];
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a)
    {
        v[a] = loadIntoRegister<Vector> (x + a * lanes);
        w[a] = loadIntoRegister<Vector> (y + a * lanes);
    }
#pragma GCC unroll 16
    for (int b = 0; b < count; ++b)
    {
        const float tap = taps[b * residueStride];
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
            sum[a] += tap * (v[a] + w[a]); // the tap is broadcast; one fused multiply-add where the target has it
        if (b + 1 == count)
            break;
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
            v[a] = a + shift < A ? v[a + shift] : loadIntoRegister<Vector> (x + (a + shift * (b + 1)) * lanes);
#pragma GCC unroll 16
        for (int a = A - 1; a >= 0; --a)
            w[a] = a - shift >= 0 ? w[a - shift] : loadIntoRegister<Vector> (y + (a - shift * (b + 1)) * lanes);
    }
}

// The run for a count not known at compile time: up to maxRun taps at a time, each part written
// out for its count. The order of the terms is that of one run over all of them.
template <typename Vector, int numAccumulators, int... counts>
[[gnu::always_inline]] inline void addMirroredRunOf (int count, Vector (&sum)[numAccumulators], const float* taps,
                                                     const float* x, const float* y,
                                                     std::integer_sequence<int, counts...>) noexcept
{
    constexpr int maxRun = static_cast<int> (sizeof...(counts));
    for (; count > maxRun; count -= maxRun)
    {
        addMirroredRun<Vector, numAccumulators, maxRun> (sum, taps, x, y);
        taps += maxRun * residueStride;
        x += maxRun * residueStride;
        y -= maxRun * residueStride;
    }
    (void) ((count == counts + 1 ? (addMirroredRun<Vector, numAccumulators, counts + 1> (sum, taps, x, y), true)
                                 : false) ||
            ...);
}

// Two sets of accumulators, for even and odd remainders, so that twice as many independent chains of
// multiply-adds are in flight; they are added at the end.
template <typename Vector, int numAccumulators>
[[gnu::always_inline]] inline void runMirroredBlocks (float centreTap, const float* centre, const Pair* pairs,
                                                      int numPairs, int numOutputs, float* output) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    constexpr int A = numAccumulators;
    constexpr int blockLength = lanes * A;
    static_assert (blockLength <= MirroredDownsamplingKernel::readPadding, "the block reads within the padding");
    const auto runs = std::make_integer_sequence<int, 16>();

    for (int first = 0; first < numOutputs; first += blockLength)
    {
        Vector even[A], odd[A];
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
        {
            Vector values;
            __builtin_memcpy (&values, centre + first + a * lanes, sizeof (Vector));
            even[a] = centreTap * values;
            odd[a] = Vector{};
        }
        for (int s = 0; s < numPairs; ++s)
        {
            const float* const taps = pairs[s].taps;
            const float* const x = pairs[s].signal + first;
            const float* const y = pairs[s].mirror + first;
            const int numTaps = pairs[s].numTaps;
            const auto countFor = [numTaps] (int r) { return (numTaps - r + residueStride - 1) / residueStride; };
            for (int r = 0; r < std::min (residueStride, numTaps); r += 2)
            {
                addMirroredRunOf (countFor (r), even, taps + r, x + r, y - r, runs);
                if (r + 1 < numTaps)
                    addMirroredRunOf (countFor (r + 1), odd, taps + r + 1, x + r + 1, y - r - 1, runs);
            }
        }
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
            even[a] += odd[a];

        storeBlock (even, output + first, numOutputs - first);
    }
}

// Without fused multiply-add a term is two adds and a multiply, and the processor's two add units are the
// floor. The unrolled runs above, with both sets and their windows live, keep most of them in memory (1.5 times
// the floor); here the even sum is made whole before the odd one, and one set of four accumulators with its
// windows (MirroredWindows, two vectors of each loaded per four terms) fits in SSE2's 16 registers: within 10 %
// of the floor (measured).
template <typename Vector, int A>
[[gnu::always_inline]] inline void runMirroredBlocksInTurn (float centreTap, const float* centre, const Pair* pairs,
                                                            int numPairs, int numOutputs, float* output) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    constexpr int blockLength = lanes * A;
    static_assert (blockLength <= MirroredDownsamplingKernel::readPadding, "the block reads within the padding");
    for (int first = 0; first < numOutputs; first += blockLength)
    {
        Vector even[A], sum[A];
        for (int a = 0; a < A; ++a)
            sum[a] = centreTap * simd::load<Vector> (centre + first + a * lanes);
        for (int parity = 0; parity < 2; ++parity)
        {
            if (parity == 1)
                for (int a = 0; a < A; ++a)
                {
                    even[a] = sum[a];
                    sum[a] = Vector{};
                }
            for (int s = 0; s < numPairs; ++s)
                for (int r = parity; r < std::min (residueStride, pairs[s].numTaps); r += 2)
                {
                    MirroredWindows<Vector, A, residueStride / lanes, float> run{
                        sum,
                        pairs[s].taps + r,
                        residueStride,
                        pairs[s].signal + first + r,
                        pairs[s].mirror + first - r,
                        (pairs[s].numTaps - r + residueStride - 1) / residueStride
                    };
                    run.run();
                }
        }
        for (int a = 0; a < A; ++a)
            sum[a] = even[a] + sum[a];
        storeBlock (sum, output + first, numOutputs - first);
    }
}

void portableKernel (float centreTap, const float* centre, const Pair* pairs, int numPairs, int numOutputs,
                     float* output) noexcept
{
    runMirroredBlocksInTurn<simd::Float4, 4> (centreTap, centre, pairs, numPairs, numOutputs, output);
}

#if defined(__x86_64__)
// Three accumulators per set, as fast as four whose surplus goes to memory (measured).
[[gnu::target ("avx2,fma")]] void avx2FmaKernel (float centreTap, const float* centre, const Pair* pairs, int numPairs,
                                                 int numOutputs, float* output) noexcept
{
    runMirroredBlocks<simd::Float8, 3> (centreTap, centre, pairs, numPairs, numOutputs, output);
}

// 256-bit vectors with AVX-512's 32 registers (512-bit ones slow the clock for the limiter after them):
// eight accumulators per set; four or six measured 20 and 15 % slower.
[[gnu::target ("avx512f,avx512vl")]] void avx512Kernel (float centreTap, const float* centre, const Pair* pairs,
                                                        int numPairs, int numOutputs, float* output) noexcept
{
    runMirroredBlocks<simd::Float8, 8> (centreTap, centre, pairs, numPairs, numOutputs, output);
}
#endif
} // namespace

namespace MirroredDownsamplingKernel
{
const Function portable = &portableKernel;
#if defined(__x86_64__)
const Function avx2Fma = &avx2FmaKernel;
const Function avx512 = &avx512Kernel;
#else
const Function avx2Fma = nullptr;
const Function avx512 = nullptr;
#endif

bool runsOnThisProcessor (Function kernel) noexcept
{
    return simd::runsAtActiveLevel (kernel, portable, avx2Fma, avx512);
}

Function fastest() noexcept { return simd::fastestOf (portable, avx2Fma, avx512); }
} // namespace MirroredDownsamplingKernel

} // namespace kolu
