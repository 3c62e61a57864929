#include "limiting/OnePoleCoefficients.h"

#include <gtest/gtest.h>

#include <algorithm>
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

using namespace kolu;

namespace
{
// Every variant this build has, runnable on this processor: the portable one always, the vector ones
// where the processor has their instructions. The portable one is what a processor without AVX2 runs.
std::vector<std::pair<const char*, OnePoleCoefficients::Function>> runnableVariants()
{
    std::vector<std::pair<const char*, OnePoleCoefficients::Function>> variants{ { "portable",
                                                                                   &OnePoleCoefficients::portable } };
#if defined(__x86_64__)
    __builtin_cpu_init();
    const bool hasAvx2Fma = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    if (OnePoleCoefficients::avx2Fma != nullptr && hasAvx2Fma)
        variants.emplace_back ("avx2Fma", OnePoleCoefficients::avx2Fma);
    if (OnePoleCoefficients::avx512 != nullptr && hasAvx2Fma && __builtin_cpu_supports ("avx512f") &&
        __builtin_cpu_supports ("avx512vl"))
        variants.emplace_back ("avx512", OnePoleCoefficients::avx512);
#endif
    return variants;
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
    const int batchLengths[] = { 1, 2, 3, 5, 8, 31, 32, 33 };
    for (const auto& [name, variant] : runnableVariants())
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (name) + ", " + c.label);
            std::mt19937 random (3);
            // Frequencies from the tracker's floor of 20 Hz up to the rate itself, spread evenly in octaves.
            std::uniform_real_distribution<double> octaves (std::log2 (20.0), std::log2 ((double) c.rate));
            int mismatches = 0;
            // One slot more than the longest batch.
            std::vector<float> frequencies (34), coefficients (34);
            for (int batch = 0; batch < 12000; ++batch)
            {
                const int count = batchLengths[batch % std::size (batchLengths)];
                for (int i = 0; i < count; ++i)
                    frequencies[(std::size_t) i] = static_cast<float> (std::exp2 (octaves (random)));
                // What lies past the batch is neither read as a frequency nor written.
                frequencies[(std::size_t) count] = std::numeric_limits<float>::quiet_NaN();
                coefficients.assign (coefficients.size(), -1.0f);
                variant (frequencies.data(), coefficients.data(), count, c.rate);
                for (int i = 0; i < count; ++i)
                    if (coefficients[(std::size_t) i] !=
                        OnePoleCoefficients::exactly (frequencies[(std::size_t) i], c.rate))
                        ++mismatches;
                for (std::size_t i = (std::size_t) count; i < coefficients.size(); ++i)
                    if (coefficients[i] != -1.0f)
                        ++mismatches;
            }
            EXPECT_EQ (mismatches, 0);
        }
}

// Frequencies the tracker never produces still get the library's value: the approximation holds
// only between 0 Hz and some 14 times the rate.
TEST (OnePoleCoefficients, FrequenciesOutsideTheApproximationGoToTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> frequencies = { 0.0f, -50.0f, 1.0e6f, 1.0e9f, inf, 1000.0f, 30.0f };
    for (const auto& [name, variant] : runnableVariants())
    {
        SCOPED_TRACE (name);
        std::vector<float> coefficients (frequencies.size());
        variant (frequencies.data(), coefficients.data(), (int) frequencies.size(), 48000.0f);
        for (std::size_t i = 0; i < frequencies.size(); ++i)
            EXPECT_EQ (coefficients[i], OnePoleCoefficients::exactly (frequencies[i], 48000.0f))
                << "at " << frequencies[i] << " Hz";
    }
}

// Every frequency from the tracker's floor to half the rate, in fine steps, at the rates the limiter
// runs at (44.1 to 192 kHz oversampled four times): the whole range of exponents the tracker produces.
TEST (OnePoleCoefficients, DenseSweepOfTheTrackersFrequenciesGivesTheLibrarysExponential)
{
    const float rates[] = { 176400.0f, 192000.0f, 352800.0f, 384000.0f, 705600.0f, 768000.0f };
    constexpr int steps = 100000;
    constexpr int batch = 16;
    for (const auto& [name, variant] : runnableVariants())
        for (const float rate : rates)
        {
            SCOPED_TRACE (std::string (name) + ", " + std::to_string (rate) + " Hz");
            const double ratio = std::pow (rate / 2.0 / 20.0, 1.0 / (steps - 1));
            std::vector<float> frequencies (steps), coefficients (steps);
            for (int i = 0; i < steps; ++i)
                frequencies[(std::size_t) i] = std::min (static_cast<float> (20.0 * std::pow (ratio, i)), rate / 2.0f);
            for (int first = 0; first < steps; first += batch)
                variant (frequencies.data() + first, coefficients.data() + first, std::min (batch, steps - first),
                         rate);
            int mismatches = 0;
            for (int i = 0; i < steps; ++i)
                if (coefficients[(std::size_t) i] != OnePoleCoefficients::exactly (frequencies[(std::size_t) i], rate))
                    ++mismatches;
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

            for (const int count : { 3, 8, 13 })
                for (int position = 0; position < count; ++position)
                {
                    std::vector<float> frequencies ((std::size_t) count, 1000.0f), coefficients ((std::size_t) count);
                    frequencies[(std::size_t) position] = c.frequency;
                    variant (frequencies.data(), coefficients.data(), count, c.rate);
                    for (int i = 0; i < count; ++i)
                        EXPECT_EQ (coefficients[(std::size_t) i],
                                   OnePoleCoefficients::exactly (frequencies[(std::size_t) i], c.rate))
                            << "at " << i << " of " << count << ", the case at " << position;
                }
        }
}
