#pragma once

namespace kolu
{

/** The multiply-add kernel of the downsampler, for a linear-phase filter: a batch of outputs at once.

    The filter's taps are symmetric, so two polyphase branches that mirror each other weigh their
    inputs with the same taps in opposite order, and the branch half-way through the ratio mirrors
    itself. Such a pair adds its two inputs first and multiplies once: half the multiply-adds,
    the other half become plain adds, which run on more of the processor's units.

    Output k (0 <= k < numOutputs) is

        centreTap * centre[k] + sum over the pairs of sum over j < numTaps of
                                taps[j] * (signal[k + j] + mirror[k - j])

    `centre` is the branch that holds only the filter's centre tap. Every output sums its terms in
    one order, whatever the variant, the vector width or the output's place in a call: two partial
    sums, the first starting from the centre term, the second from zero; pair by pair, the taps j
    whose remainder modulo `residueStride` is even go to the first, the odd ones to the second,
    remainder by remainder, then by j; the output is the first plus the second. So the variants
    with fused multiply-add give identical samples (the portable one rounds each product too), and
    how a stream is split into calls never changes them.

    The last block of outputs is computed whole: `signal` must be readable up to
    numOutputs + numTaps - 1 + `readPadding`, `mirror` from -(numTaps - 1) up to numOutputs +
    `readPadding` and `centre` up to numOutputs + `readPadding`; what the surplus outputs read does
    not matter, they are never stored. [audio thread] */
namespace MirroredDownsamplingKernel
{
struct Pair
{
    const float* taps;
    int numTaps;
    const float* signal;
    const float* mirror;
};

/** Samples beyond an output block's reach that a kernel may read from each stream. */
inline constexpr int readPadding = 128;

/** Taps whose index differs by this much share a partial sum and a run of register-held inputs. */
inline constexpr int residueStride = 8;

using Function = void (*) (float centreTap, const float* centre, const Pair* pairs, int numPairs, int numOutputs,
                           float* output) noexcept;

/** Plain multiply and add, for any x86-64 (SSE2) or other processor. */
extern const Function portable;

/** Fused multiply-add on 256-bit vectors; only for processors with AVX2 and FMA. Null where it is
    not built (not x86-64). */
extern const Function avx2Fma;

/** Fused multiply-add on 256-bit vectors with AVX-512's 32 registers; only for processors with
    AVX-512F and AVX-512VL. Null where it is not built. */
extern const Function avx512;

/** Whether the active instruction-set level (simd::activeLevel) runs the variant. [any thread] */
bool runsOnThisProcessor (Function kernel) noexcept;

/** The fastest variant the active level runs: avx512, else avx2Fma, else portable. [any thread] */
Function fastest() noexcept;
} // namespace MirroredDownsamplingKernel

} // namespace kolu
