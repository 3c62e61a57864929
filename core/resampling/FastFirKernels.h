#pragma once

#include "buffers/CacheLineAllocator.h"

#include <vector>

/* The resampler's branches by 4 as a fast FIR algorithm, for processors without fused multiply-add, where every
   tap costs a multiply and an add and the adds limit the mirrored kernels. Splitting a filter H into its even and
   odd taps H0, H1 and its input into X0, X1 gives two outputs from three filters of half the length:
   Y0 = H0 X0 + z^-1 H1 X1 and Y1 = H0 X0 + H1 X1 - (H0 - H1)(X0 - X1) (the upsampler, direct form) or
   Y1 = (H0 + H1)(X0 + X1) - H0 X0 - H1 X1 (the downsampler, transposed). Nested three times, eight outputs come
   from 27 sub-filters of an eighth of the length (27/64 of the multiply-adds) over 27 streams made from the
   input's eight phases; the two forms add in different orders, so each kernel keeps its own main loop. Outputs
   are taken in groups of eight by their place in the stream (`position`, output 0's index in its stream, modulo
   2^32), so that how a stream is split into calls never changes an output. [audio thread] */
namespace kolu
{
namespace fastFir
{
/** Outputs per group, sub-filters (and streams) per branch, the one ratio taken, its branches besides the centre's
    and the longest half length (half lengths are multiples of the group length, the downsampler's of twice it). */
inline constexpr int groupLength = 8;
inline constexpr int numStreams = 27;
inline constexpr int ratioTaken = 4;
inline constexpr int numBranches = ratioTaken - 1;
inline constexpr int maxHalfLength = 64;

/** The sub-filters' taps (made in double, rounded once), each broadcast into four lanes in each kernel's own
    order, and the centre's tap. */
struct Taps
{
    int halfLength = 0;
    int subLength = 0;
    float centreTap = 0.0f;
    std::vector<float, CacheLineAllocator<float>> broadcast;
};

/** What a call works out before its outputs: tens of KB, too much for an audio thread's stack. Made with the
    resampler; a call overwrites all it reads of it. */
using Work = std::vector<float, CacheLineAllocator<float>>;
} // namespace fastFir

/** `run`: branch b (1 <= b <= 3) of output k (0 <= k < numOutputs) is the sum over t < 2 halfLength of its tap t
    times signal[k + t], written to output[4 k + b]; branch 0 is centreTap * signal[k + halfLength - 1]. The
    signal is read from signal[-readBefore] on, and up to ResamplerKernel::readPadding samples past the last
    input of the last output. */
namespace FastFirUpsamplingKernel
{
using fastFir::groupLength;
using Work = fastFir::Work;
/** Samples before `signal` that a call reads. */
inline constexpr int readBefore = 5 * groupLength;

/** Tap j of stream s of branch b at ((s * subLength + j) * 3 + b - 1) * 4 of `broadcast`; `byBranch` the same
    taps with the branches side by side, at (s * subLength + j) * 4 + b - 1, the fourth lane 0. */
struct Taps : fastFir::Taps
{
    std::vector<float, CacheLineAllocator<float>> byBranch;
};

using Function = void (*) (const Taps& taps, Work& work, const float* signal, int numOutputs, unsigned position,
                           float* output) noexcept;

/** The sub-filters of the upsampler by `ratio` with this prototype (2 ratio halfLength + 1 taps, as
    ResamplingFilterDesign makes it) and its gain of ratio; empty where `run` cannot take them. [message thread] */
Taps makeTaps (const std::vector<double>& prototype, int ratio, int halfLength);
/** The room a call takes. [message thread] */
Work makeWork();
/** Vectors of four floats; x86-64 only (SSE2), null elsewhere. */
extern const Function sse2;
/** sse2 where the level is the baseline and the resampler one it takes with a half length that pays, else
    null. [any thread] */
Function fastest (int ratio, int halfLength) noexcept;
} // namespace FastFirUpsamplingKernel

/** `run`: with frames[p * stride + f] (p < 4) the input at 4 f + p from the first input of output 0's window,
    output k (0 <= k < numOutputs) is

        centreTap * frames[k + halfLength]
            + sum over p = 1 .. 3, j < 2 halfLength of tap j of branch p * frames[p * stride + k + j]

    with the taps of the downsampler's branch p, the branch sums rounded apart from the centre's product, which
    is added last. The branches' sums after the sub-filters are linear, so the sub-filter outputs of one kind from
    the three branches go into one sum. Each stream is read from frames[p * stride - framesBefore] on, and up to
    numOutputs + 2 halfLength + 4 groupLength samples past it. A group takes a few sub-filter outputs of the group
    before; `Carry` keeps those of a call's last group for the next call, which computes them again only where
    the carry is not for the group before its first (after a gap, or when new). */
namespace FastFirDownsamplingKernel
{
using fastFir::groupLength;
using fastFir::numStreams;
using Work = fastFir::Work;
/** Samples a call reads before the first output's window in each stream. */
inline constexpr int framesBefore = groupLength;

/** Tap j of stream s of branch b (0 for the downsampler's branch 1) at ((s * 3 + b) * subLength + j) * 4. */
using Taps = fastFir::Taps;

/** The sub-filter outputs the group `group` (the index of its first output over groupLength, modulo 2^29)
    hands to the next. */
struct Carry
{
    bool isSet = false;
    unsigned group = 0;
    float values[numStreams]{};
};

using Function = void (*) (const Taps& taps, Carry& carry, Work& work, const float* frames, int stride, int numOutputs,
                           unsigned position, float* output) noexcept;

/** As FastFirUpsamplingKernel's, for the downsampler by `ratio` (its taps without a gain). */
Taps makeTaps (const std::vector<double>& prototype, int ratio, int halfLength);
Work makeWork();
extern const Function sse2;
Function fastest (int ratio, int halfLength) noexcept;
} // namespace FastFirDownsamplingKernel

} // namespace kolu
