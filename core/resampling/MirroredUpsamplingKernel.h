#pragma once

#include "resampling/ResamplerKernel.h"

namespace kolu
{

/** The upsampler's branches in mirrored pairs. The prototype is symmetric, so over a window of 2h inputs branch
    ratio - p's taps are branch p's read backwards. With s_j = x[j] + x[2h - 1 - j] and d_j = x[j] - x[2h - 1 - j]
    (j < h), the pair's outputs are S + D and S - D, S the s_j weighed by sumTaps and D the d_j by differenceTaps:
    half the multiply-adds, the s_j and d_j shared by every pair. Branch ratio / 2 is its own mirror: S only.

    A variant's output k (0 <= k < numOutputs) of a pair reads signal[k .. k + 2 halfLength - 1]; S and D sum their
    terms j in order from 0 (the portable variant, for a self-mirrored branch alone and halfLength up to 64: j by
    remainder modulo 4, then in order). S + D goes to output[k * outputStride + branch], S - D to `mirrorBranch`'s
    place, S alone to `branch`'s. Up to `maxPairs` pairs with difference taps come first, then at most one without.
    centreTap is null or the tap of the branch on the input samples: output[k * outputStride] is
    centreTap * signal[k + halfLength - 1]. Every output sums its terms in one order whatever the vector width or
    its place in a call; the signal is read up to ResamplerKernel::readPadding past the last input. [audio thread] */
namespace MirroredUpsamplingKernel
{
struct Pair
{
    const float* sumTaps;
    const float* differenceTaps; // null for a branch that is its own mirror image
    int branch;
    int mirrorBranch;
};

/** Pairs with difference taps one call takes at most (besides one without). */
inline constexpr int maxPairs = 3;

using Function = void (*) (const Pair* pairs, int numPairs, const float* centreTap, int halfLength, const float* signal,
                           int numOutputs, float* output, int outputStride) noexcept;

/** Plain multiply and add; fused multiply-add on 256-bit vectors, with AVX-512's 32 registers for AVX-512. */
extern const ResamplerKernel::Variants<Function> variants;
} // namespace MirroredUpsamplingKernel

} // namespace kolu
