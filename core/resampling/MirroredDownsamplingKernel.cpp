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

// The same run written out for a count known at compile time, the windows' moves only renamed registers;
// for a count known at run time, up to 16 taps at a time. Faster with fused multiply-add (by a fifth at
// ratio 4), slower without, where the unrolled windows no longer fit in SSE2's registers.
template <typename Vector, int A, int count>
[[gnu::always_inline]] inline void addUnrolledRun (Vector (&sum)[A], const float* taps, const float* x,
                                                   const float* y) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    constexpr int shift = residueStride / lanes;
    Vector v[A], w[A];
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a)
    {
        v[a] = simd::loadIntoRegister<Vector> (x + a * lanes);
        w[a] = simd::loadIntoRegister<Vector> (y + a * lanes);
    }
#pragma GCC unroll 16
    for (int b = 0; b < count; ++b)
    {
        const float tap = taps[b * residueStride];
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
            sum[a] += tap * (v[a] + w[a]);
        if (b + 1 == count)
            break;
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
            v[a] = a + shift < A ? v[a + shift] : simd::loadIntoRegister<Vector> (x + (a + shift * (b + 1)) * lanes);
#pragma GCC unroll 16
        for (int a = A - 1; a >= 0; --a)
            w[a] = a - shift >= 0 ? w[a - shift] : simd::loadIntoRegister<Vector> (y + (a - shift * (b + 1)) * lanes);
    }
}

template <typename Vector, int A, int... counts>
[[gnu::always_inline]] inline void addUnrolledRuns (int count, Vector (&sum)[A], const float* taps, const float* x,
                                                    const float* y, std::integer_sequence<int, counts...>) noexcept
{
    constexpr int maxRun = static_cast<int> (sizeof...(counts));
    for (; count > maxRun; count -= maxRun)
    {
        addUnrolledRun<Vector, A, maxRun> (sum, taps, x, y);
        taps += maxRun * residueStride;
        x += maxRun * residueStride;
        y -= maxRun * residueStride;
    }
    (void) ((count == counts + 1 ? (addUnrolledRun<Vector, A, counts + 1> (sum, taps, x, y), true) : false) || ...);
}

// The taps of one remainder r of a pair into sum.
template <typename Vector, int A, bool fused>
[[gnu::always_inline]] inline void addRun (Vector (&sum)[A], const Pair& pair, int first, int r) noexcept
{
    const int count = (pair.numTaps - r + residueStride - 1) / residueStride;
    if constexpr (fused)
        addUnrolledRuns (count, sum, pair.taps + r, pair.signal + first + r, pair.mirror + first - r,
                         std::make_integer_sequence<int, 16>());
    else
    {
        MirroredWindows<Vector, A, residueStride / simd::lanesOf<Vector>, float> run{
            sum, pair.taps + r, residueStride, pair.signal + first + r, pair.mirror + first - r, count
        };
        run.run();
    }
}

// Two sets of A accumulators, for the even and the odd remainders, added at the end. Without fused
// multiply-add the odd set starts only once the even one is done: one set and its windows fit in SSE2's
// 16 registers.
template <typename Vector, int A, bool fused>
[[gnu::always_inline]] inline void runMirroredBlocks (float centreTap, const float* centre, const Pair* pairs,
                                                      int numPairs, int numOutputs, float* output) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    constexpr int blockLength = lanes * A;
    static_assert (blockLength <= MirroredDownsamplingKernel::readPadding, "the block reads within the padding");

    for (int first = 0; first < numOutputs; first += blockLength)
    {
        Vector even[A], odd[A];
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
        {
            even[a] = centreTap * simd::load<Vector> (centre + first + a * lanes);
            odd[a] = Vector{};
        }
        for (int s = 0; s < numPairs; ++s)
            for (int r = 0; r < std::min (residueStride, pairs[s].numTaps); r += 2)
            {
                addRun<Vector, A, fused> (even, pairs[s], first, r);
                if (fused && r + 1 < pairs[s].numTaps)
                    addRun<Vector, A, fused> (odd, pairs[s], first, r + 1);
            }
        for (int s = 0; s < (fused ? 0 : numPairs); ++s)
            for (int r = 1; r < std::min (residueStride, pairs[s].numTaps); r += 2)
                addRun<Vector, A, fused> (odd, pairs[s], first, r);
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
            even[a] += odd[a];

        const int valid = std::min (blockLength, numOutputs - first);
        float results[blockLength];
        __builtin_memcpy (valid == blockLength ? output + first : results, even, sizeof (even));
        if (valid != blockLength)
            std::copy (results, results + valid, output + first);
    }
}

// Without fused multiply-add a term is two adds and a multiply, and the processor's two add units are
// the floor: four accumulators, the sums in turn, within 10 % of it (measured).
void portableKernel (float centreTap, const float* centre, const Pair* pairs, int numPairs, int numOutputs,
                     float* output) noexcept
{
    runMirroredBlocks<simd::Float4, 4, false> (centreTap, centre, pairs, numPairs, numOutputs, output);
}

#if defined(__x86_64__)
// Three accumulators per set, as fast as four whose surplus goes to memory (measured).
[[gnu::target ("avx2,fma")]] void avx2FmaKernel (float centreTap, const float* centre, const Pair* pairs, int numPairs,
                                                 int numOutputs, float* output) noexcept
{
    runMirroredBlocks<simd::Float8, 3, true> (centreTap, centre, pairs, numPairs, numOutputs, output);
}

// 256-bit vectors with AVX-512's 32 registers (512-bit ones slow the clock for the limiter after them):
// eight accumulators per set; four or six measured 20 and 15 % slower.
[[gnu::target ("avx512f,avx512vl")]] void avx512Kernel (float centreTap, const float* centre, const Pair* pairs,
                                                        int numPairs, int numOutputs, float* output) noexcept
{
    runMirroredBlocks<simd::Float8, 8, true> (centreTap, centre, pairs, numPairs, numOutputs, output);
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
