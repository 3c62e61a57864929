#include "buffers/DelayRingPass.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace delay_ring_pass_test
{

using namespace kolu;

// Every variant hands out the ring's samples and keeps the input's in their place, also when the
// output runs behind the input in the same buffer (as after the samples that only filled the line),
// and writes nothing past the stretch.
TEST (DelayRingPass, EveryVariantHandsOutTheRingAndKeepsTheInput)
{
    struct Variant
    {
        const char* name;
        DelayRingPass::Function function;
    };
    const Variant variants[] = { { "portable", DelayRingPass::portable },
                                 { "avx2", DelayRingPass::avx2 },
                                 { "fastest", DelayRingPass::fastest() } };
    const bool hasAvx2 = DelayRingPass::fastest() == DelayRingPass::avx2;

    // Stretches around the vector widths and long ones; output in place, just behind, and far behind.
    const int counts[] = { 0, 1, 3, 4, 7, 8, 15, 16, 17, 33, 1000 };
    const int lags[] = { 0, 1, 3, 8, 9, 100 };
    constexpr int guard = 20;
    constexpr float untouched = -7.0f;

    std::mt19937 random (11);
    std::uniform_real_distribution<double> level (-1.0, 1.0);
    for (const auto& variant : variants)
    {
        if (variant.function == nullptr || (variant.function == DelayRingPass::avx2 && !hasAvx2))
            continue;
        for (int count : counts)
            for (int lag : lags)
            {
                SCOPED_TRACE (std::string (variant.name) + ", " + std::to_string (count) + " samples, output " +
                              std::to_string (lag) + " behind");
                const auto size = static_cast<std::size_t> (count);
                // Ring values in double precision that single precision cannot hold, so that the
                // rounding on the way out is seen too.
                std::vector<double> ring (size + guard, static_cast<double> (untouched));
                for (std::size_t k = 0; k < size; ++k)
                    ring[k] = level (random);
                std::vector<float> samples (static_cast<std::size_t> (lag) + size + guard, untouched);
                for (std::size_t k = 0; k < size; ++k)
                    samples[static_cast<std::size_t> (lag) + k] = static_cast<float> (level (random));

                std::vector<double> expectedRing = ring;
                std::vector<float> expectedSamples = samples;
                for (std::size_t k = 0; k < size; ++k)
                {
                    expectedRing[k] = samples[static_cast<std::size_t> (lag) + k];
                    expectedSamples[k] = static_cast<float> (ring[k]);
                }

                variant.function (ring.data(), samples.data() + lag, samples.data(), count);
                EXPECT_EQ (ring, expectedRing);
                EXPECT_EQ (samples, expectedSamples);
            }
    }
}

} // namespace delay_ring_pass_test
