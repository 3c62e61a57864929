/*
 * Three per-block gain passes, each written once as an inline loop and built twice: as the
 * baseline and, on x86-64, under an AVX2 target. fastest hands out the AVX2 set only when that
 * level is active, otherwise the baseline loops with pairs of doubles. The ring pass swaps each
 * ring slot for the next input and hands out the old sample times its gain. The squares pass
 * rounds the gains to float while adding the squared peaks into eight running lanes.
 */
#include "limiting/LimiterGainPasses.h"

#include "limiting/BlockMeanSquare.h"
#include "simd/SimdLevel.h"
#include "simd/Vectors.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolu
{
namespace
{
// Written as plain loops that the compiler runs on the vectors of the instruction set each is built for; the
// baseline's passes are the loops themselves.
[[gnu::always_inline]] inline void ringLoop (float* __restrict ring, const float* input, float* output,
                                             const float* __restrict gain, int count) noexcept
{
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (int i = 0; i < count; ++i)
    {
        const float delayed = ring[i];
        ring[i] = input[i];
        // Each iteration reads input[i] before it writes output[i], which is what lets the output
        // share the input's buffer at or behind it.
        output[i] = delayed * gain[i];
    }
}

[[gnu::always_inline]] inline void singlePrecisionLoop (const double* __restrict gain, float* __restrict out,
                                                        int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float> (gain[i]);
}

// The eight lanes as vectors of D's width, eight samples at a time between the samples before the first lane
// and those after the last whole eight.
template <typename D>
[[gnu::always_inline]] inline void withSquaresLoop (const double* gain, float* out, const float* peaks, double* lanes,
                                                    int firstLane, int count) noexcept
{
    constexpr int laneCount = BlockMeanSquare::laneCount;
    constexpr int width = simd::lanesOf<D>;
    constexpr int vectors = laneCount / width;
    static_assert (laneCount % width == 0, "whole vectors of lanes");
    using F = simd::Vector<float, width>;
    const auto one = [&] (int k) noexcept
    {
        const double peak = peaks[k];
        lanes[(firstLane + k) % laneCount] += peak * peak;
        out[k] = static_cast<float> (gain[k]);
    };
    int k = 0;
    // Single samples run until the next lane is lane 0, so that lane j of vector v is lanes[v *
    // width + j]. With firstLane 5, samples 0 to 2 go to lanes 5, 6 and 7, and sample 3 starts
    // lane 0.
    for (; k < count && (firstLane + k) % laneCount != 0; ++k)
        one (k);
    // The sums stay in registers through the whole eights and are stored back before the tail adds
    // to the lanes one sample at a time.
    D sums[vectors];
    for (int v = 0; v < vectors; ++v)
        sums[v] = simd::load<D> (lanes + v * width);
    for (; k + laneCount <= count; k += laneCount)
        for (int v = 0; v < vectors; ++v)
        {
            // Widened before squaring, so each square is formed in double as in the single-sample
            // path.
            const D peak = __builtin_convertvector(simd::load<F> (peaks + k + v * width), D);
            sums[v] += peak * peak;
            simd::store (out + k + v * width, __builtin_convertvector(simd::load<D> (gain + k + v * width), F));
        }
    for (int v = 0; v < vectors; ++v)
        simd::store (lanes + v * width, sums[v]);
    for (; k < count; ++k)
        one (k);
}

#if defined(__x86_64__)
[[gnu::target ("avx2")]] void ringAvx2 (float* ring, const float* input, float* output, const float* gain,
                                        int count) noexcept
{
    ringLoop (ring, input, output, gain, count);
}

[[gnu::target ("avx2")]] void singlePrecisionAvx2 (const double* gain, float* out, int count) noexcept
{
    singlePrecisionLoop (gain, out, count);
}

[[gnu::target ("avx2")]] void withSquaresOnFoursAvx2 (const double* gain, float* out, const float* peaks, double* lanes,
                                                      int firstLane, int count) noexcept
{
    withSquaresLoop<simd::Double4> (gain, out, peaks, lanes, firstLane, count);
}
#endif
} // namespace

LimiterGainPasses LimiterGainPasses::fastest() noexcept
{
#if defined(__x86_64__)
    // With four-double vectors the eight lanes are two vectors; the baseline's two-double vectors
    // make them four.
    if (simd::isActive (simd::Level::avx2))
        return { singlePrecisionAvx2, ringAvx2, withSquaresOnFoursAvx2 };
#endif
    return { singlePrecisionLoop, ringLoop, withSquaresLoop<simd::Double2> };
}
} // namespace kolu
