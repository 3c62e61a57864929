#include "weighting/KWeightingFilter.h"
#include "core/weighting/FilterMeasurement.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <numbers>
#include <stdexcept>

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
