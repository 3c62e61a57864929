#include "resampling/ResamplerKernel.h"

#include "simd/LevelChoice.h"
#include "simd/Vectors.h"

#include <utility>

// The vectors are loaded through helpers always inlined into the kernels built for their instruction set, so the
// calling convention the warning is about is never used.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolu
{

namespace
{

// Where lane i of position p's vector of lanes frames lies among the ratio vectors that hold them.
template <int ratio, int lanes, int p>
struct FramePosition
{
    static constexpr int vector (int i) { return (i * ratio + p) / lanes; }
    static constexpr int lane (int i) { return (i * ratio + p) % lanes; }
};

template <int ratio, typename Vector, int... p>
[[gnu::always_inline]] inline void storeChainedPositions (const Vector (&vectors)[ratio], float* phases,
                                                          int phaseStride, std::integer_sequence<int, p...>) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    (simd::store (phases + p * phaseStride, simd::gatherChained<FramePosition<ratio, lanes, p>> (vectors)), ...);
}

// Splits numFrames frames of ratio samples into one stream per position in the frame:
// phases[p * phaseStride + u] = source[u * ratio + p]. A vector of L frames' samples at position p
// lies in the ratio vectors that hold those frames; it is gathered by a chain of two-vector
// permutations, each keeping the lanes found so far and taking those of the next vector. Written
// for a ratio known at compile time, so that the vectors stay in registers and the permutations
// are constants; returns the frames done, those of the whole vectors.
template <typename Vector, int ratio>
[[gnu::always_inline]] inline int deinterleaveChained (const float* source, int numFrames, float* phases,
                                                       int phaseStride) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    int u = 0;
    for (; u + lanes <= numFrames; u += lanes)
    {
        const float* const frames = source + u * ratio;
        Vector vectors[ratio];
        for (int j = 0; j < ratio; ++j)
            vectors[j] = simd::load<Vector> (frames + j * lanes);
        storeChainedPositions<ratio> (vectors, phases + u, phaseStride, std::make_integer_sequence<int, ratio>());
    }
    return u;
}

// Ratios 4 and 8 on vectors of four: a 4 x 4 transpose for each group of four positions of four frames.
template <int ratio>
[[gnu::always_inline]] inline int deinterleaveTransposed (const float* source, int numFrames, float* phases,
                                                          int phaseStride) noexcept
{
    static_assert (ratio % 4 == 0, "whole groups of four positions");
    constexpr int lanes = 4;
    int u = 0;
    for (; u + lanes <= numFrames; u += lanes)
    {
        const float* const frames = source + u * ratio;
        for (int g = 0; g < ratio; g += 4)
        {
            simd::Float4 rows[4];
            for (int r = 0; r < 4; ++r)
                rows[r] = simd::load<simd::Float4> (frames + r * ratio + g);
            simd::transpose (rows[0], rows[1], rows[2], rows[3]);
            for (int p = 0; p < 4; ++p)
                simd::store (phases + (g + p) * phaseStride + u, rows[p]);
        }
    }
    return u;
}

// Ratios 4 and 8 on vectors of eight: 4 x 4 transposes within the halves of the vectors. For each
// group of four positions g, row r holds those positions of frame u + r in its lower half and of
// frame u + 4 + r in its upper half, put together from two loads; two rounds of
// shuffles that stay within the halves (which run on more of the processor's ports than those
// that cross them) then leave one position's eight frames per vector. Per eight frames and
// position, two shuffles and the putting together of one row, where the chain takes ratio - 1
// permutations that cross the halves.
template <int ratio>
[[gnu::always_inline]] inline int deinterleaveInHalves (const float* source, int numFrames, float* phases,
                                                        int phaseStride) noexcept
{
    static_assert (ratio % 4 == 0 && ratio <= 8, "whole groups of four positions, all loads within the frames");
    using simd::Float8;
    constexpr int lanes = 8;
    int u = 0;
    for (; u + lanes <= numFrames; u += lanes)
    {
        const float* const frames = source + u * ratio;
        for (int g = 0; g < ratio; g += 4)
        {
            Float8 rows[4];
            for (int r = 0; r < 4; ++r)
            {
                // The upper load's upper half holds positions g .. g + 3 of frame u + 4 + r.
                const auto lower = simd::load<Float8> (frames + r * ratio + g);
                const auto upper = simd::load<Float8> (frames + (r + 4) * ratio + g - 4);
                rows[r] = __builtin_shufflevector (lower, upper, 0, 1, 2, 3, 12, 13, 14, 15);
            }
            // Positions g and g + 1, then g + 2 and g + 3, of rows 0 and 1 (and of rows 2 and 3) in turn.
            const Float8 low01 = __builtin_shufflevector (rows[0], rows[1], 0, 8, 1, 9, 4, 12, 5, 13);
            const Float8 high01 = __builtin_shufflevector (rows[0], rows[1], 2, 10, 3, 11, 6, 14, 7, 15);
            const Float8 low23 = __builtin_shufflevector (rows[2], rows[3], 0, 8, 1, 9, 4, 12, 5, 13);
            const Float8 high23 = __builtin_shufflevector (rows[2], rows[3], 2, 10, 3, 11, 6, 14, 7, 15);
            float* const target = phases + g * phaseStride + u;
            simd::store (target, __builtin_shufflevector (low01, low23, 0, 1, 8, 9, 4, 5, 12, 13));
            simd::store (target + phaseStride, __builtin_shufflevector (low01, low23, 2, 3, 10, 11, 6, 7, 14, 15));
            simd::store (target + 2 * phaseStride, __builtin_shufflevector (high01, high23, 0, 1, 8, 9, 4, 5, 12, 13));
            simd::store (target + 3 * phaseStride,
                         __builtin_shufflevector (high01, high23, 2, 3, 10, 11, 6, 7, 14, 15));
        }
    }
    return u;
}

