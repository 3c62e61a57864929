#pragma once

namespace kolu
{

/** The upsampler's branches in mirrored pairs.

    The prototype of a resampling filter is symmetric, so branch p of an upsampler and branch
    ratio - p are mirror images of each other: over a window of 2h inputs, the taps of one are
    those of the other read backwards. With the sums s_j = x[j] + x[2h - 1 - j] and the differences
    d_j = x[j] - x[2h - 1 - j] of the window's mirrored samples (j < h), the pair's outputs are
    S + D and S - D, where S weighs the sums by the taps' even halves and D the differences by
    their odd halves: half the multiply-adds of the two filters, and the sums and differences are
    shared by every pair over the window. A branch that is its own mirror image (p = ratio / 2)
    has S only.

    `filters`: output k (0 <= k < numOutputs) of a pair comes from signal[k .. k + 2 halfLength - 1]:
    S is the sum of sumTaps[j] * s_j, D that of differenceTaps[j] * d_j, j in order from 0 (the
    portable variant, for one branch that is its own mirror image and halfLength up to 64: j by
    remainder modulo 4, then in order). S + D
    goes to output[k * outputStride + branch], S - D to output[k * outputStride + mirrorBranch]; a
    pair without difference taps writes S to `branch` only. The pairs with difference taps come
    first, at most `maxPairs` of them, then at most one without. centreTap is null, or the tap of
    the branch on the input samples, whose output k, centreTap * signal[k + halfLength - 1], goes
    to output[k * outputStride].

    Vectorised over neighbouring outputs, as ResamplerKernel is: every output sums its terms in the
    same order whatever the vector width or its place in a call, and the signal must be readable
    for numOutputs + 2 halfLength - 1 + ResamplerKernel::readPadding samples. [audio thread] */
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

/** Plain multiply and add, for any processor. */
extern const Function portable;
/** Fused multiply-add on 256-bit vectors: the processors of ResamplerKernel::avx2Fma. Null where not built. */
extern const Function avx2Fma;
/** The same with AVX-512's 32 registers: the processors of ResamplerKernel::avx512. Null where not built. */
extern const Function avx512;

/** The fastest of the above that the active level runs, chosen as ResamplerKernel::fastest is. [any thread] */
Function fastest() noexcept;
} // namespace MirroredUpsamplingKernel

} // namespace kolu
