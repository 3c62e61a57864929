#include "limiting/InterSamplePeakChannel.h"

#include "simd/MultiplyAdd.h"
#include "simd/SimdLevel.h"
#include "simd/Vectors.h"

// The vector helpers below pass and return GCC vectors by value; they are always inlined into the
// functions built for their instruction set, so the calling convention the warning is about is never used.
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
// Taps of the half-way interpolator for the samples 0.5, 1.5, 2.5 and 3.5 away on either side:
// fitted by least squares to a flat response up to 0.23 of the rate, where it stays within
// 0.003 dB. That covers all that the resamplers pass at an oversampling factor of 2 (up to 0.227
// of the oversampled rate) and more at higher factors. The taps sum to one half per side.
constexpr std::array<float, 4> halfWayTaps{ 0.6081620493f, -0.1391070436f, 0.0366823874f, -0.0058075889f };

constexpr float largestFinite = std::numeric_limits<float>::max();

const float headroomGain = std::pow (10.0f, InterSamplePeakChannel::headroomDb / 20.0f);

using simd::Float4;
using simd::Float8;
using simd::load;
using simd::magnitude;

// The detectors on vectors of eight are built for processors with fused multiply-add, and use it.
template <typename Vector>
constexpr bool fused = sizeof (Vector) == sizeof (Float8);

template <typename Vector>
[[gnu::always_inline]] inline Vector pointAt (const float* x) noexcept
{
    // x[0] is sample k of this block, x[-j] the one j before it. The point half-way between samples k - 4
    // and k - 3, the newest one all the taps reach; the taps from the nearest pair outwards, each term
    // added to the sum before it.
    constexpr bool fuse = fused<Vector>;
    Vector point = halfWayTaps[0] * (load<Vector> (x - 4) + load<Vector> (x - 3));
    point = simd::multiplyAdd<fuse> (halfWayTaps[1], load<Vector> (x - 5) + load<Vector> (x - 2), point);
    point = simd::multiplyAdd<fuse> (halfWayTaps[2], load<Vector> (x - 6) + load<Vector> (x - 1), point);
    return simd::multiplyAdd<fuse> (halfWayTaps[3], load<Vector> (x - 7) + load<Vector> (x), point);
}

// The values of the vector of samples from k on.
template <typename Vector, bool WithSamples, int fixedChannels>
[[gnu::always_inline]] inline Vector valuesAt (const float* const* windows, int numChannelsToUse, int k) noexcept
{
    const int numChannels = fixedChannels > 0 ? fixedChannels : numChannelsToUse;
    const Vector zero = {};
    const Vector finiteLimit = zero + largestFinite;
    // The magnitude of a value that may be chosen: a non-finite value's counts as 0, which never
    // wins the strict comparisons below, exactly as if the value were left out (NaN fails the test).
    // Each comparison serves one choice only, so that it stays in a mask register where the
    // processor has them.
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
        // The point where it is larger, else the sample (a NaN point never is); a channel whose
        // larger one is infinite or NaN adds nothing.
        const Vector larger = magnitude (point) > magnitude (sample) ? point : sample;
        largest = eligibleSize (larger) > magnitude (largest) ? larger : largest;
        if constexpr (WithSamples)
            peak = eligibleSize (sample) > magnitude (peak) ? sample : peak;
    }
    // The headroom; a value near the largest float stays finite, so the limiter still sees it.
    Vector raised = largest * headroomGain;
    raised = raised > finiteLimit ? finiteLimit : raised;
    raised = raised < -finiteLimit ? -finiteLimit : raised;
    // raised is finite: largest is, and the clamp keeps the product so.
    if constexpr (WithSamples)
        raised = magnitude (raised) > magnitude (peak) ? raised : peak;
    return raised;
}

template <typename Vector>
[[gnu::always_inline]] inline void storeValues (Vector values, float* detector, int k, int numSamples) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    if (k + lanes <= numSamples)
        __builtin_memcpy (detector + k, &values, sizeof (values));
    else
        __builtin_memcpy (detector + k, &values, sizeof (float) * static_cast<std::size_t> (numSamples - k));
}

