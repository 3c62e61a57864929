#pragma once

namespace kolu
{

/** The multiply-add kernel of the resamplers: a batch of FIR outputs at once.

    Output k (0 <= k < numOutputs) is the sum, over the segments, of
    taps[j] * signal[k + j] for j < numTaps. An upsampler branch is one segment; a downsampler
    output is the sum of its polyphase components, one segment each, over de-interleaved inputs.

    The work is vectorised over neighbouring outputs, not over the taps of one output: each tap
    is broadcast and multiplied into a block of `blockLength` consecutive outputs held in
    registers, so there is no horizontal reduction, and every output sums its terms in the same
    order (segment by segment, tap by tap) whatever the vector width. The last block is computed
    whole: a segment's signal must be readable for numOutputs + numTaps - 1 + `readPadding`
    samples; what the surplus outputs read does not matter, they are never stored. [audio thread] */
namespace ResamplerKernel
{
struct Segment
{
    const float* taps;
    int numTaps;
    const float* signal;
};

/** Samples beyond numOutputs + numTaps - 1 that the kernel may read from each signal. */
inline constexpr int readPadding = 64;

using Function = void (*) (const Segment* segments, int numSegments, int numOutputs, float* output,
                           int outputStride) noexcept;

/** Plain multiply and add, for any x86-64 (SSE2) or other processor. */
void portable (const Segment* segments, int numSegments, int numOutputs, float* output, int outputStride) noexcept;

/** Fused multiply-add on 256-bit vectors; only for processors with AVX2 and FMA. Null where it is
    not built (not x86-64). */
extern const Function avx2Fma;

/** The fastest kernel this processor runs: avx2Fma when it has AVX2 and FMA, portable otherwise. [any thread] */
Function fastest() noexcept;
} // namespace ResamplerKernel

} // namespace kolu
