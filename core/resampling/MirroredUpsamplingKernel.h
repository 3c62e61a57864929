#pragma once

namespace kolu
{

/** The upsampler's branches in mirrored pairs.

    The prototype is symmetric, so branches p and ratio - p are mirror images: over a window of 2h
    inputs the taps of one are those of the other read backwards. With the sums s_j = x[j] + x[2h - 1 - j]
    and differences d_j = x[j] - x[2h - 1 - j] (j < h), the pair's outputs are S + D and S - D, S the
    sums weighed by sumTaps, D the differences by differenceTaps: half the multiply-adds, and the sums
    and differences shared by every pair. The branch p = ratio / 2 is its own mirror and has S only.

    `filters`: output k (0 <= k < numOutputs) of a pair reads signal[k .. k + 2 halfLength - 1]; S and D
    sum their terms j in order from 0 (the portable variant, for a branch that is its own mirror and
    halfLength up to 64: j by remainder modulo 4, then in order). S + D goes to
    output[k * outputStride + branch], S - D to output[k * outputStride + mirrorBranch]; a pair without
    difference taps writes S to `branch` only. Up to `maxPairs` pairs with difference taps come first,
    then at most one without. centreTap is null or the tap of the branch on the input samples, whose
    output k, centreTap * signal[k + halfLength - 1], goes to output[k * outputStride].

    Vectorised over neighbouring outputs: every output sums its terms in the same order whatever the
    vector width or its place in a call; the signal must be readable for numOutputs + 2 halfLength - 1 +
    ResamplerKernel::readPadding samples. [audio thread] */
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