// All channels in one pass over the block, a vector of neighbouring samples at a time, with
// GCC's generic vectors (no instruction-set intrinsics), compiled for each instruction set below.
// Every value is computed the same way wherever it lies in a block: the last, partial vector is
// computed whole over the windows' padding and only its valid part stored.
//
// WithSamples: instead of the detector value, the value of largest magnitude among the channels'
// samples and the detector value, in that order, chosen exactly as the limiter's peak finder
// chooses over its channels (finite values only, strictly larger to replace, so the first wins a
// tie, 0 when none is larger than 0).
template <typename Vector, bool WithSamples, int fixedChannels>
[[gnu::always_inline]] inline void detectBlockOf (const float* const* windows, int numChannelsToUse, int numSamples,
                                                  float* detector) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    for (int k = 0; k < numSamples; k += lanes)
        storeValues (valuesAt<Vector, WithSamples, fixedChannels> (windows, numChannelsToUse, k), detector, k,
                     numSamples);
}

// Two channels, the usual case, with the channel count known at compile time: the loop over them is
// written out and the first channel's comparisons against zero fold away.
template <typename Vector, bool WithSamples>
[[gnu::always_inline]] inline void detectBlock (const float* const* windows, int numChannels, int numSamples,
                                                float* detector) noexcept
{
    if (numChannels == 2)
        detectBlockOf<Vector, WithSamples, 2> (windows, numChannels, numSamples, detector);
    else
        detectBlockOf<Vector, WithSamples, 0> (windows, numChannels, numSamples, detector);
}

#if defined(__x86_64__)
using EightBits = unsigned __attribute__ ((vector_size (32)));

// True when every lane of a comparison's result is set. GCC takes AVX's own test only in functions built for
// AVX, so there the functions of eight that test their lanes are built for AVX2; clang refuses vectors of
// eight between such functions and the generic helpers above, and reduces the lanes itself to the same test.
#if defined(__clang__)
#define KOLU_TESTS_LANES_OF_EIGHT gnu::always_inline
[[gnu::always_inline]] inline bool everyLane (EightBits mask) noexcept { return __builtin_reduce_and (mask) != 0u; }
#else
#define KOLU_TESTS_LANES_OF_EIGHT gnu::target ("avx2,fma"), gnu::always_inline
[[gnu::target ("avx2"), gnu::always_inline]] inline bool everyLane (EightBits mask) noexcept
{
    return _mm256_movemask_ps (reinterpret_cast<__m256> (mask)) == 0xff;
}
#endif

// Two channels on vectors of eight, with the shortcut of detectTwoChannelsSse2 below: where the larger
// magnitude of sample and point of either channel is a normal number up to half the largest float in every
// lane, the value is the larger one raised by the headroom, the same value the full choices give (see
// there); other vectors take the full choices.
template <bool WithSamples>
[[KOLU_TESTS_LANES_OF_EIGHT]] inline void detectTwoChannelsOfEight (const float* const* windows, int numSamples,
                                                                    float* detector) noexcept
{
    const float* const first = windows[0];
    const float* const second = windows[1];
    for (int k = 0; k < numSamples; k += 8)
    {
        const Float8 sample0 = load<Float8> (first + k), point0 = pointAt<Float8> (first + k);
        const Float8 sample1 = load<Float8> (second + k), point1 = pointAt<Float8> (second + k);
        const Float8 sampleSize0 = magnitude (sample0), pointSize0 = magnitude (point0);
        const Float8 sampleSize1 = magnitude (sample1), pointSize1 = magnitude (point1);
        const Float8 largerSize0 = pointSize0 > sampleSize0 ? pointSize0 : sampleSize0;
        const Float8 largerSize1 = pointSize1 > sampleSize1 ? pointSize1 : sampleSize1;
        EightBits bits0, bits1, inside;
        __builtin_memcpy (&bits0, &largerSize0, sizeof (bits0));
        __builtin_memcpy (&bits1, &largerSize1, sizeof (bits1));
        // 0x00800000 to 0x7effffff as bits, both together.
        const auto within = ((bits0 | bits1) - 0x00800000u) < 0x7e800000u;
        __builtin_memcpy (&inside, &within, sizeof (inside));
        Float8 values;
        if (everyLane (inside)) [[likely]]
        {
            const Float8 larger0 = pointSize0 > sampleSize0 ? point0 : sample0;
            const Float8 larger1 = pointSize1 > sampleSize1 ? point1 : sample1;
            values = (largerSize1 > largerSize0 ? larger1 : larger0) * headroomGain;
        }
        else
            values = valuesAt<Float8, WithSamples, 2> (windows, 2, k);
        storeValues (values, detector, k, numSamples);
    }
}

