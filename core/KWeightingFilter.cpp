#include "KWeightingFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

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

/** One direct form I step: the sums run in the order the readings are defined with. */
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

void KWeightingFilter::process (int numSamples, float** channels)
{
    if (numSamples <= 0)
        return;

    // Decaying tails would otherwise crawl through denormals.
    juce::ScopedNoDenormals noDenormals;

    for (std::size_t ch = 0; ch < static_cast<std::size_t> (numChannels); ++ch)
    {
        // Both sections run in one pass with their state in registers; the high-pass sees exactly
        // the values the shelf produced, so this equals running the block through each in turn.
        auto& pre = preFilterSections[ch];
        auto& hp = highPassSections[ch];
        const Quotients p (pre), h (hp);

        float px0 = pre.x0, px1 = pre.x1, px2 = pre.x2, py0 = pre.y0, py1 = pre.y1, py2 = pre.y2;
        float hx0 = hp.x0, hx1 = hp.x1, hx2 = hp.x2, hy0 = hp.y0, hy1 = hp.y1, hy2 = hp.y2;
        float* data = channels[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            px2 = px1;
            px1 = px0;
            px0 = data[i];
            py2 = py1;
            py1 = py0;
            py0 = p.b0 * px0 + p.b1 * px1 + p.b2 * px2 - p.a1 * py1 - p.a2 * py2;

            hx2 = hx1;
            hx1 = hx0;
            hx0 = py0;
            hy2 = hy1;
            hy1 = hy0;
            hy0 = h.b0 * hx0 + h.b1 * hx1 + h.b2 * hx2 - h.a1 * hy1 - h.a2 * hy2;

            data[i] = hy0;
        }

        pre.x0 = px0, pre.x1 = px1, pre.x2 = px2, pre.y0 = py0, pre.y1 = py1, pre.y2 = py2;
        hp.x0 = hx0, hp.x1 = hx1, hp.x2 = hx2, hp.y0 = hy0, hp.y1 = hy1, hp.y2 = hy2;
    }
}

void KWeightingFilter::clear()
{
    for (auto& s : preFilterSections)
        s.clearState();
    for (auto& s : highPassSections)
        s.clearState();
}