template <typename Vector, int ratio>
[[gnu::always_inline]] inline int deinterleaveWhole (const float* source, int numFrames, float* phases,
                                                     int phaseStride) noexcept
{
    if constexpr (ratio % 4 != 0)
        return deinterleaveChained<Vector, ratio> (source, numFrames, phases, phaseStride);
    else if constexpr (simd::lanesOf<Vector> == 8)
        return deinterleaveInHalves<ratio> (source, numFrames, phases, phaseStride);
    else
        return deinterleaveTransposed<ratio> (source, numFrames, phases, phaseStride);
}

// The frames of whole vectors for the ratio among ratios... that matches (none: 0 frames). A fold, not a
// lambda: a lambda would be compiled without the caller's instruction set.
template <typename Vector, int... ratios>
[[gnu::always_inline]] inline int deinterleaveWholeFor (int ratio, const float* source, int numFrames, float* phases,
                                                        int phaseStride, std::integer_sequence<int, ratios...>) noexcept
{
    int u = 0;
    ((ratio == ratios ? (void) (u = deinterleaveWhole<Vector, ratios> (source, numFrames, phases, phaseStride))
                      : (void) 0),
     ...);
    return u;
}

// Each ratio up to 8 written out for its own; ratios 4 and 8 by transposes (within the halves of vectors of
// eight), the others by the chain. Ratios above 8 and the frames after the last whole vector are copied one
// sample at a time.
template <typename Vector>
[[gnu::always_inline]] inline void deinterleave (const float* source, int numFrames, int ratio, float* phases,
                                                 int phaseStride) noexcept
{
    int u = deinterleaveWholeFor<Vector> (ratio, source, numFrames, phases, phaseStride,
                                          std::integer_sequence<int, 2, 3, 4, 5, 6, 7, 8>());
    for (; u < numFrames; ++u)
        for (int p = 0; p < ratio; ++p)
            phases[p * phaseStride + u] = source[u * ratio + p];
}

// Vectors of four, which every processor's vector unit has.
void deinterleavePortable (const float* source, int numFrames, int ratio, float* phases, int phaseStride) noexcept
{
    deinterleave<simd::Float4> (source, numFrames, ratio, phases, phaseStride);
}

#if defined(__x86_64__)
[[gnu::target ("avx2,fma")]] void avx2FmaDeinterleave (const float* source, int numFrames, int ratio, float* phases,
                                                       int phaseStride) noexcept
{
    deinterleave<simd::Float8> (source, numFrames, ratio, phases, phaseStride);
}

// On 256-bit vectors too: full 512-bit vectors slow the processor's clock for the code that runs
// after them (the limiter).
[[gnu::target ("avx512f,avx512vl")]] void avx512Deinterleave (const float* source, int numFrames, int ratio,
                                                              float* phases, int phaseStride) noexcept
{
    deinterleave<simd::Float8> (source, numFrames, ratio, phases, phaseStride);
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
    return kernels.deinterleave != nullptr && simd::runsAtActiveLevel (&kernels, &portable, &avx2Fma, &avx512);
}

const Kernels& fastest() noexcept
{
    return *simd::fastestOf (&portable, avx2Fma.deinterleave != nullptr ? &avx2Fma : nullptr,
                             avx512.deinterleave != nullptr ? &avx512 : nullptr);
}
} // namespace ResamplerKernel

} // namespace kolu