template <bool WithSamples>
[[KOLU_TESTS_LANES_OF_EIGHT]] inline void detectBlockOfEight (const float* const* windows, int numChannels,
                                                              int numSamples, float* detector) noexcept
{
    if (numChannels == 2)
        detectTwoChannelsOfEight<WithSamples> (windows, numSamples, detector);
    else
        detectBlockOf<Float8, WithSamples, 0> (windows, numChannels, numSamples, detector);
}
#undef KOLU_TESTS_LANES_OF_EIGHT
#endif

#if defined(__x86_64__)
template <bool WithSamples>
[[gnu::target ("avx2,fma")]] void detectBlockAvx2 (const float* const* windows, int numChannels, int numSamples,
                                                   float* detector) noexcept
{
    detectBlockOfEight<WithSamples> (windows, numChannels, numSamples, detector);
}

// The same vectors of eight with AVX-512's comparisons into mask registers and masked blends, which
// cost less than AVX2's comparisons into vectors and variable blends. The arithmetic is the same, so
// are the values. No vectors of sixteen: measured in the limiting chain, their gain in this pass was
// lost again in the passes after it.
template <bool WithSamples>
[[gnu::target ("avx512f,avx512vl,avx512dq,fma")]] void
detectBlockAvx512Vl (const float* const* windows, int numChannels, int numSamples, float* detector) noexcept
{
    detectBlockOfEight<WithSamples> (windows, numChannels, numSamples, detector);
}
#endif

template <bool WithSamples>
void detectBlockPortable (const float* const* windows, int numChannels, int numSamples, float* detector) noexcept
{
    detectBlock<Float4, WithSamples> (windows, numChannels, numSamples, detector);
}

#if defined(__x86_64__)
// detectBlockOf on SSE2's own instructions, four samples at a time, with the same arithmetic (so the same
// values) and fewer operations for the choices, which the generic vectors leave to the compiler: a
// channel's chosen magnitude is kept with its value instead of taken again, the first channel's choices
// against zero are a mask, and the headroom's clamp is a minimum and a maximum (the product is never NaN).
struct Sse2Detector
{
    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 finiteLimit = _mm_set1_ps (largestFinite), lowestLimit = _mm_set1_ps (-largestFinite);
    const __m128 zero = _mm_setzero_ps(), headroom = _mm_set1_ps (headroomGain);
    const __m128 tap0 = _mm_set1_ps (halfWayTaps[0]), tap1 = _mm_set1_ps (halfWayTaps[1]),
                 tap2 = _mm_set1_ps (halfWayTaps[2]), tap3 = _mm_set1_ps (halfWayTaps[3]);

    // The point half-way between samples k - 4 and k - 3 for the four samples from x[k] on, the taps from
    // the nearest pair outwards, each term added to the sum before it.
    [[gnu::always_inline]] __m128 point (const float* x) const noexcept
    {
        __m128 sum = _mm_mul_ps (tap0, _mm_add_ps (_mm_loadu_ps (x - 4), _mm_loadu_ps (x - 3)));
        sum = _mm_add_ps (_mm_mul_ps (tap1, _mm_add_ps (_mm_loadu_ps (x - 5), _mm_loadu_ps (x - 2))), sum);
        sum = _mm_add_ps (_mm_mul_ps (tap2, _mm_add_ps (_mm_loadu_ps (x - 6), _mm_loadu_ps (x - 1))), sum);
        return _mm_add_ps (_mm_mul_ps (tap3, _mm_add_ps (_mm_loadu_ps (x - 7), _mm_loadu_ps (x))), sum);
    }

    // a where mask, else b (each lane of the mask all ones or all zeros): b with the bits where a differs
    // flipped, which leaves the compiler fewer copies to make than the two halves put together.
    [[gnu::always_inline]] static __m128 choose (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_xor_ps (b, _mm_and_ps (mask, _mm_xor_ps (a, b)));
    }

