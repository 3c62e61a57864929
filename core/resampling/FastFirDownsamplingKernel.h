#pragma once

#include "buffers/CacheLineAllocator.h"
#include "resampling/FastFirChoice.h"

#include <vector>

namespace kolu
{

/** The downsampler's branches as a fast FIR algorithm, for processors without fused multiply-add.

    The downsampler by 4 sums, per output, the centre tap times one input and three branches, each a
    plain convolution of its own phase of the input (a stream at the output rate) with 2 halfLength
    taps. Without FMA every tap costs a multiply and an add, and the adds limit the mirrored kernel.
    Split a branch's taps H into their even and odd ones H0, H1 and its input X into X0, X1: two
    outputs come from three filters of half the length, Y0 = H0 X0 + z^-1 H1 X1,
    Y1 = (H0 + H1)(X0 + X1) - H0 X0 - H1 X1. Nested three times, eight outputs come from 27 filters
    of an eighth of the length over 27 streams made from the branch's input. The branches are
    summed, and the sums after the sub-filters are linear: the sub-filter outputs of one kind from
    all three branches go into one sum, and the sums after the sub-filters are done once for all of
    them. Per output that is 81 halfLength / 32 multiply-adds (a multiply and an add each; 121.5
    for a half length of 48) instead of the mirrored kernel's 6 halfLength adds and 3 halfLength
    multiplies (288 and 144), plus the few adds that make the streams and combine the sub-filters.

    The outputs are taken in groups of eight by their place in the stream (`position`, the index of
    output 0 in its stream), so that how a stream is split into calls never changes an output:
    each output is computed by the same operations on the same samples wherever a call starts. A
    group takes a few sub-filter outputs of the group before; `Carry` keeps those of the last group
    a call needs for the next, so that the next call does not compute them again (it does where the
    carry is not for the group before its first: after a gap, or when new).

    `frames[p * stride + f]` (p < 4) is the input at 4 f + p counted from the first input of output
    0's window; output k (0 <= k < numOutputs) is

        centreTap * frames[k + halfLength] + sum over p = 1 .. 3 of sum over j < 2 halfLength of
                                                 tap j of branch p * frames[p * stride + k + j]

    with the taps of the downsampler's branch p (the prototype's taps p, p + 4, ... in reverse). The
    branch sums are rounded apart from the centre's product, which is added last. Each stream is read
    from frames[p * stride - framesBefore] on, and up to numOutputs + 2 halfLength + 4 groupLength
    samples past it. Only for a ratio of 4 and half lengths that are multiples of
    2 `groupLength`. [audio thread] */
namespace FastFirDownsamplingKernel
{
using fastFir::groupLength;
using fastFir::numStreams;
/** Samples a call reads before the first output's window in each stream. */
inline constexpr int framesBefore = groupLength;

/** Tap j of stream s of branch b (0 for the downsampler's branch 1) at ((s * numBranches + b) * subLength
    + j) * 4 of `broadcast`. */
using Taps = fastFir::Taps;

/** The sub-filter outputs of one group that the next takes, for the next call: of the group
    `group` (the index of its first output in the stream, divided by groupLength, modulo 2^29). */
struct Carry
{
    bool isSet = false;
    unsigned group = 0;
    float values[numStreams]{};
};

/** Room for what a call works out before its outputs (fastFir::Work). */
using Work = fastFir::Work;

/** Whether `run` takes this ratio and half length. [any thread] */
bool takes (int ratio, int halfLength) noexcept;

/** The sub-filters for branches 1 .. ratio - 1 of the downsampler by `ratio` whose prototype
    (length 2 ratio halfLength + 1, as ResamplingFilterDesign makes it) is given; sums of taps are
    made in double and rounded once. Only where `takes`. [message thread] */
Taps makeTaps (const std::vector<double>& prototype, int ratio, int halfLength);

/** The room a call takes (empty where there is no kernel). [message thread] */
Work makeWork();

using Function = void (*) (const Taps& taps, Carry& carry, Work& work, const float* frames, int stride, int numOutputs,
                           unsigned position, float* output) noexcept;

/** Vectors of four floats; x86-64 only (SSE2), null elsewhere. */
extern const Function sse2;

/** sse2 where the active level is the baseline on x86-64 and the resampler is one it takes with a
    half length of at least 32, else null: above the baseline, fused multiply-add makes the mirrored
    kernels faster. [any thread] */
Function fastest (int ratio, int halfLength) noexcept;
} // namespace FastFirDownsamplingKernel

} // namespace kolu
