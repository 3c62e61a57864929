#include "limiting/OnePoleCoefficients.h"
#include "limiting/ExactPowersOfTwo.h"
#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace one_pole_coefficients_test
{

using namespace kolu;

namespace
{
// Every variant this build has that the active instruction-set level runs: the portable one always, the wider
// ones where the level allows them. An x86-64 processor without AVX2 runs the portable one.
std::vector<std::pair<const char*, OnePoleCoefficients::Function>> runnableVariants()
{
    std::vector<std::pair<const char*, OnePoleCoefficients::Function>> variants{ { "portable",
                                                                                   &OnePoleCoefficients::portable } };
    if (OnePoleCoefficients::avx2Fma != nullptr && simd::isActive (simd::Level::avx2))
        variants.emplace_back ("avx2Fma", OnePoleCoefficients::avx2Fma);
    if (OnePoleCoefficients::avx512 != nullptr && simd::isActive (simd::Level::avx512))
        variants.emplace_back ("avx512", OnePoleCoefficients::avx512);
    return variants;
}

constexpr float lowest = 20.0f;

/** The coefficient at sample i of a batch, written out plainly: the frequency is firstFrequency at
    the first sample and max (lowest, rate / the mean period before) after it. */
float expectedCoefficient (int i, float firstFrequency, const std::vector<float>& means, float rate)
{
    const float frequency = i == 0 ? firstFrequency : std::max (lowest, rate / means[(std::size_t) i - 1]);
    return static_cast<float> (std::exp (-2.0 * std::numbers::pi * static_cast<double> (frequency) / rate));
}

/** Runs variant over a batch of count samples and counts the coefficients that differ from the
    library's and the slots past the batch that were written. Exactly count - 1 mean periods exist. */
int mismatchesOf (OnePoleCoefficients::Function variant, float firstFrequency, const std::vector<float>& means,
                  float rate)
{
    const int count = static_cast<int> (means.size()) + 1;
    std::vector<float> coefficients ((std::size_t) count + 1, -1.0f);
    variant (firstFrequency, means.data(), coefficients.data(), count, rate, lowest);
    int mismatches = coefficients[(std::size_t) count] != -1.0f ? 1 : 0;
    for (int i = 0; i < count; ++i)
    {
        const float coefficient = coefficients[(std::size_t) i];
        const float expected = expectedCoefficient (i, firstFrequency, means, rate);
        if (coefficient != expected && !(std::isnan (coefficient) && std::isnan (expected)))
            ++mismatches;
    }
    return mismatches;
}

/** How far the library's coefficient of frequency, as a double, lies from the nearest point halfway
    between two floats, in units of its last place. */
std::int64_t unitsFromHalfway (float frequency, float rate)
{
    const double exact = std::exp (-2.0 * std::numbers::pi * static_cast<double> (frequency) / rate);
    std::int64_t bits = 0;
    std::memcpy (&bits, &exact, sizeof (bits));
    constexpr std::int64_t halfway = std::int64_t{ 1 } << 28;
    return std::abs ((bits & (2 * halfway - 1)) - halfway);
}

/** A mean period whose frequency at rate is exactly frequency. */
float meanPeriodOf (float frequency, float rate)
{
    float mean = rate / frequency;
    for (int step = 0; step < 8 && rate / mean != frequency; ++step)
        mean = std::nextafter (mean, rate / mean > frequency ? 1.0e9f : 0.0f);
    return mean;
}
} // namespace

// The coefficients stand in for the library's exponential on the limiter's audio path; they must be
// the library's, bit for bit, whatever the variant and wherever a batch ends.
TEST (OnePoleCoefficients, EveryVariantGivesTheLibrarysExponential)
{
    struct Case
    {
        float rate;
        const char* label;
    };
    const Case cases[] = { { 8000.0f, "8 kHz" },
                           { 176400.0f, "44.1 kHz x4" },
                           { 192000.0f, "48 kHz x4" },
                           { 220500.0f, "44.1 kHz x5" },
                           { 384000.0f, "96 kHz x4" } };
    const int batchLengths[] = { 1, 2, 3, 5, 8, 16, 31, 32, 33 };
    for (const auto& [name, variant] : runnableVariants())
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (name) + ", " + c.label);
            std::mt19937 random (3);
            // Frequencies from below the tracker's floor of 20 Hz up to the rate itself, spread evenly in
            // octaves; the mean periods are the rate over them.
            std::uniform_real_distribution<double> octaves (std::log2 (10.0), std::log2 ((double) c.rate));
            const auto frequency = [&] { return static_cast<float> (std::exp2 (octaves (random))); };
            int mismatches = 0;
            for (int batch = 0; batch < 12000; ++batch)
            {
                const int count = batchLengths[batch % std::size (batchLengths)];
                std::vector<float> means ((std::size_t) count - 1);
                for (float& mean : means)
                    mean = c.rate / frequency();
                mismatches += mismatchesOf (variant, frequency(), means, c.rate);
            }
            EXPECT_EQ (mismatches, 0);
        }
}

