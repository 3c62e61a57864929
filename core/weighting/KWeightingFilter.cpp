#include "weighting/KWeightingFilter.h"

#include "simd/SimdLevel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace kolu
{

namespace
{
// pi times the corner frequency of each section: tan (omega / fs) is the pre-warped bilinear K.
constexpr double shelfOmegaHz = 5284.078692841865;     // f0 = 1681.9744873046875 Hz
constexpr double highPassOmegaHz = 119.80611661547607; // f0 = 38.13547134399414 Hz

constexpr float shelfGain = 1.5848647f;     // Vh, 3.99984 dB
constexpr float shelfInverseQ = 1.4140767f; // 1 / 0.70717523
constexpr float shelfBandGain = 1.7802011f; // sqrt (Vh) / Q
constexpr float highPassQ = 0.50032705f;

float checkedRate (float sampleRate)
{
    // tan (omega / fs) turns negative once the shelf reaches the Nyquist frequency.
    if (static_cast<double> (sampleRate) <= 2.0 * shelfOmegaHz / std::numbers::pi)
        throw std::invalid_argument ("K-weighting needs a sample rate above twice its shelf frequency (3364 Hz)");
    return sampleRate;
}

/** The five coefficients divided by a0, formed once per block. The direct form I sums run in
    the order the readings are defined with. */
struct Quotients
{
    float b0, b1, b2, a1, a2;

    explicit Quotients (const BiquadSection& s) noexcept
        : b0 (s.b0 / s.a0), b1 (s.b1 / s.a0), b2 (s.b2 / s.a0), a1 (s.a1 / s.a0), a2 (s.a2 / s.a0)
    {
    }
};

KWeightingFilter::Passes fastestPasses() noexcept;
} // namespace

KWeightingFilter::KWeightingFilter (int channelCount, float rate)
    : LoudnessFilter (channelCount, checkedRate (rate)),
      preFilterSections (static_cast<std::size_t> (numChannels), makePreFilterSection (sampleRate)),
      highPassSections (static_cast<std::size_t> (numChannels), makeHighPassSection (sampleRate)),
      passes (fastestPasses())
{
}

BiquadSection KWeightingFilter::makePreFilterSection (float rate)
{
    const auto k = static_cast<float> (std::tan (shelfOmegaHz / static_cast<double> (rate)));
    const float kk = k * k;
    const float d = shelfInverseQ * k + 1.0f + kk;

    BiquadSection s;
    s.b0 = (shelfBandGain * k + shelfGain + kk) / d;
    s.b1 = 2.0f * (kk - shelfGain) / d;
    s.b2 = (shelfGain - shelfBandGain * k + kk) / d;
    s.a0 = 1.0f;
    s.a1 = 2.0f * (kk - 1.0f) / d;
    s.a2 = (1.0f - shelfInverseQ * k + kk) / d;
    return s;
}

BiquadSection KWeightingFilter::makeHighPassSection (float rate)
{
    const auto k = static_cast<float> (std::tan (highPassOmegaHz / static_cast<double> (rate)));
    const double kOverQ = static_cast<double> (k / highPassQ);
    const double kk = static_cast<double> (k) * static_cast<double> (k);
    const double e = kOverQ + 1.0 + kk;

    BiquadSection s;
    s.b0 = 1.0f;
    s.b1 = -2.0f;
    s.b2 = 1.0f;
    s.a0 = 1.0f;
    s.a1 = static_cast<float> (2.0 * (kk - 1.0) / e);
    s.a2 = static_cast<float> ((1.0 - kOverQ + kk) / e);
    return s;
}

namespace
{
// Channels are weighted side by side in the lanes of one vector: every lane runs exactly the
// scalar arithmetic in the same order, so the result per channel does not change, but four
// channels cost about as much as one (each step waits on the previous output).
constexpr int maxLanes = 4;
using Lanes = float __attribute__ ((vector_size (maxLanes * sizeof (float))));

struct LaneSection
{
    Lanes b0, b1, b2, a1, a2;
    Lanes x0, x1, x2, y0, y1, y2;

    // Gathered into plain arrays first: GCC takes lanes written into a vector one by one for reads of
    // uninitialised values once this is inlined into a function built for another instruction set.
    [[gnu::always_inline]] LaneSection (const BiquadSection* sections, int numLanes) noexcept
    {
        float values[11][maxLanes] = {};
        for (int lane = 0; lane < numLanes; ++lane)
        {
            const auto& s = sections[lane];
            const Quotients q (s);
            const float laneValues[] = { q.b0, q.b1, q.b2, q.a1, q.a2, s.x0, s.x1, s.x2, s.y0, s.y1, s.y2 };
            for (int i = 0; i < 11; ++i)
                values[i][lane] = laneValues[i];
        }
        b0 = toLanes (values[0]), b1 = toLanes (values[1]), b2 = toLanes (values[2]);
        a1 = toLanes (values[3]), a2 = toLanes (values[4]);
        x0 = toLanes (values[5]), x1 = toLanes (values[6]), x2 = toLanes (values[7]);
        y0 = toLanes (values[8]), y1 = toLanes (values[9]), y2 = toLanes (values[10]);
    }

    [[gnu::always_inline]] static Lanes toLanes (const float (&values)[maxLanes]) noexcept
    {
        Lanes lanes;
        __builtin_memcpy (&lanes, values, sizeof (lanes));
        return lanes;
    }

    [[gnu::always_inline]] void storeState (BiquadSection* sections, int numLanes) const noexcept
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            auto& s = sections[lane];
            s.x0 = x0[lane], s.x1 = x1[lane], s.x2 = x2[lane], s.y0 = y0[lane], s.y1 = y1[lane], s.y2 = y2[lane];
        }
    }

    // With unitNumerator the numerator is known to be (1, -2, 1), the high-pass's: 1 * x is x and
    // -2 * x is -(x + x) to the bit, so the products are left out and the sum rounds as before.
    template <bool unitNumerator>
    [[gnu::always_inline]] Lanes step (Lanes x) noexcept
    {
        x2 = x1;
        x1 = x0;
        x0 = x;
        y2 = y1;
        y1 = y0;
        if constexpr (unitNumerator)
            y0 = x0 - (x1 + x1) + x2 - a1 * y1 - a2 * y2;
        else
            y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        return y0;
    }

    [[gnu::always_inline]] bool hasUnitNumerator (int numLanes) const noexcept
    {
        for (int lane = 0; lane < numLanes; ++lane)
            if (!(b0[lane] == 1.0f && b1[lane] == -2.0f && b2[lane] == 1.0f))
                return false;
        return true;
    }
};

