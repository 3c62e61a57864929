#include "limiting/ReleaseLengths.h"
#include "limiting/HoldAndRelease.h"

#include "core/simd/ActiveLevels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace release_lengths_test
{

using namespace kolu;

// The vector variant replaces the one-by-one formula on the limiter's audio path; a length that
// differs by one sample changes the release, so every variant must give lengthOf's lengths, bit for bit.

TEST (ReleaseLengths, EveryVariantGivesTheFormulasLengths)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Ordinary scales and periods at random, then the edges: lengths that are not a number, below one
    // sample, at whole numbers, just below them, and beyond the longest release. An odd count, so
    // that the last few go through the variants' tails.
    std::vector<std::int32_t> scales;
    std::vector<float> periods;
    std::mt19937 random (3);
    std::uniform_int_distribution<std::int32_t> scaleOf (1, 50);
    std::uniform_real_distribution<float> periodOf (1.0f, 2000.0f);
    for (int i = 0; i < 10000; ++i)
    {
        scales.push_back (scaleOf (random));
        periods.push_back (periodOf (random));
    }
    const struct
    {
        std::int32_t scale;
        float period;
    } edges[] = { { 20, nan },     { 20, inf },       { 20, -inf },   { 1, 0.0f },        { 1, -3.0f },
                  { 50, 0.5f },    { 1, 1.0f },       { 3, 7.0f },    { 7, 0.99999994f }, { 1, 2.9999998f },
                  { 50, 3.0e13f }, { 1000, 3.0e14f }, { 1, 1.0e15f }, { 1, 9.0e14f },     { 0, 5.0f } };
    for (const auto& edge : edges)
    {
        scales.push_back (edge.scale);
        periods.push_back (edge.period);
    }
    if (scales.size() % 4 == 0)
    {
        scales.push_back (1);
        periods.push_back (2.5f);
    }

    // The limiter works the lengths out in the hold-and-release chain's pass of each level (with their
    // reciprocals and ratios), four at a time from AVX2 up; the portable loop serves where no chain runs.
    const auto count = static_cast<int> (scales.size());
    for (const float reactivity : { 1.0f, 0.37f, 1.0e6f })
        for (const auto level : kolu::test::activeLevels())
            for (const bool chainsPass : { false, true })
            {
                SCOPED_TRACE (std::string (simd::nameOf (level)) + (chainsPass ? ", the chain's pass" : ", portable") +
                              ", reactivity " + std::to_string (reactivity));
                const simd::ThreadLevelLimit limit (level);
                std::vector<std::int64_t> lengths (scales.size(), -1);
                std::vector<double> scratch (2 * scales.size());
                if (chainsPass)
                    HoldAndRelease::lengthsWithReciprocals() (scales.data(), periods.data(), reactivity, lengths.data(),
                                                              scratch.data(), count);
                else
                    ReleaseLengths::fastest() (scales.data(), periods.data(), lengths.data(), count, reactivity);
                int mismatches = 0;
                for (std::size_t k = 0; k < scales.size(); ++k)
                {
                    const auto expected = ReleaseLengths::lengthOf (scales[k], periods[k], reactivity);
                    if (lengths[k] != expected && ++mismatches <= 5)
                        ADD_FAILURE() << "scale " << scales[k] << ", period " << periods[k] << ": " << lengths[k]
                                      << " instead of " << expected;
                }
                EXPECT_EQ (mismatches, 0);
            }
}

TEST (ReleaseLengths, LengthsAreClampedToOneSampleAndTheLongestRelease)
{
    const auto longest = static_cast<std::int64_t> (ReleaseLengths::longestSamples);
    const struct
    {
        std::int32_t scale;
        float period, reactivity;
        std::int64_t expected;
    } cases[] = { { 20, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1 },
                  { 20, 0.0f, 1.0f, 1 },
                  { 3, 7.5f, 1.0f, 22 },
                  { 50, 3.0e14f, 1.0f, longest },
                  { 20, std::numeric_limits<float>::infinity(), 1.0f, longest } };
    for (const auto& c : cases)
    {
        std::int64_t length = -1;
        ReleaseLengths::fastest() (&c.scale, &c.period, &length, 1, c.reactivity);
        EXPECT_EQ (length, c.expected) << "scale " << c.scale << ", period " << c.period;
        EXPECT_EQ (ReleaseLengths::lengthOf (c.scale, c.period, c.reactivity), c.expected);
    }
}

} // namespace release_lengths_test
