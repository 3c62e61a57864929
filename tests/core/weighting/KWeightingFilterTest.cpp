#include "weighting/KWeightingFilter.h"
#include "core/simd/ActiveLevels.h"
#include "core/weighting/FilterMeasurement.h"
#include "simd/SimdLevel.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace k_weighting_filter_test
{

using namespace kolu;

namespace
{
using kolu::test::measureGainDb;
using kolu::test::processInBlocks;

// BS.1770's published K-weighting coefficients, to the digits the measurement is checked with.
struct CoefficientCase
{
    float sampleRate;
    float b0, b1, b2, a1, a2;
    float highPassA1, highPassA2;
};

TEST (KWeightingFilter, CoefficientsMatchThePublishedValues)
{
    const CoefficientCase cases[] = {
        { 48000.0f, 1.5351506f, -2.6916962f, 1.1983670f, -1.6906592f, 0.7324808f, -1.9900475f, 0.9900723f },
        { 44100.0f, 1.5308689f, -2.6509798f, 1.1690513f, -1.6636549f, 0.7125954f, -1.9891697f, 0.9891990f },
    };
    const float tolerance = 5.0e-7f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        const KWeightingFilter filter (2, c.sampleRate);
        ASSERT_EQ (filter.preFilterSections.size(), 2u);
        ASSERT_EQ (filter.highPassSections.size(), 2u);

        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const auto& pre = filter.preFilterSections[ch];
            EXPECT_EQ (pre.a0, 1.0f);
            EXPECT_NEAR (pre.b0, c.b0, tolerance);
            EXPECT_NEAR (pre.b1, c.b1, tolerance);
            EXPECT_NEAR (pre.b2, c.b2, tolerance);
            EXPECT_NEAR (pre.a1, c.a1, tolerance);
            EXPECT_NEAR (pre.a2, c.a2, tolerance);

            const auto& hp = filter.highPassSections[ch];
            EXPECT_EQ (hp.a0, 1.0f);
            EXPECT_EQ (hp.b0, 1.0f);
            EXPECT_EQ (hp.b1, -2.0f);
            EXPECT_EQ (hp.b2, 1.0f);
            EXPECT_NEAR (hp.a1, c.highPassA1, tolerance);
            EXPECT_NEAR (hp.a2, c.highPassA2, tolerance);
        }
    }
}

TEST (KWeightingFilter, ImpulseStartsWithTheShelfGain)
{
    KWeightingFilter filter (1, 48000.0f);
    auto impulse = kolu::test::makeImpulse (8, 0);
    processInBlocks (filter, impulse, 8);
    EXPECT_FLOAT_EQ (impulse[0], 1.5351506f);
}

// The analogue K-weighting the digital sections are the bilinear transforms of, pre-warped at
// each corner: a shelf (Vh s^2 + (sqrt (Vh) / Q) s + 1) / (s^2 + s / Q + 1) at 1681.97 Hz
// followed by the high-pass s^2 / (s^2 + s / Q + 1) at 38.135 Hz, s = j f / f0. The digital
// high-pass keeps the numerator (1, -2, 1) without dividing it by 1 + K / Q + K^2, as the
// published coefficients do, so its pass band sits that factor higher (0.04 dB at 48 kHz, which
// the loudness formula's -0.691 dB absorbs).
double analogueKWeightingDb (double frequency, double sampleRate)
{
    const double shelfGain = std::pow (10.0, 3.99984 / 20.0);
    const double shelfQ = 0.70717523;
    const std::complex<double> s1 (0.0, frequency / 1681.9744873046875);
    const auto shelf =
        (shelfGain * s1 * s1 + std::sqrt (shelfGain) / shelfQ * s1 + 1.0) / (s1 * s1 + s1 / shelfQ + 1.0);

    const double highPassFrequency = 38.13547134399414;
    const double highPassQ = 0.50032705;
    const std::complex<double> s2 (0.0, frequency / highPassFrequency);
    const auto highPass = s2 * s2 / (s2 * s2 + s2 / highPassQ + 1.0);

    const double k = std::tan (std::numbers::pi * highPassFrequency / sampleRate);
    const double unnormalisedGain = 1.0 + k / highPassQ + k * k;

    return 20.0 * std::log10 (std::abs (shelf * highPass) * unnormalisedGain);
}