// The output sums of up to two lanes fit one register, of more two.
using DoublePair = double __attribute__ ((vector_size (2 * sizeof (double))));
using DoubleQuad = double __attribute__ ((vector_size (maxLanes * sizeof (double))));
template <int numLanes>
using DoubleLanes = std::conditional_t<(numLanes <= 2), DoublePair, DoubleQuad>;

// The weighting of numLanes channels side by side. With sums, each lane also adds the square of
// every value it reads (single precision) and of every value it writes (double precision), one
// after the other as a plain loop over the buffers would: those are chains of one addition per
// sample, far shorter than the filter's, so they run in the time the filter waits.
template <int numLanes, bool withSums, bool unitHighPass>
[[gnu::always_inline]] inline void runLanes (LaneSection& p, LaneSection& h, const float* const* input,
                                             float* const* output, int numSamples, float* inputSquareSums,
                                             double* outputSquareSums) noexcept
{
    Lanes inputSums{};
    DoubleLanes<numLanes> outputSums{};
    if constexpr (withSums)
        for (int lane = 0; lane < numLanes; ++lane)
        {
            inputSums[lane] = inputSquareSums[lane];
            outputSums[lane] = outputSquareSums[lane];
        }

    for (int i = 0; i < numSamples; ++i)
    {
        Lanes x{};
        for (int lane = 0; lane < numLanes; ++lane)
            x[lane] = input[lane][i];

        // The high-pass sees exactly the values the shelf produced, so one pass over both equals
        // running the block through each in turn.
        const Lanes y = h.step<unitHighPass> (p.step<false> (x));

        if constexpr (withSums)
        {
            inputSums += x * x;
            DoubleLanes<numLanes> wide;
            if constexpr (numLanes <= 2)
                wide = __builtin_convertvector(__builtin_shufflevector (y, y, 0, 1), DoubleLanes<numLanes>);
            else
                wide = __builtin_convertvector(y, DoubleLanes<numLanes>);
            outputSums += wide * wide;
        }

        for (int lane = 0; lane < numLanes; ++lane)
            output[lane][i] = y[lane];
    }

    if constexpr (withSums)
        for (int lane = 0; lane < numLanes; ++lane)
        {
            inputSquareSums[lane] = inputSums[lane];
            outputSquareSums[lane] = outputSums[lane];
        }
}