    // The magnitude of a value that may be chosen: a non-finite value's counts as 0 (NaN fails the test).
    [[gnu::always_inline]] __m128 eligible (__m128 size) const noexcept
    {
        return _mm_and_ps (_mm_cmple_ps (size, finiteLimit), size);
    }

    // The choices over the channels so far.
    struct Choices
    {
        __m128 largest, largestSize, peak, peakSize;
    };

    // Takes in one channel's samples and points; the first channel's choices are against zero.
    template <bool WithSamples>
    [[gnu::always_inline]] void take (Choices& choices, __m128 sample, __m128 point, bool first) const noexcept
    {
        // The point where it is larger, else the sample: a NaN point never is, and the larger magnitude
        // is then the sample's, as the maximum's second operand.
        const __m128 sampleSize = _mm_and_ps (sample, magnitudeBits);
        const __m128 pointSize = _mm_and_ps (point, magnitudeBits);
        const __m128 larger = choose (_mm_cmplt_ps (sampleSize, pointSize), point, sample);
        const __m128 largerSize = eligible (_mm_max_ps (pointSize, sampleSize));
        if (first)
        {
            // Against zero: a size that is not above it leaves the value 0, which is its size too.
            choices.largest = _mm_and_ps (_mm_cmplt_ps (zero, largerSize), larger);
            choices.largestSize = largerSize;
        }
        else
        {
            choices.largest = choose (_mm_cmplt_ps (choices.largestSize, largerSize), larger, choices.largest);
            choices.largestSize = _mm_max_ps (choices.largestSize, largerSize);
        }
        if constexpr (WithSamples)
        {
            const __m128 size = eligible (sampleSize);
            if (first)
            {
                choices.peak = _mm_and_ps (_mm_cmplt_ps (zero, size), sample);
                choices.peakSize = size;
            }
            else
            {
                choices.peak = choose (_mm_cmplt_ps (choices.peakSize, size), sample, choices.peak);
                choices.peakSize = _mm_max_ps (choices.peakSize, size);
            }
        }
    }

    // The value reported for the choices over all channels.
    template <bool WithSamples>
    [[gnu::always_inline]] __m128 value (const Choices& choices) const noexcept
    {
        // The headroom; a value near the largest float stays finite, so the limiter still sees it.
        __m128 raised = _mm_max_ps (_mm_min_ps (_mm_mul_ps (choices.largest, headroom), finiteLimit), lowestLimit);
        if constexpr (WithSamples)
            raised = choose (_mm_cmplt_ps (choices.peakSize, _mm_and_ps (raised, magnitudeBits)), raised, choices.peak);
        return raised;
    }

    static void store (__m128 values, float* detector, int k, int numSamples) noexcept
    {
        if (k + 4 <= numSamples)
            _mm_storeu_ps (detector + k, values);
        else
        {
            alignas (16) float stored[4];
            _mm_store_ps (stored, values);
            std::copy (stored, stored + (numSamples - k), detector + k);
        }
    }
};

template <bool WithSamples>
void detectBlockSse2Any (const float* const* windows, int numChannels, int numSamples, float* detector) noexcept
{
    const Sse2Detector d;
    for (int k = 0; k < numSamples; k += 4)
    {
        Sse2Detector::Choices choices{ d.zero, d.zero, d.zero, d.zero };
        for (int c = 0; c < numChannels; ++c)
        {
            const float* const x = windows[c] + k;
            d.take<WithSamples> (choices, _mm_loadu_ps (x), d.point (x), c == 0);
        }
        Sse2Detector::store (d.value<WithSamples> (choices), detector, k, numSamples);
    }
}

