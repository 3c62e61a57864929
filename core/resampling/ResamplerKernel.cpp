#include "resampling/ResamplerKernel.h"

#include <algorithm>

namespace kolu
{

namespace
{
typedef float FourFloats __attribute__ ((vector_size (16)));
typedef float EightFloats __attribute__ ((vector_size (32)));

// Written once and compiled twice: inlined into the portable kernel, and into one built for
// AVX2 and FMA (a function may inline callees built for a subset of its own instruction set).
// The accumulators of one block of outputs stay in registers across all the taps; each tap is
// broadcast and multiplied into them. GCC's own vectoriser packs the same loop written over
// single floats from scalar loads, several times slower, hence explicit vector types; they
// are GCC's generic vectors, no instruction-set intrinsics, so the code builds for any target.
template <typename Vector, int numAccumulators>
[[gnu::always_inline]] inline void runBlocks (const ResamplerKernel::Segment* segments, int numSegments, int numOutputs,
                                              float* output, int outputStride) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    constexpr int blockLength = lanes * numAccumulators;
    static_assert (blockLength <= ResamplerKernel::readPadding, "the block must not read beyond the padding");

    for (int first = 0; first < numOutputs; first += blockLength)
    {
        Vector sum[numAccumulators] = {};
        for (int s = 0; s < numSegments; ++s)
        {
            const float* const taps = segments[s].taps;
            const float* const signal = segments[s].signal + first;
            const int numTaps = segments[s].numTaps;
            for (int j = 0; j < numTaps; ++j)
            {
                const float tap = taps[j];
                const float* const x = signal + j;
#pragma GCC unroll 16
                for (int a = 0; a < numAccumulators; ++a)
                {
                    Vector values;
                    __builtin_memcpy (&values, x + a * lanes, sizeof (Vector));
                    sum[a] += tap * values; // the tap is broadcast; one fused multiply-add where the target has it
                }
            }
        }

        float results[blockLength];
        __builtin_memcpy (results, sum, sizeof (results));
        const int valid = std::min (blockLength, numOutputs - first);
        for (int k = 0; k < valid; ++k)
            output[(first + k) * outputStride] = results[k];
    }
}

#if defined(__x86_64__)
// Eight 8-float accumulators: enough independent chains to keep two FMA units busy.
[[gnu::target ("avx2,fma")]] void avx2FmaKernel (const ResamplerKernel::Segment* segments, int numSegments,
                                                 int numOutputs, float* output, int outputStride) noexcept
{
    runBlocks<EightFloats, 8> (segments, numSegments, numOutputs, output, outputStride);
}
#endif
} // namespace

namespace ResamplerKernel
{
// Eight 4-float accumulators: half of the SSE registers, leaving room for the signal and the tap.
void portable (const Segment* segments, int numSegments, int numOutputs, float* output, int outputStride) noexcept
{
    runBlocks<FourFloats, 8> (segments, numSegments, numOutputs, output, outputStride);
}

#if defined(__x86_64__)
const Function avx2Fma = &avx2FmaKernel;
#else
const Function avx2Fma = nullptr;
#endif

Function fastest() noexcept
{
#if defined(__x86_64__)
    static const bool hasAvx2Fma =
        (__builtin_cpu_init(), __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"));
    if (hasAvx2Fma)
        return avx2Fma;
#endif
    return portable;
}
} // namespace ResamplerKernel

} // namespace kolu