// Frequencies the tracker never produces still get the library's value: the approximation holds
// only between 0 Hz and some 14 times the rate. A mean period of 0 gives an infinite frequency, a
// negative or NaN one the lowest frequency.
TEST (OnePoleCoefficients, FrequenciesOutsideTheApproximationGoToTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float firstFrequencies[] = { 0.0f, -50.0f, 1.0e6f, 1.0e9f, inf, nan, 1000.0f, 30.0f };
    const std::vector<float> means = { 0.0f, 1.0e-3f, -1.0f, nan, 1.0e-9f, inf, 48.0f, 1600.0f, 0.01f };
    for (const auto& [name, variant] : runnableVariants())
        for (const float firstFrequency : firstFrequencies)
        {
            SCOPED_TRACE (std::string (name) + ", first " + std::to_string (firstFrequency) + " Hz");
            EXPECT_EQ (mismatchesOf (variant, firstFrequency, means, 48000.0f), 0);
        }
}

// Every frequency from the tracker's floor to half the rate, in fine steps, at the rates the limiter
// runs at (44.1 to 192 kHz oversampled four times): the whole range of exponents the tracker produces.
// Runs of 16 as the tracker asks for them, each starting from the frequency of the mean before it.
TEST (OnePoleCoefficients, DenseSweepOfTheTrackersFrequenciesGivesTheLibrarysExponential)
{
    const float rates[] = { 176400.0f, 192000.0f, 352800.0f, 384000.0f, 705600.0f, 768000.0f };
    constexpr int steps = 100000;
    constexpr int run = 16;
    for (const auto& [name, variant] : runnableVariants())
        for (const float rate : rates)
        {
            SCOPED_TRACE (std::string (name) + ", " + std::to_string (rate) + " Hz");
            const double ratio = std::pow (rate / 2.0 / lowest, 1.0 / (steps - 1));
            std::vector<float> means (steps);
            for (int i = 0; i < steps; ++i)
                means[(std::size_t) i] = static_cast<float> (rate / (lowest * std::pow (ratio, i)));
            int mismatches = 0;
            for (int first = 1; first + run <= steps; first += run)
            {
                const float firstFrequency = std::max (lowest, rate / means[(std::size_t) first - 1]);
                mismatches +=
                    mismatchesOf (variant, firstFrequency,
                                  std::vector<float> (means.begin() + first, means.begin() + first + run - 1), rate);
            }
            EXPECT_EQ (mismatches, 0);
        }
}

// Frequencies whose exact coefficient lies within a unit in the last place of a double of a point
// halfway between two floats (found by a scan over every float frequency): an approximation only a
// unit off rounds them the wrong way, so every variant must see the doubt and ask the library. At each
// position of a short batch, a batch of two vectors and a batch with a partial vector.
TEST (OnePoleCoefficients, CoefficientsAtAFloatRoundingBoundaryAreTheLibrarys)
{
    struct Case
    {
        float rate;
        float frequency;
    };
    const Case cases[] = { { 192000.0f, 0x1.d25f7ap+9f }, { 384000.0f, 0x1.d25f7ap+10f } };
    for (const auto& [name, variant] : runnableVariants())
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (name) + ", " + std::to_string (c.frequency) + " Hz at " +
                          std::to_string (c.rate) + " Hz");
            // The case is what it claims to be: its double lies a unit or less from halfway.
            const double exact = std::exp (-2.0 * std::numbers::pi * static_cast<double> (c.frequency) / c.rate);
            std::int64_t bits = 0;
            std::memcpy (&bits, &exact, sizeof (bits));
            constexpr std::int64_t halfway = std::int64_t{ 1 } << 28;
            ASSERT_LE (std::abs ((bits & (2 * halfway - 1)) - halfway), 1);

            // A mean period whose frequency is exactly the case's.
            float mean = c.rate / c.frequency;
            for (int step = 0; step < 8 && c.rate / mean != c.frequency; ++step)
                mean = std::nextafter (mean, c.rate / mean > c.frequency ? 1.0e9f : 0.0f);
            ASSERT_EQ (c.rate / mean, c.frequency);

            for (const int count : { 3, 8, 13 })
                for (int position = 0; position < count; ++position)
                {
                    std::vector<float> means ((std::size_t) count - 1, c.rate / 1000.0f);
                    if (position > 0)
                        means[(std::size_t) position - 1] = mean;
                    EXPECT_EQ (mismatchesOf (variant, position == 0 ? c.frequency : 1000.0f, means, c.rate), 0)
                        << "the case at " << position << " of " << count;
                }
        }
}

