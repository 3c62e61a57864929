#pragma once

namespace kolu
{

/** The downsampler's de-interleaving per instruction set, chosen at run time, and the read padding all the
    resampling kernels share.

    `deinterleave` splits frames of `ratio` samples (up to 16) into one stream per position in the frame,
    phaseStride apart: phases[p * phaseStride + u] = source[u * ratio + p] for u < numFrames, the streams the
    downsampler's branches run over. The multiply-add kernels compute their last block whole: a signal must be
    readable for `readPadding` samples past the last input an output needs. [audio thread] */
namespace ResamplerKernel
{
/** Samples past the last input of the last output that a kernel may read from each signal. */
inline constexpr int readPadding = 128;

using DeinterleaveFunction = void (*) (const float* source, int numFrames, int ratio, float* phases,
                                       int phaseStride) noexcept;

/** Vectors of four floats, for any processor. */
extern const DeinterleaveFunction portable;
/** 256-bit vectors for processors with AVX2 and FMA (those the mirrored kernels' AVX2 variants need), and the
    same built for AVX-512F and VL. Null where not built (not x86-64). */
extern const DeinterleaveFunction avx2Fma;
extern const DeinterleaveFunction avx512;

/** Whether the active instruction-set level (simd::activeLevel) runs the variant. [any thread] */
bool runsOnThisProcessor (DeinterleaveFunction variant) noexcept;

/** The fastest variant the active level runs: avx512, else avx2Fma, else portable. [any thread] */
DeinterleaveFunction fastest() noexcept;
} // namespace ResamplerKernel

} // namespace kolu
