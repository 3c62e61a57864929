#pragma once

namespace kolu
{

/** The multiply-add kernels of the resamplers: a batch of FIR outputs at once.

    `segments`: output k (0 <= k < numOutputs) is the sum, over the segments, of
    taps[j] * signal[k + j] for j < numTaps. A downsampler output is the sum of its polyphase
    components, one segment each, over de-interleaved inputs.

    `filters`: numFilters (1 to `maxFilters`) filters of numTaps taps each over one signal; output
    k of filter f, the sum of taps[f][j] * signal[k + j], goes to output[k * outputStride + f].
    The branches of an upsampler are such filters over the same inputs, and their outputs
    interleave.

    `deinterleave`: splits frames of `ratio` samples (up to 16) into one stream per position in
    the frame, phaseStride apart: phases[p * phaseStride + u] = source[u * ratio + p] for
    u < numFrames; the downsampler's polyphase components run over such streams.

    The work is vectorised over neighbouring outputs, not over the taps of one output: each tap
    is broadcast and multiplied into a block of consecutive outputs held in registers, so there is
    no horizontal reduction, and every output sums its terms in the same order (segment by
    segment, tap by tap) whatever the vector width or the outputs' place in a call. The last block
    is computed whole: a signal must be readable for numOutputs + numTaps - 1 + `readPadding`
    samples; what the surplus outputs read does not matter, they are never stored. [audio thread] */
namespace ResamplerKernel
{
struct Segment
{
    const float* taps;
    int numTaps;
    const float* signal;
};

/** Samples beyond numOutputs + numTaps - 1 that a kernel may read from each signal. */
inline constexpr int readPadding = 128;

/** Filters one `filters` call takes at most. */
inline constexpr int maxFilters = 4;

using SegmentFunction = void (*) (const Segment* segments, int numSegments, int numOutputs, float* output,
                                  int outputStride) noexcept;
using FilterFunction = void (*) (const float* const* taps, int numFilters, int numTaps, const float* signal,
                                 int numOutputs, float* output, int outputStride) noexcept;
using DeinterleaveFunction = void (*) (const float* source, int numFrames, int ratio, float* phases,
                                       int phaseStride) noexcept;

/** Both kernels for one instruction set. */
struct Kernels
{
    SegmentFunction segments = nullptr;
    FilterFunction filters = nullptr;
    DeinterleaveFunction deinterleave = nullptr;
};

/** Plain multiply and add, for any x86-64 (SSE2) or other processor. */
extern const Kernels portable;

/** Fused multiply-add on 256-bit vectors; only for processors with AVX2 and FMA. Null pointers where
    it is not built (not x86-64). */
extern const Kernels avx2Fma;

/** Fused multiply-add on 256-bit vectors with AVX-512's 32 registers; only for processors with
    AVX-512F and AVX-512VL. Null pointers where it is not built. */
extern const Kernels avx512;

/** Whether this processor can run one of the sets above. [any thread] */
bool runsOnThisProcessor (const Kernels& kernels) noexcept;

/** The fastest set this processor runs: avx512, else avx2Fma, else portable. [any thread] */
const Kernels& fastest() noexcept;
} // namespace ResamplerKernel

} // namespace kolu