template <int numLanes, bool withSums>
[[gnu::always_inline]] inline void processLanes (BiquadSection* pre, BiquadSection* highPass, const float* const* input,
                                                 float* const* output, int numSamples, float* inputSquareSums,
                                                 double* outputSquareSums) noexcept
{
    LaneSection p (pre, numLanes), h (highPass, numLanes);
    if (h.hasUnitNumerator (numLanes))
        runLanes<numLanes, withSums, true> (p, h, input, output, numSamples, inputSquareSums, outputSquareSums);
    else
        runLanes<numLanes, withSums, false> (p, h, input, output, numSamples, inputSquareSums, outputSquareSums);
    p.storeState (pre, numLanes);
    h.storeState (highPass, numLanes);
}

template <bool withSums>
[[gnu::always_inline]] inline void processGroups (BiquadSection* pre, BiquadSection* highPass, int numChannels,
                                                  const float* const* input, float* const* output, int numSamples,
                                                  float* inputSquareSums, double* outputSquareSums) noexcept
{
    for (int first = 0; first < numChannels; first += maxLanes)
    {
        auto* const p = pre + first;
        auto* const hp = highPass + first;
        const float* const* in = input + first;
        float* const* out = output + first;
        float* const inSums = withSums ? inputSquareSums + first : nullptr;
        double* const outSums = withSums ? outputSquareSums + first : nullptr;

        switch (std::min (maxLanes, numChannels - first))
        {
            case 1:
                processLanes<1, withSums> (p, hp, in, out, numSamples, inSums, outSums);
                break;
            case 2:
                processLanes<2, withSums> (p, hp, in, out, numSamples, inSums, outSums);
                break;
            case 3:
                processLanes<3, withSums> (p, hp, in, out, numSamples, inSums, outSums);
                break;
            default:
                processLanes<4, withSums> (p, hp, in, out, numSamples, inSums, outSums);
                break;
        }
    }
}

// The same arithmetic in the same order, built once for any processor and once for AVX2: the core is built
// without contraction, so the two round alike and give the same bits; the three-operand instructions and the
// wider sums of four lanes only make the loop shorter.
template <bool withSums>
void portableGroups (BiquadSection* pre, BiquadSection* highPass, int numChannels, const float* const* input,
                     float* const* output, int numSamples, float* inputSquareSums, double* outputSquareSums) noexcept
{
    processGroups<withSums> (pre, highPass, numChannels, input, output, numSamples, inputSquareSums, outputSquareSums);
}

#if defined(__x86_64__)
template <bool withSums>
[[gnu::target ("avx2,fma")]] void avx2Groups (BiquadSection* pre, BiquadSection* highPass, int numChannels,
                                              const float* const* input, float* const* output, int numSamples,
                                              float* inputSquareSums, double* outputSquareSums) noexcept
{
    processGroups<withSums> (pre, highPass, numChannels, input, output, numSamples, inputSquareSums, outputSquareSums);
}
#endif

