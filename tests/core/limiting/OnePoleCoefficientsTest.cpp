#include "limiting/OnePoleCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace kolu;

namespace
{
// Every variant this build has, runnable on this processor: the portable one always, the AVX2 one
// where the processor has it. The portable one is what a processor without AVX2 runs.
std::vector<std::pair<const char*, OnePoleCoefficients::Function>> runnableVariants()
{
    std::vector<std::pair<const char*, OnePoleCoefficients::Function>> variants{ { "portable",
                                                                                   &OnePoleCoefficients::portable } };
    if (OnePoleCoefficients::avx2Fma != nullptr && OnePoleCoefficients::fastest() == OnePoleCoefficients::avx2Fma)
        variants.emplace_back ("avx2Fma", OnePoleCoefficients::avx2Fma);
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
