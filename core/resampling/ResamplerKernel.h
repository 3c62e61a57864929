#pragma once

namespace kolu
{

/** The resamplers' shared pieces per instruction set, chosen at run time.

    `deinterleave` splits frames of `ratio` samples (up to 16) into one stream per position in the
    frame, phaseStride apart: phases[p * phaseStride + u] = source[u * ratio + p] for u < numFrames,
    the streams the downsampler's branches run over.

    The multiply-add kernels (Mirrored*SamplingKernel) compute their last block whole: a signal must be
    readable for `readPadding` samples past the last input an output needs. [audio thread] */
namespace ResamplerKernel
{
/** Samples past the last input of the last output that a kernel may read from each signal. */
inline constexpr int readPadding = 128;

using DeinterleaveFunction = void (*) (const float* source, int numFrames, int ratio, float* phases,
                                       int phaseStride) noexcept;

/** The pieces for one instruction set. */
struct Kernels
{
    DeinterleaveFunction deinterleave = nullptr;
};

/** Vectors of four floats in the compiler's generic vectors, for any processor. */
extern const Kernels portable;

/** 256-bit vectors; only for processors with AVX2 and FMA (the processors the mirrored kernels'
    AVX2 variants need). Null pointers where it is not built (not x86-64). */
extern const Kernels avx2Fma;

/** 256-bit vectors built for AVX-512; only for processors with AVX-512F and AVX-512VL. Null
    pointers where it is not built. */
extern const Kernels avx512;

/** Whether the active instruction-set level (simd::activeLevel) runs one of the sets above. [any thread] */
bool runsOnThisProcessor (const Kernels& kernels) noexcept;

/** The fastest set the active level runs: avx512, else avx2Fma, else portable. [any thread] */
const Kernels& fastest() noexcept;
} // namespace ResamplerKernel

} // namespace kolu
