/*
 * Tests a Leq(M) weighting filter made of two parts: an IIR cascade picked by sample rate,
 * followed by a fixed FIR. To check the cascade alone, each test sine is measured through the
 * whole filter, and the FIR's response, computed from its taps, is subtracted. The result is
 * compared with the BS.468 table, shifted by the Leq(M) offset and held within the table's
 * tolerances. Other tests check that DC is rejected, that the FIR taps are symmetric and sum to a
 * known value, that each rate has the right section count and end coefficients, and that bad
 * arguments throw.
 */
#include "weighting/LeqMFilter.h"
#include "core/weighting/FilterMeasurement.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace leq_m_filter_test
{

using namespace kolu;

namespace
{
using kolu::test::measureGainDb;
using kolu::test::processInBlocks;

// The FIR's own response, computed from its taps: the cascade is what follows the curve, the FIR
// trims the band edges on top of it.
double firGainDb (double frequency, double sampleRate)
{
    // Normalised angular frequency in radians per sample; 2 kHz at 48 kHz gives 2π·2000/48000 =
    // π/12 ≈ 0.262.
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    std::complex<double> sum = 0.0;
    // Sums h[k]·e^(-jwk), the FIR's frequency response at w; at w = 0 this is just the sum of the
    // taps.
    for (std::size_t k = 0; k < LeqMFilter::firTaps.size(); ++k)
        sum += static_cast<double> (LeqMFilter::firTaps[k]) * std::polar (1.0, -w * static_cast<double> (k));
    return 20.0 * std::log10 (std::abs (sum));
}

// ITU-R BS.468 weighting table, dB re 1 kHz, with its tolerances. Leq(M) lowers it by 5.6 dB so
// that 2 kHz passes at 0 dB.
struct Bs468Row
{
    double frequency, responseDb, toleranceBelowDb, toleranceAboveDb;
};
// The offset is added to every row before comparing, so the 6.3 kHz row's 12.2 dB becomes a 6.6 dB
// target.
constexpr double leqMOffsetDb = -5.6;
// An infinite tolerance stays infinite through std::max, so any error below the curve passes at
// 31.5 kHz.
constexpr double unbounded = std::numeric_limits<double>::infinity();
constexpr Bs468Row bs468Table[] = {
    { 31.5, -29.9, 2.0, 2.0 },    { 63.0, -23.9, 1.4, 1.4 },    { 100.0, -19.8, 1.0, 1.0 },
    { 200.0, -13.8, 0.85, 0.85 }, { 400.0, -7.8, 0.7, 0.7 },    { 800.0, -1.9, 0.55, 0.55 },
    { 1000.0, 0.0, 0.5, 0.5 },    { 2000.0, 5.6, 0.5, 0.5 },    { 3150.0, 9.0, 0.5, 0.5 },
    { 4000.0, 10.5, 0.5, 0.5 },   { 5000.0, 11.7, 0.5, 0.5 },   { 6300.0, 12.2, 0.0, 0.0 },
    { 7100.0, 12.0, 0.2, 0.2 },   { 8000.0, 11.4, 0.4, 0.4 },   { 9000.0, 10.1, 0.6, 0.6 },
    { 10000.0, 8.1, 0.8, 0.8 },   { 12500.0, 0.0, 1.2, 1.2 },   { 14000.0, -5.3, 1.4, 1.4 },
    { 16000.0, -11.7, 1.6, 1.6 }, { 20000.0, -22.2, 2.0, 2.0 }, { 31500.0, -42.7, unbounded, 2.8 },
};

TEST (LeqMFilter, CascadeFollowsTheLoweredBs468CurveAtEveryRate)
{
    ASSERT_FALSE (getLeqMCascades().empty());
    for (const auto& cascade : getLeqMCascades())
    {
        // Each cascade is tested at its own rate, with a fresh filter per frequency so no earlier
        // tone affects the reading.
        const double rate = cascade.sampleRate;
        for (const auto& row : bs468Table)
        {
            // A sine close to the Nyquist frequency cannot be measured cleanly.
            if (row.frequency > 0.45 * rate)
                continue;

            SCOPED_TRACE (::testing::Message() << rate << " Hz, " << row.frequency << " Hz");
            LeqMFilter filter (1, cascade.sampleRate);
            const double cascadeDb = measureGainDb (filter, rate, row.frequency) - firGainDb (row.frequency, rate);
            const double error = cascadeDb - (row.responseDb + leqMOffsetDb);

            // 6.3 kHz is the table's reference point (no tolerance): allow the measurement's own error.
            const double measurementDb = 0.1;
            // The 0.1 dB floor only matters for rows with a smaller tolerance, which here means
            // the 6.3 kHz row with 0 tolerance.
            EXPECT_LE (error, std::max (row.toleranceAboveDb, measurementDb));
            EXPECT_GE (error, -std::max (row.toleranceBelowDb, measurementDb));
        }
    }
}

TEST (LeqMFilter, TwoKilohertzPassesAtTheFirGain)
{
    LeqMFilter filter (1, 48000.0f);
    const double gainDb = measureGainDb (filter, 48000.0, 2000.0);
    // The shifted curve is 0 dB at 2 kHz, so the whole filter's gain there should be the FIR's
    // alone.
    EXPECT_NEAR (gainDb, firGainDb (2000.0, 48000.0), 0.1);
    // Pins the absolute FIR gain at 2 kHz near -0.3 dB, so the taps cannot drift unnoticed.
    EXPECT_NEAR (gainDb, -0.3, 0.15);
}

TEST (LeqMFilter, DcAndInfrasoundAreNotCounted)
{
    for (const auto& cascade : getLeqMCascades())
    {
        SCOPED_TRACE (cascade.sampleRate);
        LeqMFilter filter (1, cascade.sampleRate);
        // A 5 Hz tone must be cut by more than 45 dB at every supported rate.
        EXPECT_LT (measureGainDb (filter, cascade.sampleRate, 5.0), -45.0);

        LeqMFilter stepFilter (1, cascade.sampleRate);
        // Twenty seconds of constant 1.0 act as a step, e.g. 960000 samples at 48 kHz; once
        // settled, the output must be near zero.
        std::vector<float> constant (static_cast<std::size_t> (cascade.sampleRate * 20.0f), 1.0f);
        processInBlocks (stepFilter, constant, 4096);
        EXPECT_LT (std::abs (constant.back()), 1.0e-3f);
    }
}

TEST (LeqMFilter, FirTapsAreSymmetricAndSumToTheLowFrequencyGain)
{
    const auto& taps = LeqMFilter::firTaps;
    for (std::size_t k = 0; k < taps.size(); ++k)
        EXPECT_EQ (taps[k], taps[taps.size() - 1 - k]) << k;
    // The tap sum is the gain at 0 Hz; 0.97823 is about -0.19 dB.
    EXPECT_NEAR (std::accumulate (taps.begin(), taps.end(), 0.0), 0.97823, 1.0e-5);
    EXPECT_FLOAT_EQ (taps[16], 0.571845829f);
}

// Section counts and the fixed first and last sections of the rates that have them.
TEST (LeqMFilter, CascadesKeepTheirSectionCountsAndFixedEnds)
{
    struct Case
    {
        float sampleRate;
        int numSections;
        LeqMSectionCoefficients first, last;
    };
    // Cases with empty first and last coefficients check only the section count.
    const Case cases[] = {
        { 192000.0f,
          49,
          { 0.999403596f, -1.99874628f, 0.999343157f, -1.99874651f, 0.998746872f },
          { 1.02318883f, 1.01000142f, 0.0263008904f, 1.01089668f, 0.0485945381f } },
        { 96000.0f, 37, {}, {} },
        { 88200.0f, 36, {}, {} },
        { 48000.0f,
          31,
          { 0.988916159f, -1.97704518f, 0.988135636f, -1.97709882f, 0.977105439f },
          { 0.00263575418f, 0.004162814f, 0.00154505321f, -0.0122312661f, -0.979425132f } },
        { 44100.0f,
          30,
          { 0.985082209f, -1.96925247f, 0.984178007f, -1.96934903f, 0.969356775f },
          { 0.0119397305f, 0.0161397327f, 0.0051365979f, -0.0878715366f, -0.878912389f } },
    };
    const auto same = [] (const LeqMSectionCoefficients& a, const LeqMSectionCoefficients& b)
    { return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        const auto* cascade = LeqMFilter::findCascade (c.sampleRate);
        ASSERT_NE (cascade, nullptr);
        EXPECT_EQ (cascade->numSections, c.numSections);
        // A two-channel filter must give its second channel the same number of sections as the
        // table.
        EXPECT_EQ (LeqMFilter (2, c.sampleRate).iirSections[1].size(), static_cast<std::size_t> (c.numSections));
        // A zero b0 marks the cases whose end coefficients are not checked.
        if (c.first.b0 != 0.0f)
        {
            EXPECT_TRUE (same (cascade->sections[0], c.first));
            EXPECT_TRUE (same (cascade->sections[c.numSections - 1], c.last));
        }
    }
}

// A rate without a cascade must be refused: the FIR alone would measure a plainly wrong Leq(M).
TEST (LeqMFilter, RefusesRatesWithoutACascade)
{
    // 44000 and 47999 sit just below supported rates and must still be refused, so the lookup does
    // not round to a nearby rate; the last two are above 192 kHz.
    const float rates[] = { 8000.0f, 16000.0f, 44000.0f, 47999.0f, 352800.0f, 384000.0f };
    for (const float rate : rates)
    {
        SCOPED_TRACE (rate);
        try
        {
            // Construction must throw; any exception other than runtime_error escapes the catch
            // and fails the test.
            LeqMFilter filter (2, rate);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            // The message must list all nine supported rates, in this order.
            EXPECT_EQ (std::string (e.what()),
                       "Leq(M) weighting is only supported for the following sample rates: 22.05kHz, 24kHz, "
                       "32kHz, 44.1kHz, 48kHz, 88.2kHz, 96kHz, 176.4kHz, 192kHz");
        }
    }
    // Zero rate and a negative channel count are argument errors, with a different type from the
    // unsupported-rate error.
    EXPECT_THROW (LeqMFilter (2, 0.0f), std::invalid_argument);
    EXPECT_THROW (LeqMFilter (-1, 48000.0f), std::invalid_argument);
}

} // namespace

} // namespace leq_m_filter_test