// Two channels, the usual case. Where the larger magnitude of sample and point of either channel is a
// normal number up to half the largest float (0x00800000 to 0x7effffff as bits) in every lane, the value
// is the larger one raised by the headroom, and the choices need not be made in full: its size is then
// above every sample's (raising a normal number by the headroom rounds it up), so the peak among the
// samples never replaces it; nothing is infinite or NaN nor near the clamp, and no choice against zero
// or between subnormals (which depend on the processor's treatment of them) decides anything. The bits'
// test is made on the two sizes' bits put together, which lie in that range when the larger one does,
// or at least are above it when either is. Other groups of four (silence, subnormals, infinities, NaN, values
// near the largest float) take the full choices. Either way the values are those of the plain twin.
template <bool WithSamples>
void detectTwoChannelsSse2 (const float* const* windows, int numSamples, float* detector) noexcept
{
    const Sse2Detector d;
    const float* const first = windows[0];
    const float* const second = windows[1];
    // bits + 0x7f800000 runs from the least int for 0x00800000 up to 0xfe7fffff for 0x7effffff, below
    // 0xfe800000; bits outside the range wrap round above it.
    const __m128i shiftToLeast = _mm_set1_epi32 (0x7f800000);
    const __m128i shiftedBound = _mm_set1_epi32 (static_cast<int> (0xfe800000u));
    for (int k = 0; k < numSamples; k += 4)
    {
        const __m128 sample0 = _mm_loadu_ps (first + k), point0 = d.point (first + k);
        const __m128 sample1 = _mm_loadu_ps (second + k), point1 = d.point (second + k);
        const __m128 sampleSize0 = _mm_and_ps (sample0, d.magnitudeBits);
        const __m128 pointSize0 = _mm_and_ps (point0, d.magnitudeBits);
        const __m128 sampleSize1 = _mm_and_ps (sample1, d.magnitudeBits);
        const __m128 pointSize1 = _mm_and_ps (point1, d.magnitudeBits);
        const __m128 larger0 = Sse2Detector::choose (_mm_cmplt_ps (sampleSize0, pointSize0), point0, sample0);
        const __m128 larger1 = Sse2Detector::choose (_mm_cmplt_ps (sampleSize1, pointSize1), point1, sample1);
        const __m128 largerSize0 = _mm_max_ps (pointSize0, sampleSize0);
        const __m128 largerSize1 = _mm_max_ps (pointSize1, sampleSize1);
        const __m128i bits = _mm_castps_si128 (_mm_or_ps (largerSize0, largerSize1));
        const __m128i inside = _mm_cmpgt_epi32 (shiftedBound, _mm_add_epi32 (bits, shiftToLeast));
        __m128 values;
        if (_mm_movemask_ps (_mm_castsi128_ps (inside)) == 0xf) [[likely]]
        {
            const __m128 largest = Sse2Detector::choose (_mm_cmplt_ps (largerSize0, largerSize1), larger1, larger0);
            values = _mm_mul_ps (largest, d.headroom);
        }
        else
        {
            Sse2Detector::Choices choices{ d.zero, d.zero, d.zero, d.zero };
            d.take<WithSamples> (choices, sample0, point0, true);
            d.take<WithSamples> (choices, sample1, point1, false);
            values = d.value<WithSamples> (choices);
        }
        Sse2Detector::store (values, detector, k, numSamples);
    }
}

template <bool WithSamples>
void detectBlockSse2 (const float* const* windows, int numChannels, int numSamples, float* detector) noexcept
{
    if (numChannels == 2)
        detectTwoChannelsSse2<WithSamples> (windows, numSamples, detector);
    else
        detectBlockSse2Any<WithSamples> (windows, numChannels, numSamples, detector);
}
#endif

template <bool WithSamples>
InterSamplePeakChannel::DetectFunction fastestDetector() noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx512))
        return detectBlockAvx512Vl<WithSamples>;
    if (simd::isActive (simd::Level::avx2))
        return detectBlockAvx2<WithSamples>;
    return detectBlockSse2<WithSamples>;
#else
    return detectBlockPortable<WithSamples>;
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
    return withSamples ? detectBlockPortable<true> : detectBlockPortable<false>;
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

    // A value needs the historyLength samples before it. The first headLength values are worked out
    // in each channel's window, which holds the last historyLength samples of the stream before this
    // block, then the block's first samples; the values after them whose vectors lie wholly in the
    // block straight from the caller's buffers; the last few again in the window, from a copy of the
    // block's end. So only a few samples per channel are copied, whatever the block's length. The
    // window pointers are found again on every call, so that a detector moved into place keeps
    // pointing into its own windows.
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
