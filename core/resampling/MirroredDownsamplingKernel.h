#pragma once

#include "resampling/ResamplerKernel.h"

namespace kolu
{

/** The downsampler's multiply-adds for a linear-phase filter, a block of outputs at once. The taps are symmetric,
    so branches p and ratio - p weigh their inputs with the same taps in opposite order (the branch half-way
    through an even ratio mirrors itself): a pair adds its two inputs first and multiplies once. Output k
    (0 <= k < numOutputs) is

        centreTap * centre[k] + sum over the pairs, j < numTaps of taps[j] * (signal[k + j] + mirror[k - j])

    summed in one order whatever the variant, vector width or place in a call: two partial sums, the first from
    the centre term, the second from zero; pair by pair, the taps whose j modulo `residueStride` is even into the
    first, the odd ones into the second, remainder by remainder, then by j; the output is the first plus the
    second. So the variants with fused multiply-add agree to the bit (the portable one rounds each product too).

    The last block is computed whole: each stream is read up to ResamplerKernel::readPadding past the last input
    an output takes of it, `mirror` from -(numTaps - 1) on. [audio thread] */
namespace MirroredDownsamplingKernel
{
struct Pair
{
    const float* taps;
    int numTaps;
    const float* signal;
    const float* mirror;
};

/** Taps whose index differs by this much share a partial sum and a run of register-held inputs. */
inline constexpr int residueStride = 8;

using Function = void (*) (float centreTap, const float* centre, const Pair* pairs, int numPairs, int numOutputs,
                           float* output) noexcept;

/** Plain multiply and add on vectors of four; fused multiply-add on 256-bit vectors, with AVX-512's 32 registers
    for AVX-512. */
extern const ResamplerKernel::Variants<Function> variants;
} // namespace MirroredDownsamplingKernel

} // namespace kolu
