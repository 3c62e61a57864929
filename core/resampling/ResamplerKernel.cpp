// The downsampler's de-interleaving, written once over the vector type: each ratio up to 8 for its own, so that
// the frames stay in registers and every shuffle is a constant.
#include "resampling/ResamplerKernel.h"

#include "simd/Vectors.h"

#include <utility>

#pragma GCC diagnostic ignored "-Wpsabi" // vectors pass only between functions inlined into one kernel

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

// The frames of whole vectors, each position's gathered from the ratio vectors that hold them by a chain of
// two-vector permutations (simd::gatherChained). Returns the frames done.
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

// Lane i of shuffle `upper` (0 or 1) of round `round` of a 4 x 4 transpose within each half of four lanes, as an
// index into the two vectors' lanes.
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

// Ratios 4 and 8: for each group of four positions g, row r holds them for frame u + r (and u + 4 + r in its upper
// half); two rounds of shuffles within the halves leave one position's frames per vector. Two shuffles per vector
// instead of the chain's ratio - 1 across the halves, which run on fewer ports (the chain measured 6 to 10 % slower).
template <typename Vector, int ratio>
[[gnu::always_inline]] inline int deinterleaveTransposed (const float* source, int numFrames, float* phases,
                                                          int phaseStride) noexcept
{
    constexpr int lanes = simd::lanesOf<Vector>;
    static_assert (lanes == 4 || lanes == 8, "loads within the frames");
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

constexpr std::integer_sequence<int, 2, 3, 4, 5, 6, 7, 8> vectorRatios{};

// The frames of whole vectors for the ratio among vectorRatios (a fold, as a lambda would lack the caller's
// instruction set), then the other ratios and the frames after the last whole vector one sample at a time.
template <typename Vector, int... ratios>
[[gnu::always_inline]] inline void deinterleave (const float* source, int numFrames, int ratio, float* phases,
                                                 int phaseStride, std::integer_sequence<int, ratios...>) noexcept
{
    int u = 0;
    ((ratio == ratios
          ? (void) (u = ratios % 4 == 0
                            ? deinterleaveTransposed<Vector, ratios> (source, numFrames, phases, phaseStride)
                            : deinterleaveChained<Vector, ratios> (source, numFrames, phases, phaseStride))
          : (void) 0),
     ...);
    for (; u < numFrames; ++u)
        for (int p = 0; p < ratio; ++p)
            phases[p * phaseStride + u] = source[u * ratio + p];
}

void deinterleavePortable (const float* source, int numFrames, int ratio, float* phases, int phaseStride) noexcept
{
    deinterleave<simd::Float4> (source, numFrames, ratio, phases, phaseStride, vectorRatios);
}

#if defined(__x86_64__)
[[gnu::target ("avx2,fma")]] void avx2FmaDeinterleave (const float* source, int numFrames, int ratio, float* phases,
                                                       int phaseStride) noexcept
{
    deinterleave<simd::Float8> (source, numFrames, ratio, phases, phaseStride, vectorRatios);
}

// 256-bit vectors here too: 512-bit ones slow the clock for the limiter that runs after them.
[[gnu::target ("avx512f,avx512vl")]] void avx512Deinterleave (const float* source, int numFrames, int ratio,
                                                              float* phases, int phaseStride) noexcept
{
    deinterleave<simd::Float8> (source, numFrames, ratio, phases, phaseStride, vectorRatios);
}
#endif
} // namespace

namespace ResamplerKernel
{
#if defined(__x86_64__)
const Variants<DeinterleaveFunction> deinterleave{ &deinterleavePortable, &avx2FmaDeinterleave, &avx512Deinterleave };
#else
const Variants<DeinterleaveFunction> deinterleave{ &deinterleavePortable };
#endif
} // namespace ResamplerKernel

} // namespace kolu