#if defined(__x86_64__)
// Two channels on SSE2, the shelf and the high-pass side by side in one vector: lanes 0 and 1 are the
// channels' shelves, lanes 2 and 3 their high-passes, which run two samples behind and take the shelves'
// outputs as they leave the state (the output of two steps before). Each lane runs the plain sections'
// arithmetic in their order, with the coefficients' quotients: the high-pass's numerator (1, -2, 1)
// multiplies to the same bits as the sums that leave its products out. So one step costs the arithmetic
// of one section where the lanes of groupsOf take two; the chain from one output to the next is the same.
// The block's first two steps run the shelves alone and the two after its end the high-passes alone.
template <bool withSums>
void sse2TwoChannels (BiquadSection* pre, BiquadSection* highPass, const float* const* input, float* const* output,
                      int numSamples, float* inputSquareSums, double* outputSquareSums) noexcept
{
    if (numSamples <= 0)
        return;
    const Quotients p0 (pre[0]), p1 (pre[1]), h0 (highPass[0]), h1 (highPass[1]);
    const __m128 b0 = _mm_setr_ps (p0.b0, p1.b0, h0.b0, h1.b0), b1 = _mm_setr_ps (p0.b1, p1.b1, h0.b1, h1.b1),
                 b2 = _mm_setr_ps (p0.b2, p1.b2, h0.b2, h1.b2), a1 = _mm_setr_ps (p0.a1, p1.a1, h0.a1, h1.a1),
                 a2 = _mm_setr_ps (p0.a2, p1.a2, h0.a2, h1.a2);
    const auto lanes = [pre, highPass] (float BiquadSection::*value) noexcept
    { return _mm_setr_ps (pre[0].*value, pre[1].*value, highPass[0].*value, highPass[1].*value); };
    // The last three inputs and outputs, newest first.
    __m128 x1 = lanes (&BiquadSection::x0), x2 = lanes (&BiquadSection::x1), x3 = lanes (&BiquadSection::x2);
    __m128 y1 = lanes (&BiquadSection::y0), y2 = lanes (&BiquadSection::y1), y3 = lanes (&BiquadSection::y2);
    __m128 inputSums = _mm_setr_ps (inputSquareSums != nullptr ? inputSquareSums[0] : 0.0f,
                                    inputSquareSums != nullptr ? inputSquareSums[1] : 0.0f, 0.0f, 0.0f);
    __m128d outputSums = _mm_setr_pd (outputSquareSums != nullptr ? outputSquareSums[0] : 0.0,
                                      outputSquareSums != nullptr ? outputSquareSums[1] : 0.0);
    const float* const in0 = input[0];
    const float* const in1 = input[1];
    float* const out0 = output[0];
    float* const out1 = output[1];

    // One step of every lane; the lanes where keep is set keep their state as it was.
    const auto step = [&] (__m128 x, __m128 keep) noexcept
    {
        const __m128 y = _mm_sub_ps (
            _mm_sub_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (b0, x), _mm_mul_ps (b1, x1)), _mm_mul_ps (b2, x2)),
                        _mm_mul_ps (a1, y1)),
            _mm_mul_ps (a2, y2));
        const auto kept = [keep] (__m128 old, __m128 next) noexcept
        { return _mm_or_ps (_mm_and_ps (keep, old), _mm_andnot_ps (keep, next)); };
        x3 = kept (x3, x2);
        x2 = kept (x2, x1);
        x1 = kept (x1, x);
        y3 = kept (y3, y2);
        y2 = kept (y2, y1);
        y1 = kept (y1, y);
        return y;
    };
    // The steady step: shelves at sample i, high-passes at sample i - 2.
    const auto bothSections = [&] (__m128 x) noexcept
    {
        const __m128 y = _mm_sub_ps (
            _mm_sub_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (b0, x), _mm_mul_ps (b1, x1)), _mm_mul_ps (b2, x2)),
                        _mm_mul_ps (a1, y1)),
            _mm_mul_ps (a2, y2));
        x3 = x2;
        x2 = x1;
        x1 = x;
        y3 = y2;
        y2 = y1;
        y1 = y;
        return y;
    };
    const auto inputAt = [&] (int i) noexcept
    {
        const __m128 x = _mm_unpacklo_ps (_mm_load_ss (in0 + i), _mm_load_ss (in1 + i));
        if constexpr (withSums)
            inputSums = _mm_add_ps (inputSums, _mm_mul_ps (x, x));
        return x;
    };
    const auto emit = [&] (__m128 y, int i) noexcept
    {
        const __m128 highPasses = _mm_movehl_ps (y, y);
        if constexpr (withSums)
        {
            const __m128d wide = _mm_cvtps_pd (highPasses);
            outputSums = _mm_add_pd (outputSums, _mm_mul_pd (wide, wide));
        }
        _mm_store_ss (out0 + i, highPasses);
        _mm_store_ss (out1 + i, _mm_shuffle_ps (highPasses, highPasses, 1));
    };

    const __m128 highPassLanes = _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1));
    const __m128 shelfLanes = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
    const int head = std::min (numSamples, 2);
    for (int i = 0; i < head; ++i)
        step (inputAt (i), highPassLanes);
    for (int i = 2; i < numSamples; ++i)
    {
        const __m128 x = _mm_movelh_ps (inputAt (i), y2);
        emit (bothSections (x), i - 2);
    }
    // The high-passes' last samples, the shelves' state kept: their outputs for those samples are the one
    // before the newest and the newest.
    if (head == 2)
        emit (step (_mm_movelh_ps (_mm_setzero_ps(), y2), shelfLanes), numSamples - 2);
    emit (step (_mm_movelh_ps (_mm_setzero_ps(), y1), shelfLanes), numSamples - 1);

    alignas (16) float values[6][4];
    _mm_store_ps (values[0], x1);
    _mm_store_ps (values[1], x2);
    _mm_store_ps (values[2], x3);
    _mm_store_ps (values[3], y1);
    _mm_store_ps (values[4], y2);
    _mm_store_ps (values[5], y3);
    for (int c = 0; c < 2; ++c)
        for (auto [section, lane] : { std::pair{ pre + c, c }, std::pair{ highPass + c, c + 2 } })
        {
            section->x0 = values[0][lane], section->x1 = values[1][lane], section->x2 = values[2][lane];
            section->y0 = values[3][lane], section->y1 = values[4][lane], section->y2 = values[5][lane];
        }
    if constexpr (withSums)
    {
        alignas (16) float inputs[4];
        _mm_store_ps (inputs, inputSums);
        inputSquareSums[0] = inputs[0];
        inputSquareSums[1] = inputs[1];
        _mm_storeu_pd (outputSquareSums, outputSums);
    }
}

