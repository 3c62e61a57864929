#include "limiting/InterSamplePeakChannel.h"

#include "simd/LevelChoice.h"
#include "simd/MultiplyAdd.h"
#include "simd/Vectors.h"

// The vectors pass by value between helpers always inlined into the functions built for their instruction set.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kolu
{

namespace
{
// Taps of the half-way interpolator for the samples 0.5, 1.5, 2.5 and 3.5 away on either side: fitted by least
// squares to a flat response (within 0.003 dB) up to 0.23 of the rate, all that the resamplers pass at a factor
// of 2. The taps sum to one half per side.
constexpr std::array<float, 4> halfWayTaps{ 0.6081620493f, -0.1391070436f, 0.0366823874f, -0.0058075889f };

constexpr float largestFinite = std::numeric_limits<float>::max();

const float headroomGain = std::pow (10.0f, InterSamplePeakChannel::headroomDb / 20.0f);

using simd::Float4;
using simd::Float8;
using simd::load;
using simd::magnitude;

template <typename Vector>
[[gnu::always_inline]] inline Vector pointAt (const float* x) noexcept
{
    // x[0] is sample k of this block, x[-j] the one j before it. The point half-way between samples k - 4 and k - 3,
    // the newest one all the taps reach; the taps from the nearest pair outwards, each term added to the sum before it.
    // The detectors on vectors of eight are built for processors with fused multiply-add, and use it.
    constexpr bool fuse = sizeof (Vector) == sizeof (Float8);
    Vector point = halfWayTaps[0] * (load<Vector> (x - 4) + load<Vector> (x - 3));
    point = simd::multiplyAdd<fuse> (halfWayTaps[1], load<Vector> (x - 5) + load<Vector> (x - 2), point);
    point = simd::multiplyAdd<fuse> (halfWayTaps[2], load<Vector> (x - 6) + load<Vector> (x - 1), point);
    return simd::multiplyAdd<fuse> (halfWayTaps[3], load<Vector> (x - 7) + load<Vector> (x), point);
}

// The values of the vector of samples from k on.
template <typename Vector, bool WithSamples>
[[gnu::always_inline]] inline Vector valuesAt (const float* const* windows, int numChannels, int k) noexcept
{
    const Vector zero = {};
    const Vector finiteLimit = zero + largestFinite;
    // The magnitude of a value that may be chosen: a non-finite value's counts as 0, which never wins the strict
    // comparisons below, as if it were left out. Each comparison serves one choice only, so that it stays in a
    // mask register where the processor has them.
    const auto eligibleSize = [finiteLimit, zero] (Vector value) noexcept
    {
        const Vector size = magnitude (value);
        return size <= finiteLimit ? size : zero;
    };
    Vector largest = zero;
    Vector peak = zero;
#pragma GCC unroll 2
    for (int c = 0; c < numChannels; ++c)
    {
        const float* const x = windows[c] + k;
        const Vector sample = load<Vector> (x);
        const Vector point = pointAt<Vector> (x);
        // The point where larger, else the sample; a channel whose larger one is not finite adds nothing.
        const Vector larger = magnitude (point) > magnitude (sample) ? point : sample;
        largest = eligibleSize (larger) > magnitude (largest) ? larger : largest;
        if constexpr (WithSamples)
            peak = eligibleSize (sample) > magnitude (peak) ? sample : peak;
    }
    // The headroom; a value near the largest float stays finite, so the limiter still sees it.
    Vector raised = largest * headroomGain;
    raised = raised > finiteLimit ? finiteLimit : raised;
    raised = raised < -finiteLimit ? -finiteLimit : raised;
    if constexpr (WithSamples)
        raised = magnitude (raised) > magnitude (peak) ? raised : peak;
    return raised;
}

template <typename Vector>
[[gnu::always_inline]] inline void storeValues (Vector values, float* detector, int k, int numSamples) noexcept
{
    if (k + simd::lanesOf<Vector> <= numSamples)
        __builtin_memcpy (detector + k, &values, sizeof (values));
    else
        __builtin_memcpy (detector + k, &values, sizeof (float) * static_cast<std::size_t> (numSamples - k));
}

// All channels in one pass over the block, a vector of neighbouring samples at a time, the full choices: the
// plain twin, and the route for other than two channels. Every value is computed the same way wherever it lies
// in a block: the last, partial vector is computed whole over the windows' padding and only its valid part
// stored. WithSamples: instead of the detector value, the value of largest magnitude among the channels'
// samples and the detector value, in that order, chosen exactly as the limiter's peak finder chooses (finite
// values only, strictly larger to replace, so the first wins a tie, 0 when none is larger than 0).
template <typename Vector, bool WithSamples>
[[gnu::always_inline]] inline void detectBlockOf (const float* const* windows, int numChannels, int numSamples,
                                                  float* detector) noexcept
{
    for (int k = 0; k < numSamples; k += simd::lanesOf<Vector>)
        storeValues (valuesAt<Vector, WithSamples> (windows, numChannels, k), detector, k, numSamples);
}

// True when every lane of a comparison's result is set: the sign bits of the lanes in one instruction. GCC takes
// AVX's intrinsics only in functions built for AVX, so for vectors of eight the instruction is written out (only
// the functions built for AVX2 and up take them); clang reduces the lanes itself to the same test.
template <typename Bits>
[[gnu::always_inline]] inline bool everyLane (Bits mask) noexcept
{
#if defined(__x86_64__) && !defined(__clang__)
    if constexpr (sizeof (Bits) == 16)
        return _mm_movemask_ps (reinterpret_cast<__m128> (mask)) == 0xf;
    else
    {
        int signs;
        asm("vmovmskps %1, %0" : "=r"(signs) : "x"(mask));
        return signs == 0xff;
    }
#else
    return __builtin_reduce_and (mask) != 0u;
#endif
}

// The detector on one width, any channel count but two through the full choices. Two channels, the usual case:
// where the larger magnitude of sample and point of either channel is a normal number up to half the largest
// float (0x00800000 to 0x7effffff as bits) in every lane, the value is the larger one raised by the headroom:
// raising rounds it up above every sample's size, nothing is infinite, NaN, near the clamp or subnormal. The test
// is made on the two sizes' bits put together, which lie in that range when the larger one does, or at least above
// it when either is. Other vectors take the full choices; either way the values are those of the plain twin.
template <typename Vector, bool WithSamples>
[[gnu::always_inline]] inline void detectBlockWithShortcut (const float* const* windows, int numChannels,
                                                            int numSamples, float* detector) noexcept
{
    if (numChannels != 2)
        return detectBlockOf<Vector, WithSamples> (windows, numChannels, numSamples, detector);
    using Bits = decltype (Vector{} < Vector{});
    constexpr int lanes = simd::lanesOf<Vector>;
    using UnsignedBits = simd::Vector<unsigned, lanes>;
    const float* const first = windows[0];
    const float* const second = windows[1];
    for (int k = 0; k < numSamples; k += lanes)
    {
        const Vector sample0 = load<Vector> (first + k), point0 = pointAt<Vector> (first + k);
        const Vector sample1 = load<Vector> (second + k), point1 = pointAt<Vector> (second + k);
        const Vector sampleSize0 = magnitude (sample0), pointSize0 = magnitude (point0);
        const Vector sampleSize1 = magnitude (sample1), pointSize1 = magnitude (point1);
        const Vector largerSize0 = pointSize0 > sampleSize0 ? pointSize0 : sampleSize0;
        const Vector largerSize1 = pointSize1 > sampleSize1 ? pointSize1 : sampleSize1;
        UnsignedBits bits0, bits1;
        __builtin_memcpy (&bits0, &largerSize0, sizeof (bits0));
        __builtin_memcpy (&bits1, &largerSize1, sizeof (bits1));
        const Bits inside = ((bits0 | bits1) - 0x00800000u) < 0x7e800000u;
        Vector values;
        if (everyLane (inside)) [[likely]]
        {
            const Vector larger0 = pointSize0 > sampleSize0 ? point0 : sample0;
            const Vector larger1 = pointSize1 > sampleSize1 ? point1 : sample1;
            values = (largerSize1 > largerSize0 ? larger1 : larger0) * headroomGain;
        }
        else
            values = valuesAt<Vector, WithSamples> (windows, 2, k);
        storeValues (values, detector, k, numSamples);
    }
}

#if defined(__x86_64__)
// Vectors of four on SSE2 alone (the template itself), of eight on AVX2 with fused multiply-adds, and of eight with
// AVX-512's mask registers and masked blends (cheaper than AVX2's vector comparisons and blends; the same values).
// No vectors of sixteen: measured in the limiting chain, their gain here was lost again in the passes after it.
template <bool WithSamples>
[[gnu::target ("avx2,fma")]] void detectBlockAvx2 (const float* const* windows, int numChannels, int numSamples,
                                                   float* detector) noexcept
{
    detectBlockWithShortcut<Float8, WithSamples> (windows, numChannels, numSamples, detector);
}

template <bool WithSamples>
[[gnu::target ("avx512f,avx512vl,avx512dq,fma")]] void
detectBlockAvx512Vl (const float* const* windows, int numChannels, int numSamples, float* detector) noexcept
{
    detectBlockWithShortcut<Float8, WithSamples> (windows, numChannels, numSamples, detector);
}
#endif

template <bool WithSamples>
InterSamplePeakChannel::DetectFunction fastestDetector() noexcept
{
#if defined(__x86_64__)
    return simd::fastestOf<InterSamplePeakChannel::DetectFunction> (
        detectBlockWithShortcut<Float4, WithSamples>, detectBlockAvx2<WithSamples>, detectBlockAvx512Vl<WithSamples>);
#else
    return detectBlockOf<Float4, WithSamples>;
#endif
}
} // namespace

InterSamplePeakChannel::InterSamplePeakChannel (int numChannelsToUse, int maxBlockSizeToUse)
    : numChannels (numChannelsToUse), maxBlockSize (maxBlockSizeToUse), detect (fastestDetector<false>()),
      detectPeaks (fastestDetector<true>())
{
    if (numChannels < 0 || maxBlockSize < 0)
        throw std::invalid_argument (
            "The inter-sample peak detector needs a channel count and block size of at least 0");
    windowLength = historyLength + headLength + vectorPadding;
    windows.assign ((std::size_t) numChannels * (std::size_t) windowLength, 0.0f);
    blockStarts.assign ((std::size_t) numChannels, nullptr);
    bodyStarts.assign ((std::size_t) numChannels, nullptr);
}

InterSamplePeakChannel::DetectFunction InterSamplePeakChannel::plainDetector (bool withSamples) noexcept
{
    return withSamples ? detectBlockOf<Float4, true> : detectBlockOf<Float4, false>;
}

void InterSamplePeakChannel::process (int numSamples, const float* const* channels, float* detector)
{
    run (detect, numSamples, channels, detector);
}

void InterSamplePeakChannel::processPeaks (int numSamples, const float* const* channels, float* peaks)
{
    run (detectPeaks, numSamples, channels, peaks);
}

void InterSamplePeakChannel::run (DetectFunction function, int numSamples, const float* const* channels, float* out)
{
    if (numSamples < 0 || numSamples > maxBlockSize)
        throw std::invalid_argument ("The inter-sample peak detector takes blocks of 0 to its prepared block size");

    // A value needs the historyLength samples before it. The first headLength values are worked out in each
    // channel's window (the stream's last historyLength samples, then the block's first), those whose vectors
    // lie wholly in the block from the caller's buffers, the last few again in the window from a copy of the
    // block's end. The window pointers are found afresh on every call, so a detector moved keeps its own.
    const int head = std::min (numSamples, headLength);
    const int bodyEnd = head + (numSamples - head) / bodyStep * bodyStep;
    for (int c = 0; c < numChannels; ++c)
    {
        blockStarts[(std::size_t) c] = windows.data() + (std::size_t) c * (std::size_t) windowLength + historyLength;
        std::copy (channels[c], channels[c] + head, blockStarts[(std::size_t) c]);
    }
    function (blockStarts.data(), numChannels, head, out);

    if (bodyEnd > head)
    {
        for (int c = 0; c < numChannels; ++c)
            bodyStarts[(std::size_t) c] = channels[c] + head;
        function (bodyStarts.data(), numChannels, bodyEnd - head, out + head);
    }

    if (numSamples > bodyEnd)
    {
        // bodyEnd is at least headLength, so the samples before the tail all lie in the block.
        for (int c = 0; c < numChannels; ++c)
            std::copy (channels[c] + bodyEnd - historyLength, channels[c] + numSamples,
                       blockStarts[(std::size_t) c] - historyLength);
        function (blockStarts.data(), numChannels, numSamples - bodyEnd, out + bodyEnd);
    }

    // The window keeps the last historyLength samples of the stream for the next block.
    for (int c = 0; c < numChannels; ++c)
    {
        float* const window = blockStarts[(std::size_t) c] - historyLength;
        if (numSamples >= historyLength)
            std::copy (channels[c] + numSamples - historyLength, channels[c] + numSamples, window);
        else
            std::copy (window + numSamples, window + numSamples + historyLength, window);
    }
}

void InterSamplePeakChannel::reset() noexcept { std::fill (windows.begin(), windows.end(), 0.0f); }

} // namespace kolu