TEST (KWeightingFilter, ResponseFollowsTheAnalogueCurveAtEveryRate)
{
    const double rates[] = { 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const double frequencies[] = { 10.0, 20.0, 38.0, 100.0, 500.0, 1000.0, 1682.0, 3000.0, 6000.0, 10000.0, 14000.0 };

    for (const double rate : rates)
    {
        for (const double frequency : frequencies)
        {
            // The bilinear transform squeezes the response towards the Nyquist frequency; the shelf
            // is flat up there, so the digital curve stays close to the analogue one. Below the
            // high-pass corner, single-precision coefficients move its poles (near z = 1) a little
            // at high rates: 0.05 dB at 10 Hz and 96 kHz, where the curve is 24 dB down.
            const double relative = frequency / rate;
            const double toleranceDb = frequency < 38.0 ? 0.06 : relative < 0.1 ? 0.02 : relative < 0.25 ? 0.05 : 0.15;

            SCOPED_TRACE (::testing::Message() << rate << " Hz, " << frequency << " Hz");
            KWeightingFilter filter (1, static_cast<float> (rate));
            EXPECT_NEAR (measureGainDb (filter, rate, frequency), analogueKWeightingDb (frequency, rate), toleranceDb);
        }
    }
}

TEST (KWeightingFilter, ConstantSignalDecaysToZero)
{
    KWeightingFilter filter (1, 48000.0f);
    std::vector<float> constant (48000 * 2, 0.5f);
    processInBlocks (filter, constant, 512);
    EXPECT_GT (std::abs (constant.front()), 0.5f);
    EXPECT_LT (std::abs (constant.back()), 1.0e-6f);
}

TEST (KWeightingFilter, RefusesRatesAndCountsItCannotFilterWith)
{
    struct Case
    {
        int numChannels;
        float sampleRate;
        const char* label;
    };
    const Case cases[] = {
        { -1, 48000.0f, "negative channel count" },
        { 2, 0.0f, "zero rate" },
        { 2, -48000.0f, "negative rate" },
        { 2, std::numeric_limits<float>::quiet_NaN(), "NaN rate" },
        { 2, std::numeric_limits<float>::infinity(), "infinite rate" },
        { 2, 3000.0f, "shelf above Nyquist" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_THROW (KWeightingFilter (c.numChannels, c.sampleRate), std::invalid_argument);
    }
    EXPECT_NO_THROW (KWeightingFilter (0, 8000.0f));
}
} // namespace

namespace
{
// Channels are weighted side by side in groups; every channel of a wide layout must come out as
// if it had been weighted alone.
TEST (KWeightingFilter, EveryChannelOfAWideLayoutMatchesAMonoFilter)
{
    constexpr int numChannels = 7;
    constexpr std::size_t length = 2000;
    std::vector<std::vector<float>> input, wide;
    std::vector<float*> pointers;
    for (int ch = 0; ch < numChannels; ++ch)
        input.push_back (kolu::test::makeWhiteNoise (length, 0.5, static_cast<std::uint32_t> (ch + 1)));
    wide = input;
    for (auto& w : wide)
        pointers.push_back (w.data());

    KWeightingFilter filter (numChannels, 44100.0f);
    filter.process (static_cast<int> (length) / 2, pointers.data());
    for (auto& p : pointers)
        p += length / 2;
    filter.process (static_cast<int> (length) / 2, pointers.data());

    for (int ch = 0; ch < numChannels; ++ch)
    {
        SCOPED_TRACE (ch);
        KWeightingFilter mono (1, 44100.0f);
        auto alone = input[static_cast<std::size_t> (ch)];
        processInBlocks (mono, alone, 300);
        EXPECT_EQ (wide[static_cast<std::size_t> (ch)], alone);
    }
}
} // namespace

namespace
{
// The two sections in direct form I written out sample by sample, the sum in the order the filter
// runs it, and the squares summed as a plain loop over the buffers would.
struct PlainKWeighting
{
    BiquadSection pre, highPass;
    float inputSquares = 0.0f;
    double outputSquares = 0.0;

    static float step (BiquadSection& s, float x)
    {
        const float b0 = s.b0 / s.a0, b1 = s.b1 / s.a0, b2 = s.b2 / s.a0, a1 = s.a1 / s.a0, a2 = s.a2 / s.a0;
        s.x2 = s.x1;
        s.x1 = s.x0;
        s.x0 = x;
        s.y2 = s.y1;
        s.y1 = s.y0;
        s.y0 = b0 * s.x0 + b1 * s.x1 + b2 * s.x2 - a1 * s.y1 - a2 * s.y2;
        return s.y0;
    }

    float process (float x)
    {
        inputSquares += x * x;
        const float y = step (highPass, step (pre, x));
        outputSquares += static_cast<double> (y) * static_cast<double> (y);
        return y;
    }
};

bool sameValue (double a, double b) { return (std::isnan (a) && std::isnan (b)) || a == b; }

// Every instruction-set level the processor has weighs each channel of every layout width (one lane group
// and more) to the bit as the plain sections do, sums of squares included: on noise, and on a stretch of
// edge values (zeros, subnormals, the largest floats, then infinities and NaN, after which the state stays
// NaN) in one channel. Once with the high-pass's numerator (1, -2, 1), whose products the filter leaves
// out, and once with a numerator that is not; in blocks of one, two, three and 333 samples, each section's
// state carried from block to block; and again in place without the sums, as process runs it.
TEST (KWeightingFilter, EveryLevelMatchesThePlainSectionsToTheBit)
{
    constexpr std::size_t length = 1500;
    const float edges[] = { 0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::min() / 3.0f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN() };

    for (const bool unitNumerator : { true, false })
        for (const auto level : kolu::test::activeLevels())
            for (const int numChannels : { 1, 2, 3, 5, 8 })
                for (const std::size_t blockLength : { 333u, 1u, 2u, 3u })
                {
                    SCOPED_TRACE (testing::Message()
                                  << simd::nameOf (level) << ", " << numChannels << " channels"
                                  << (unitNumerator ? "" : ", changed numerator") << ", blocks of " << blockLength);
                    std::vector<std::vector<float>> input;
                    for (int ch = 0; ch < numChannels; ++ch)
                        input.push_back (kolu::test::makeWhiteNoise (length, 0.9, static_cast<std::uint32_t> (ch + 7)));
                    auto& last = input.back();
                    for (std::size_t i = 0; i < std::size (edges); ++i)
                        for (std::size_t k = 0; k < 16; ++k)
                            last[length - 200 + i * 16 + k] = edges[i] * (k % 2 == 0 ? 1.0f : 0.5f);

                    std::unique_ptr<KWeightingFilter> filter, inPlace;
                    {
                        const simd::ThreadLevelLimit limit (level);
                        filter = std::make_unique<KWeightingFilter> (numChannels, 48000.0f);
                        inPlace = std::make_unique<KWeightingFilter> (numChannels, 48000.0f);
                    }
                    std::vector<PlainKWeighting> plain (static_cast<std::size_t> (numChannels));
                    for (std::size_t ch = 0; ch < plain.size(); ++ch)
                    {
                        if (!unitNumerator)
                            filter->highPassSections[ch].b1 = inPlace->highPassSections[ch].b1 = -1.9f;
                        plain[ch].pre = filter->preFilterSections[ch];
                        plain[ch].highPass = filter->highPassSections[ch];
                    }

                    std::vector<std::vector<float>> output (input.size(), std::vector<float> (length));
                    auto weighedInPlace = input;
                    std::vector<float> inputSquares (plain.size(), 0.0f);
                    std::vector<double> outputSquares (plain.size(), 0.0);
                    for (std::size_t start = 0; start < length; start += blockLength)
                    {
                        const int count = static_cast<int> (std::min (blockLength, length - start));
                        std::vector<const float*> in;
                        std::vector<float*> out, both;
                        for (std::size_t ch = 0; ch < input.size(); ++ch)
                        {
                            in.push_back (input[ch].data() + start);
                            out.push_back (output[ch].data() + start);
                            both.push_back (weighedInPlace[ch].data() + start);
                        }
                        kolu::test::AllocationGuard guard;
                        filter->processAddingSquares (count, in.data(), out.data(), inputSquares.data(),
                                                      outputSquares.data());
                        inPlace->process (count, both.data());
                    }

                    const juce::ScopedNoDenormals noDenormals;
                    for (std::size_t ch = 0; ch < plain.size(); ++ch)
                    {
                        int differences = 0, inPlaceDifferences = 0;
                        for (std::size_t i = 0; i < length; ++i)
                        {
                            const float expected = plain[ch].process (input[ch][i]);
                            differences += sameValue (output[ch][i], expected) ? 0 : 1;
                            inPlaceDifferences += sameValue (weighedInPlace[ch][i], expected) ? 0 : 1;
                        }
                        EXPECT_EQ (differences, 0) << "channel " << ch;
                        EXPECT_EQ (inPlaceDifferences, 0) << "channel " << ch << ", in place";
                        EXPECT_TRUE (sameValue (inputSquares[ch], plain[ch].inputSquares)) << "channel " << ch;
                        EXPECT_TRUE (sameValue (outputSquares[ch], plain[ch].outputSquares)) << "channel " << ch;
                    }
                }
}
} // namespace

} // namespace k_weighting_filter_test
