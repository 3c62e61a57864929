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

// The two rounds of a 4 x 4 transpose, within each half of four lanes: lane i of round `round`'s shuffle
// `upper` (0 or 1) of two vectors, as an index into their lanes (the second vector's from `lanes` on).
template <int lanes>
constexpr int transposeLane (int round, int upper, int i)
{
    const int k = i % 4;
    const int from = round == 0 ? k / 2 + (k % 2) * 4 + 2 * upper : k % 2 + (k / 2) * 4 + 2 * upper;
    return (from < 4 ? 0 : lanes) + i - k + from % 4;
}

template <typename Vector, int... i>
[[gnu::always_inline]] inline void transposeHalves (Vector (&rows)[4], std::integer_sequence<int, i...>) noexcept
{
    constexpr int L = static_cast<int> (sizeof...(i));
    const Vector low01 = __builtin_shufflevector (rows[0], rows[1], transposeLane<L> (0, 0, i)...);
    const Vector high01 = __builtin_shufflevector (rows[0], rows[1], transposeLane<L> (0, 1, i)...);
    const Vector low23 = __builtin_shufflevector (rows[2], rows[3], transposeLane<L> (0, 0, i)...);
    const Vector high23 = __builtin_shufflevector (rows[2], rows[3], transposeLane<L> (0, 1, i)...);
    rows[0] = __builtin_shufflevector (low01, low23, transposeLane<L> (1, 0, i)...);
    rows[1] = __builtin_shufflevector (low01, low23, transposeLane<L> (1, 1, i)...);
    rows[2] = __builtin_shufflevector (high01, high23, transposeLane<L> (1, 0, i)...);
    rows[3] = __builtin_shufflevector (high01, high23, transposeLane<L> (1, 1, i)...);
}

// Ratios 4 and 8: 4 x 4 transposes within the halves of four lanes. For each group of four positions g, row r
// holds those positions of frame u + r in its first half (and of frame u + 4 + r in its second, put
// together from two loads); two rounds of shuffles that stay within the halves (which run on more of the
// processor's ports than those that cross them) leave one position's frames per vector. Per vector and
// position, two shuffles and the putting together of one row, where the chain takes ratio - 1 permutations
// that cross the halves.
template <typename Vector, int ratio>
[[gnu::always_inline]] inline int deinterleaveTransposed (const float* source, int numFrames, float* phases,
                                                          int phaseStride) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    static_assert (ratio % 4 == 0 && ratio <= 8 && (lanes == 4 || lanes == 8), "whole groups, loads in the frames");
    int u = 0;
    for (; u + lanes <= numFrames; u += lanes)
    {
        const float* const frames = source + u * ratio;
        for (int g = 0; g < ratio; g += 4)
        {
            Vector rows[4];
            for (int r = 0; r < 4; ++r)
            {
                rows[r] = simd::load<Vector> (frames + r * ratio + g);
                // The upper load's upper half holds positions g .. g + 3 of frame u + 4 + r.
                if constexpr (lanes == 8)
                    rows[r] = __builtin_shufflevector (rows[r], simd::load<Vector> (frames + (r + 4) * ratio + g - 4),
                                                       0, 1, 2, 3, 12, 13, 14, 15);
            }
            transposeHalves (rows, std::make_integer_sequence<int, lanes>());
            for (int p = 0; p < 4; ++p)
                simd::store (phases + (g + p) * phaseStride + u, rows[p]);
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
    else
        return deinterleaveTransposed<Vector, ratio> (source, numFrames, phases, phaseStride);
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

// Each ratio up to 8 written out for its own; ratios 4 and 8 by transposes, the others by the chain. Ratios above 8 and
// the frames after the last whole vector are copied one sample at a time.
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
const DeinterleaveFunction portable = &deinterleavePortable;
#if defined(__x86_64__)
const DeinterleaveFunction avx2Fma = &avx2FmaDeinterleave;
const DeinterleaveFunction avx512 = &avx512Deinterleave;
#else
const DeinterleaveFunction avx2Fma = nullptr;
const DeinterleaveFunction avx512 = nullptr;
#endif

bool runsOnThisProcessor (DeinterleaveFunction variant) noexcept
{
    return simd::runsAtActiveLevel (variant, portable, avx2Fma, avx512);
}

DeinterleaveFunction fastest() noexcept { return simd::fastestOf (portable, avx2Fma, avx512); }
} // namespace ResamplerKernel

} // namespace kolu
