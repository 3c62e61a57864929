#pragma once

#include "simd/LevelChoice.h"

namespace kolu
{

/** What the resampling kernels share: their variants per instruction-set level, chosen at run time, and their
    read padding; and the downsampler's de-interleaving.

    `deinterleave` splits frames of `ratio` samples (up to 16) into one stream per position in the frame,
    phaseStride apart: phases[p * phaseStride + u] = source[u * ratio + p] for u < numFrames, the streams the
    downsampler's branches run over. The multiply-add kernels compute their last block whole: a signal must be
    readable for `readPadding` samples past the last input an output needs. [audio thread] */
namespace ResamplerKernel
{
/** Samples past the last input of the last output that a kernel may read from each signal. */
inline constexpr int readPadding = 128;

/** A kernel's variants: vectors of four floats for any processor, 256-bit vectors for AVX2 with FMA, and the
    same built for AVX-512F and VL (null where not built: not x86-64). */
template <typename Function>
struct Variants
{
    Function portable;
    Function avx2Fma = nullptr;
    Function avx512 = nullptr;

    /** The fastest variant the active level runs: avx512, else avx2Fma, else portable. [any thread] */
    Function fastest() const noexcept { return simd::fastestOf (portable, avx2Fma, avx512); }
};

using DeinterleaveFunction = void (*) (const float* source, int numFrames, int ratio, float* phases,
                                       int phaseStride) noexcept;

extern const Variants<DeinterleaveFunction> deinterleave;
} // namespace ResamplerKernel

} // namespace kolu
