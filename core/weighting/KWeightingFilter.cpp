#include "weighting/KWeightingFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <type_traits>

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
} // namespace

KWeightingFilter::KWeightingFilter (int channelCount, float rate)
    : LoudnessFilter (channelCount, checkedRate (rate)),
      preFilterSections (static_cast<std::size_t> (numChannels), makePreFilterSection (sampleRate)),
      highPassSections (static_cast<std::size_t> (numChannels), makeHighPassSection (sampleRate))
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
    Lanes b0{}, b1{}, b2{}, a1{}, a2{};
    Lanes x0{}, x1{}, x2{}, y0{}, y1{}, y2{};

    LaneSection (const BiquadSection* sections, int numLanes) noexcept
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            const auto& s = sections[lane];
            const Quotients q (s);
            b0[lane] = q.b0, b1[lane] = q.b1, b2[lane] = q.b2, a1[lane] = q.a1, a2[lane] = q.a2;
            x0[lane] = s.x0, x1[lane] = s.x1, x2[lane] = s.x2, y0[lane] = s.y0, y1[lane] = s.y1, y2[lane] = s.y2;
        }
    }

    void storeState (BiquadSection* sections, int numLanes) const noexcept
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            auto& s = sections[lane];
            s.x0 = x0[lane], s.x1 = x1[lane], s.x2 = x2[lane], s.y0 = y0[lane], s.y1 = y1[lane], s.y2 = y2[lane];
        }
    }

    Lanes step (Lanes x) noexcept
    {
        x2 = x1;
        x1 = x0;
        x0 = x;
        y2 = y1;
        y1 = y0;
        y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        return y0;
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
template <int numLanes, bool withSums>
void processLanes (BiquadSection* pre, BiquadSection* highPass, const float* const* input, float* const* output,
                   int numSamples, float* inputSquareSums, double* outputSquareSums) noexcept
{
    LaneSection p (pre, numLanes), h (highPass, numLanes);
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
        const Lanes y = h.step (p.step (x));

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

    p.storeState (pre, numLanes);
    h.storeState (highPass, numLanes);
    if constexpr (withSums)
        for (int lane = 0; lane < numLanes; ++lane)
        {
            inputSquareSums[lane] = inputSums[lane];
            outputSquareSums[lane] = outputSums[lane];
        }
}

template <bool withSums>
void processGroups (BiquadSection* pre, BiquadSection* highPass, int numChannels, const float* const* input,
                    float* const* output, int numSamples, float* inputSquareSums, double* outputSquareSums) noexcept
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

} // namespace

void KWeightingFilter::process (int numSamples, float** channels)
{
    if (numSamples <= 0)
        return;

    // Decaying tails would otherwise crawl through denormals.
    juce::ScopedNoDenormals noDenormals;
    processGroups<false> (preFilterSections.data(), highPassSections.data(), numChannels, channels, channels,
                          numSamples, nullptr, nullptr);
}

void KWeightingFilter::processAddingSquares (int numSamples, const float* const* input, float** output,
                                             float* inputSquareSums, double* outputSquareSums)
{
    if (numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    if (inputSquareSums != nullptr && outputSquareSums != nullptr)
        processGroups<true> (preFilterSections.data(), highPassSections.data(), numChannels, input, output, numSamples,
                             inputSquareSums, outputSquareSums);
    else
        processGroups<false> (preFilterSections.data(), highPassSections.data(), numChannels, input, output, numSamples,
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
