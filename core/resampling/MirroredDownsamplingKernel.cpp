// The downsampler's mirrored pairs, written once over the vector type and built per level: sums of
// tap * (signal + mirror) in the fixed order the header gives, fused where the level has fused multiply-add.
#include "resampling/MirroredDownsamplingKernel.h"
#include "resampling/MirroredWindows.h"

#include "simd/Vectors.h"

#include <algorithm>

#pragma GCC diagnostic ignored "-Wpsabi" // vectors pass only between functions inlined into one kernel

namespace kolu
{
namespace
{
using MirroredDownsamplingKernel::Pair;
using MirroredDownsamplingKernel::residueStride;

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

// The taps j = r, r + residueStride, ... of a pair into a block of A accumulators from output `first` on: from one
// tap to the next the windows move by whole vectors, so each input vector is loaded once (MirroredWindows).
template <typename Vector, int A>
[[gnu::always_inline]] inline void addRemainder (Vector (&sum)[A], const Pair& pair, int first, int r) noexcept
{
    constexpr int shift = residueStride / simd::lanesOf<Vector>;
    const int count = (pair.numTaps - r + residueStride - 1) / residueStride;
    MirroredWindows<Vector, A, shift, float> windows{
        sum, pair.taps + r, residueStride, pair.signal + first + r, pair.mirror + first - r, count
    };
    windows.run();
}

// Two sets of accumulators, the even and odd remainders', added at the end: with fused multiply-add both run at once,
// twice the chains in flight. Without (inTurn) the adds are the floor (two per term) and both sets live would spill
// (1.5 times the floor): the even sum first, one set and its windows in SSE2's 16 registers (measured within 10 %).
template <typename Vector, int A, bool inTurn>
[[gnu::always_inline]] inline void runMirroredBlocks (float centreTap, const float* centre, const Pair* pairs,
                                                      int numPairs, int numOutputs, float* output) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    constexpr int blockLength = lanes * A;
    static_assert (blockLength <= ResamplerKernel::readPadding, "the block reads within the padding");
    for (int first = 0; first < numOutputs; first += blockLength)
    {
        Vector even[A], odd[A];
        for (int a = 0; a < A; ++a)
        {
            even[a] = centreTap * simd::load<Vector> (centre + first + a * lanes);
            odd[a] = Vector{};
        }
        if constexpr (inTurn)
        {
            for (int s = 0; s < numPairs; ++s)
                for (int r = 0; r < std::min (residueStride, pairs[s].numTaps); r += 2)
                    addRemainder (even, pairs[s], first, r);
            for (int s = 0; s < numPairs; ++s)
                for (int r = 1; r < std::min (residueStride, pairs[s].numTaps); r += 2)
                    addRemainder (odd, pairs[s], first, r);
        }
        else
            for (int s = 0; s < numPairs; ++s)
                for (int r = 0; r < std::min (residueStride, pairs[s].numTaps); r += 2)
                {
                    addRemainder (even, pairs[s], first, r);
                    if (r + 1 < pairs[s].numTaps)
                        addRemainder (odd, pairs[s], first, r + 1);
                }
        for (int a = 0; a < A; ++a)
            even[a] += odd[a];
        storeBlock (even, output + first, numOutputs - first);
    }
}

void portableKernel (float centreTap, const float* centre, const Pair* pairs, int numPairs, int numOutputs,
                     float* output) noexcept
{
    runMirroredBlocks<simd::Float4, 4, true> (centreTap, centre, pairs, numPairs, numOutputs, output);
}

#if defined(__x86_64__)
// Four accumulators per set: the few values beyond 16 registers go to memory; measured a fifth faster than three.
[[gnu::target ("avx2,fma")]] void avx2FmaKernel (float centreTap, const float* centre, const Pair* pairs, int numPairs,
                                                 int numOutputs, float* output) noexcept
{
    runMirroredBlocks<simd::Float8, 4, false> (centreTap, centre, pairs, numPairs, numOutputs, output);
}

// 256-bit vectors with AVX-512's 32 registers (512-bit ones slow the clock for the limiter after them):
// eight accumulators per set; four or six measured 20 and 15 % slower.
[[gnu::target ("avx512f,avx512vl")]] void avx512Kernel (float centreTap, const float* centre, const Pair* pairs,
                                                        int numPairs, int numOutputs, float* output) noexcept
{
    runMirroredBlocks<simd::Float8, 8, false> (centreTap, centre, pairs, numPairs, numOutputs, output);
}
#endif
} // namespace

namespace MirroredDownsamplingKernel
{
#if defined(__x86_64__)
const ResamplerKernel::Variants<Function> variants{ &portableKernel, &avx2FmaKernel, &avx512Kernel };
#else
const ResamplerKernel::Variants<Function> variants{ &portableKernel };
#endif
} // namespace MirroredDownsamplingKernel

} // namespace kolu
