#pragma once

#include "buffers/CacheLineAllocator.h"
#include "simd/SimdLevel.h"

#include <cstddef>
#include <vector>

// What the two fast FIR kernels (FastFirUpsamplingKernel, FastFirDownsamplingKernel) share around their
// loops: their sub-filters' taps, the work area a call takes and when a kernel is chosen at all.
namespace kolu::fastFir
{
/** Outputs per group. */
inline constexpr int groupLength = 8;
/** Sub-filters (and streams) per branch. */
inline constexpr int numStreams = 27;
/** The one ratio the kernels take, its branches besides the centre's, and the longest half length. */
inline constexpr int ratioTaken = 4;
inline constexpr int numBranches = ratioTaken - 1;
inline constexpr int maxHalfLength = 64;

/** Whether a kernel takes this ratio and half length; its half lengths are multiples of `multiple`. */
inline bool takes (int ratio, int halfLength, int multiple) noexcept
{
    return ratio == ratioTaken && halfLength > 0 && halfLength <= maxHalfLength && halfLength % multiple == 0;
}

/** The sub-filters of the branches besides the centre's, each tap broadcast into four lanes (the order is
    each kernel's own), and the centre's tap. */
struct Taps
{
    int numBranches = 0;
    int halfLength = 0;
    int subLength = 0;
    float centreTap = 0.0f;
    std::vector<float, CacheLineAllocator<float>> broadcast;
};

/** Room for what a call works out before its outputs, tens of KB, too much for the stack of a host's audio
    thread. Made with the resampler, off the audio thread; a call overwrites all it reads of it. */
struct Work
{
    std::vector<float, CacheLineAllocator<float>> floats;
};

/** A work area of `floats` values. [message thread] */
inline Work makeWork (std::size_t floats)
{
    Work work;
    work.floats.assign (floats, 0.0f);
    return work;
}

/** Half lengths below this keep the mirrored kernel: their sub-filters are too short to carry the streams,
    sums and transposes around them. */
inline constexpr int minHalfLengthThatPays = 32;

/** kernel where the active level is the baseline and the kernel takes the resampler with a half length that
    pays, else null: above the baseline, fused multiply-add makes the mirrored kernels faster. [any thread] */
template <typename Function>
Function whereItPays (Function kernel, bool takes, int halfLength) noexcept
{
    return takes && halfLength >= minHalfLengthThatPays && simd::activeLevel() == simd::Level::baseline ? kernel
                                                                                                        : nullptr;
}
} // namespace kolu::fastFir
