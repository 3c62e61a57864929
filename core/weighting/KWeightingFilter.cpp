#include "weighting/KWeightingFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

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

template <int numLanes>
void processLanes (BiquadSection* pre, BiquadSection* highPass, float* const* data, int numSamples) noexcept
{
    LaneSection p (pre, numLanes), h (highPass, numLanes);

    for (int i = 0; i < numSamples; ++i)
    {
        Lanes x{};
        for (int lane = 0; lane < numLanes; ++lane)
            x[lane] = data[lane][i];

        // The high-pass sees exactly the values the shelf produced, so one pass over both equals
        // running the block through each in turn.
        const Lanes y = h.step (p.step (x));

        for (int lane = 0; lane < numLanes; ++lane)
            data[lane][i] = y[lane];
    }

    p.storeState (pre, numLanes);
    h.storeState (highPass, numLanes);
}
} // namespace

void KWeightingFilter::process (int numSamples, float** channels)
{
    if (numSamples <= 0)
        return;

    // Decaying tails would otherwise crawl through denormals.
    juce::ScopedNoDenormals noDenormals;

    for (int first = 0; first < numChannels; first += maxLanes)
    {
        auto* pre = preFilterSections.data() + first;
        auto* hp = highPassSections.data() + first;
        float* const* data = channels + first;

        switch (std::min (maxLanes, numChannels - first))
        {
            case 1:
                processLanes<1> (pre, hp, data, numSamples);
                break;
            case 2:
                processLanes<2> (pre, hp, data, numSamples);
                break;
            case 3:
                processLanes<3> (pre, hp, data, numSamples);
                break;
            default:
                processLanes<4> (pre, hp, data, numSamples);
                break;
        }
    }
}

void KWeightingFilter::clear()
{
    for (auto& s : preFilterSections)
        s.clearState();
    for (auto& s : highPassSections)
        s.clearState();
}

} // namespace kolu
