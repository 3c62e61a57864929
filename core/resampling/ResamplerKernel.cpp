#include "resampling/ResamplerKernel.h"

namespace kolu
{

namespace
{
typedef float EightFloats __attribute__ ((vector_size (32)));

// Splits numFrames frames of ratio samples into one stream per position in the frame:
// phases[p * phaseStride + u] = source[u * ratio + p]. A vector of L frames' samples at position p
// lies in the ratio vectors that hold those frames; it is gathered by a chain of two-vector
// permutations, each keeping the lanes found so far and taking those of the next vector. The
// permutations depend only on the ratio and are made once per call. Ratios above maxVectorRatio
// and the frames after the last whole vector are copied one sample at a time.
template <typename Vector, typename Indices>
[[gnu::always_inline]] inline void deinterleaveVectors (const float* source, int numFrames, int ratio, float* phases,
                                                        int phaseStride) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    constexpr int maxVectorRatio = 8;
    int u = 0;
    if (ratio <= maxVectorRatio)
    {
        // Step j takes lane i from vector j (index lanes + its place there) where the sample lies
        // in it, and keeps lane i (index i) otherwise; step 1 starts from vector 0.
        Indices steps[maxVectorRatio][maxVectorRatio];
        for (int p = 0; p < ratio; ++p)
            for (int j = 1; j < ratio; ++j)
                for (int i = 0; i < lanes; ++i)
                {
                    const int position = i * ratio + p;
                    const int vector = position / lanes;
                    const int inside = position % lanes;
                    steps[p][j][i] = vector == j ? lanes + inside : (j == 1 && vector == 0 ? inside : i);
                }

        for (; u + lanes <= numFrames; u += lanes)
        {
            const float* const frames = source + u * ratio;
            Vector vectors[maxVectorRatio];
            for (int j = 0; j < ratio; ++j)
                __builtin_memcpy (&vectors[j], frames + j * lanes, sizeof (Vector));
            for (int p = 0; p < ratio; ++p)
            {
                Vector phase = vectors[0];
                for (int j = 1; j < ratio; ++j)
                    phase = __builtin_shuffle (phase, vectors[j], steps[p][j]);
                __builtin_memcpy (phases + p * phaseStride + u, &phase, sizeof (Vector));
            }
        }
    }
    for (; u < numFrames; ++u)
        for (int p = 0; p < ratio; ++p)
            phases[p * phaseStride + u] = source[u * ratio + p];
}

void deinterleavePortable (const float* source, int numFrames, int ratio, float* phases, int phaseStride) noexcept
{
    for (int u = 0; u < numFrames; ++u)
        for (int p = 0; p < ratio; ++p)
            phases[p * phaseStride + u] = source[u * ratio + p];
}

#if defined(__x86_64__)
typedef int EightInts __attribute__ ((vector_size (32)));

[[gnu::target ("avx2,fma")]] void avx2FmaDeinterleave (const float* source, int numFrames, int ratio, float* phases,
                                                       int phaseStride) noexcept
{
    deinterleaveVectors<EightFloats, EightInts> (source, numFrames, ratio, phases, phaseStride);
}

// On 256-bit vectors too: full 512-bit vectors slow the processor's clock for the code that runs
// after them (the limiter).
[[gnu::target ("avx512f,avx512vl")]] void avx512Deinterleave (const float* source, int numFrames, int ratio,
                                                              float* phases, int phaseStride) noexcept
{
    deinterleaveVectors<EightFloats, EightInts> (source, numFrames, ratio, phases, phaseStride);
}
#endif
} // namespace

namespace ResamplerKernel
{
const Kernels portable{ &deinterleavePortable };

#if defined(__x86_64__)
const Kernels avx2Fma{ &avx2FmaDeinterleave };
const Kernels avx512{ &avx512Deinterleave };
#else
const Kernels avx2Fma{};
const Kernels avx512{};
#endif

bool runsOnThisProcessor (const Kernels& kernels) noexcept
{
    if (kernels.deinterleave == nullptr)
        return false;
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (&kernels == &avx2Fma)
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    if (&kernels == &avx512)
        return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
#endif
    return &kernels == &portable;
}

const Kernels& fastest() noexcept
{
    static const Kernels& chosen = runsOnThisProcessor (avx512)    ? avx512
                                   : runsOnThisProcessor (avx2Fma) ? avx2Fma
                                                                   : portable;
    return chosen;
}
} // namespace ResamplerKernel

} // namespace kolu