// Frequencies whose exact coefficient lies close to the rounding check's margin of 1024 units of a
// double from a point halfway between two floats (found by a scan over every float frequency): just
// inside, the check must send them to the library; just outside, nothing does, and only an
// approximation well within the margin rounds them as the library does. At each position of a short
// batch, a batch of two vectors and a batch with a partial vector.
TEST (OnePoleCoefficients, CoefficientsNearTheRoundingChecksMarginAreTheLibrarys)
{
    struct Case
    {
        float frequency;
        std::int64_t fromUnits, toUnits;
    };
    const Case cases[] = { { 0x1.3cf06ap+10f, 900, 1023 },
                           { 0x1.ac214p+9f, 900, 1023 },
                           { 0x1.e4aaf2p+8f, 900, 1023 },
                           { 0x1.a23054p+10f, 1025, 1100 },
                           { 0x1.5eee48p+8f, 1025, 1100 } };
    for (const auto& [name, variant] : runnableVariants())
        for (const float rate : { 192000.0f, 384000.0f })
            for (const auto& c : cases)
            {
                // The same exponent at either rate: frequency and rate scale together exactly.
                const float frequency = c.frequency * (rate / 192000.0f);
                SCOPED_TRACE (std::string (name) + ", " + std::to_string (frequency) + " Hz at " +
                              std::to_string (rate) + " Hz");
                const std::int64_t units = unitsFromHalfway (frequency, rate);
                ASSERT_GE (units, c.fromUnits);
                ASSERT_LE (units, c.toUnits);
                const float mean = meanPeriodOf (frequency, rate);
                ASSERT_EQ (rate / mean, frequency);

                for (const int count : { 3, 8, 13 })
                    for (int position = 0; position < count; ++position)
                    {
                        std::vector<float> means ((std::size_t) count - 1, rate / 1000.0f);
                        if (position > 0)
                            means[(std::size_t) position - 1] = mean;
                        EXPECT_EQ (mismatchesOf (variant, position == 0 ? frequency : 1000.0f, means, rate), 0)
                            << "the case at " << position << " of " << count;
                    }
            }
}

// A host may leave the processor rounding other than to nearest. The coefficients then need not be the
// library's to the bit, but they must stay within a unit or two of the last place of a float: an
// exponential whose argument reduction and table lookup round differently is off by a factor of
// 2^(1/8).
TEST (OnePoleCoefficients, EveryRoundingModeGivesCoefficientsCloseToTheLibrarys)
{
    struct RestoreRounding
    {
        const int mode = std::fegetround();
        ~RestoreRounding() { std::fesetround (mode); }
    } restore;
    const std::pair<int, const char*> modes[] = { { FE_DOWNWARD, "downward" },
                                                  { FE_UPWARD, "upward" },
                                                  { FE_TOWARDZERO, "towards zero" } };
    constexpr float rate = 192000.0f;
    for (const auto& [name, variant] : runnableVariants())
        for (const auto& [mode, modeName] : modes)
        {
            SCOPED_TRACE (std::string (name) + ", rounding " + modeName);
            std::mt19937 random (5);
            std::uniform_real_distribution<double> octaves (std::log2 (10.0), std::log2 ((double) rate));
            const auto frequency = [&] { return static_cast<float> (std::exp2 (octaves (random))); };
            float worst = 0.0f;
            for (int batch = 0; batch < 500; ++batch)
            {
                const int count = 1 + batch % 32;
                std::vector<float> means ((std::size_t) count - 1);
                for (float& mean : means)
                    mean = rate / frequency();
                const float firstFrequency = frequency();
                std::vector<float> coefficients ((std::size_t) count);
                std::fesetround (mode);
                variant (firstFrequency, means.data(), coefficients.data(), count, rate, lowest);
                std::vector<float> expected ((std::size_t) count);
                for (int i = 0; i < count; ++i)
                    expected[(std::size_t) i] = expectedCoefficient (i, firstFrequency, means, rate);
                std::fesetround (FE_TONEAREST);
                for (int i = 0; i < count; ++i)
                    worst = std::max (worst, std::abs (coefficients[(std::size_t) i] - expected[(std::size_t) i]) /
                                                 expected[(std::size_t) i]);
            }
            EXPECT_LE (worst, 2.5e-7f);
        }
}

// The table of 2^(j / 1024) is worked out by the compiler in double-double arithmetic; each entry must be the power
// correctly rounded (long double's 64 bits round every one of them correctly).
TEST (OnePoleCoefficients, CompileTimePowersOfTwoAreCorrectlyRounded)
{
    constexpr auto table = ExactPowersOfTwo::powersOf1024thsOfTwo();
    for (std::size_t j = 0; j < 1024; ++j)
        EXPECT_EQ (table[j], static_cast<double> (std::exp2l (static_cast<long double> (j) / 1024.0L))) << "j = " << j;
}

} // namespace one_pole_coefficients_test