template <bool withSums>
void sse2Groups (BiquadSection* pre, BiquadSection* highPass, int numChannels, const float* const* input,
                 float* const* output, int numSamples, float* inputSquareSums, double* outputSquareSums) noexcept
{
    if (numChannels == 2)
        sse2TwoChannels<withSums> (pre, highPass, input, output, numSamples, inputSquareSums, outputSquareSums);
    else
        processGroups<withSums> (pre, highPass, numChannels, input, output, numSamples, inputSquareSums,
                                 outputSquareSums);
}
#endif

KWeightingFilter::Passes fastestPasses() noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx2))
        return { &avx2Groups<false>, &avx2Groups<true> };
    return { &sse2Groups<false>, &sse2Groups<true> };
#else
    return { &portableGroups<false>, &portableGroups<true> };
#endif
}
} // namespace

void KWeightingFilter::process (int numSamples, float** channels)
{
    if (numSamples <= 0)
        return;

    // Decaying tails would otherwise crawl through denormals.
    juce::ScopedNoDenormals noDenormals;
    passes.withoutSums (preFilterSections.data(), highPassSections.data(), numChannels, channels, channels, numSamples,
                        nullptr, nullptr);
}

void KWeightingFilter::processAddingSquares (int numSamples, const float* const* input, float** output,
                                             float* inputSquareSums, double* outputSquareSums)
{
    if (numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    if (inputSquareSums != nullptr && outputSquareSums != nullptr)
        passes.withSums (preFilterSections.data(), highPassSections.data(), numChannels, input, output, numSamples,
                         inputSquareSums, outputSquareSums);
    else
        passes.withoutSums (preFilterSections.data(), highPassSections.data(), numChannels, input, output, numSamples,
                            nullptr, nullptr);
}

void KWeightingFilter::clear()
{
    for (auto& s : preFilterSections)
        s.clearState();
    for (auto& s : highPassSections)
        s.clearState();
}

} // namespace kolu
