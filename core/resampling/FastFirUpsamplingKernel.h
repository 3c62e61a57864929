#pragma once

#include "buffers/CacheLineAllocator.h"
#include "resampling/FastFirChoice.h"

#include <vector>

namespace kolu
{

/** The upsampler's branches as a fast FIR algorithm, for processors without fused multiply-add.

    Without FMA every tap of a filter costs a multiply and an add, and the adds are what limits the
    kernels (two add pipes, the multiply pipes idle). Splitting a filter H into its even and odd
    taps H0, H1 and the input into its even and odd samples X0, X1 gives two outputs from three
    filters of half the length: Y0 = H0 X0 + z^-1 H1 X1, Y1 = H0 X0 + H1 X1 - (H0 - H1)(X0 - X1).
    Nested three times, eight outputs come from 27 filters of an eighth of the length (27/64 of the
    multiply-adds), over 27 streams made from the input's eight phases: the streams are made once
    for all branches, the sub-filters' taps when the resampler is built. Differences rather than
    sums: neighbouring taps of a low-pass are alike, so the filters of differences are small, and
    so are their rounding errors, which the outputs keep whole.

    The outputs are taken in groups of eight by their place in the stream (`position`, the index of
    output 0 in its stream), so that how a stream is split into calls never changes an output:
    each output is computed by the same operations on the same samples wherever a call starts.

    `run`: branch b (1 <= b <= numBranches) of output k (0 <= k < numOutputs) is the sum over
    t < 2 halfLength of its tap t times signal[k + t], written to output[k * (numBranches + 1) + b];
    branch 0 is centreTap * signal[k + halfLength - 1], rounded as that one product. The signal is
    read from signal[-readBefore] on, and up to ResamplerKernel::readPadding samples past the last
    input of the last output. Only for a ratio of 4 (three branches besides the centre) and half
    lengths that are multiples of `groupLength`. [audio thread] */
namespace FastFirUpsamplingKernel
{
using fastFir::groupLength;
using fastFir::numStreams;
/** Samples before `signal` that a call reads. */
inline constexpr int readBefore = 5 * groupLength;

/** Tap j of stream s of branch b at ((s * subLength + j) * numBranches + b) * 4 of `broadcast`; `byBranch`
    holds the same taps with the branches side by side, tap j of stream s of branch b at
    (s * subLength + j) * 4 + b - 1, the fourth lane 0. */
struct Taps : fastFir::Taps
{
    std::vector<float, CacheLineAllocator<float>> byBranch;
};

/** Whether `run` takes this ratio and half length. [any thread] */
bool takes (int ratio, int halfLength) noexcept;

/** The sub-filters for branches 1 .. ratio - 1 of the upsampler by `ratio` whose prototype (length
    2 ratio halfLength + 1, as ResamplingFilterDesign makes it) is given, with the upsampler's gain
    of ratio; differences of taps are made in double and rounded once. Only where `takes`. [message thread] */
Taps makeTaps (const std::vector<double>& prototype, int ratio, int halfLength);

/** Room for what a call works out before its outputs (fastFir::Work). */
using Work = fastFir::Work;

/** The room a call takes (empty where there is no kernel). [message thread] */
Work makeWork();

using Function = void (*) (const Taps& taps, Work& work, const float* signal, int numOutputs, unsigned position,
                           float* output) noexcept;

/** Vectors of four floats; x86-64 only (SSE2), null elsewhere. */
extern const Function sse2;

/** sse2 where the active level is the baseline on x86-64 and the resampler is one it takes with a
    half length of at least 32, else null: above the baseline, fused multiply-add makes the mirrored
    kernels faster, and shorter sub-filters do not carry the work around them. [any thread] */
Function fastest (int ratio, int halfLength) noexcept;
} // namespace FastFirUpsamplingKernel

} // namespace kolu
