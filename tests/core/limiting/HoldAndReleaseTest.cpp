#include "limiting/HoldAndRelease.h"
#include "limiting/ReleaseLengths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace kolu;

namespace
{
/** Pairs of release lengths (new, old) where a quotient or a product is hard to get right: equal and
    neighbouring lengths, multiples and near multiples, powers of two and their neighbours, the ends of
    the range, and lengths at random over several orders of magnitude. */
std::vector<std::pair<std::int64_t, std::int64_t>> hardLengthPairs()
{
    constexpr std::int64_t longest = std::int64_t{ 1 } << 47;
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    for (const std::int64_t b :
         { std::int64_t{ 1 }, std::int64_t{ 2 }, std::int64_t{ 3 }, std::int64_t{ 7 }, std::int64_t{ 10 },
           std::int64_t{ 49 }, std::int64_t{ 50 }, std::int64_t{ 999 }, std::int64_t{ 1024 }, std::int64_t{ 4097 },
           std::int64_t{ 65535 }, std::int64_t{ 1000003 }, longest / 3, longest - 1, longest })
        for (const std::int64_t m : { std::int64_t{ 1 }, std::int64_t{ 2 }, std::int64_t{ 3 }, std::int64_t{ 49 } })
            for (const std::int64_t d : { std::int64_t{ -1 }, std::int64_t{ 0 }, std::int64_t{ 1 } })
            {
                const std::int64_t a = b * m + d;
                if (a >= 1 && a <= longest)
                {
                    pairs.emplace_back (a, b);
                    pairs.emplace_back (b, a);
                }
            }
    for (int e = 0; e <= 47; ++e)
        for (const std::int64_t d : { std::int64_t{ -1 }, std::int64_t{ 0 }, std::int64_t{ 1 } })
        {
            const std::int64_t power = std::int64_t{ 1 } << e;
            if (power + d >= 1 && power + d <= longest)
            {
                pairs.emplace_back (power + d, 3);
                pairs.emplace_back (3, power + d);
                pairs.emplace_back (power + d, power - 1 > 0 ? power - 1 : 1);
            }
        }
    std::mt19937_64 random (11);
    for (const std::int64_t top : { std::int64_t{ 60 }, std::int64_t{ 5000 }, std::int64_t{ 10000000 }, longest })
    {
        std::uniform_int_distribution<std::int64_t> lengthOf (1, top);
        for (int i = 0; i < 20000; ++i)
            pairs.emplace_back (lengthOf (random), lengthOf (random));
    }
    return pairs;
}
} // namespace

// The release count is rescaled at almost every sample. A count one off moves the held level by a step
// of the release, so the chain's step must give what a 64-bit count gives for the product rounded to
// double, bit for bit: the product of the ratio and the count, truncated, plus the sample's step.
TEST (HoldAndRelease, CountStepTruncatesTheRoundedProductAsA64BitCountDoes)
{
    std::mt19937_64 random (5);
    long long checked = 0;
    for (const auto& [newLength, oldLength] : hardLengthPairs())
    {
        const double ratio = static_cast<double> (newLength) / static_cast<double> (oldLength);
        // Counts where the product lands on or next to a whole number, small counts and large ones.
        std::vector<std::int64_t> counts{ 0, 1, 2, 3, oldLength - 1, oldLength, oldLength + 1, 2 * oldLength };
        std::uniform_int_distribution<std::int64_t> countOf (0, std::int64_t{ 1 } << 40);
        for (int i = 0; i < 4; ++i)
            counts.push_back (countOf (random));
        for (const std::int64_t count : counts)
        {
            const double product = ratio * static_cast<double> (count);
            if (count < 0 || product >= 0x1p51)
                continue;
            const auto expected = static_cast<std::int64_t> (product) + 1;
            const double next =
                HoldAndRelease::nextBiasedCount (HoldAndRelease::countBias + static_cast<double> (count), ratio);
            ASSERT_EQ (static_cast<std::int64_t> (next - HoldAndRelease::countBias), expected)
                << "lengths " << newLength << " / " << oldLength << ", count " << count;
            ++checked;
        }
    }
    EXPECT_GT (checked, 100000);
}

// The ratios of the lengths are worked out without a division; they must still be the quotients a division
// gives, bit for bit, or the rescaled counts would differ. The reciprocals need only be within rounding.
TEST (HoldAndRelease, RatiosAreTheQuotientsOfADivisionAndReciprocalsAreWithinRounding)
{
    const auto pairs = hardLengthPairs();
    // Each pair in a row of its own (old, new), so that both are seen by the vector loop and by its tail.
    std::vector<std::int64_t> lengths;
    for (const auto& [newLength, oldLength] : pairs)
    {
        lengths.push_back (oldLength);
        lengths.push_back (newLength);
    }
    lengths.push_back (1); // an odd count, so that the last few go through the tail
    std::vector<double> reciprocals (lengths.size()), ratios (lengths.size());
    const auto longest =
        HoldAndRelease::reciprocalsAndRatios (lengths.data(), reciprocals.data(), ratios.data(), (int) lengths.size());
    EXPECT_EQ (longest, std::int64_t{ 1 } << 47);
    for (std::size_t k = 0; k < lengths.size(); ++k)
    {
        const double length = static_cast<double> (lengths[k]);
        ASSERT_LE (std::abs (reciprocals[k] * length - 1.0), 0x1p-51) << "length " << lengths[k];
        if (k > 0)
        {
            ASSERT_EQ (ratios[k], length / static_cast<double> (lengths[k - 1]))
                << "lengths " << lengths[k] << " / " << lengths[k - 1] << " at " << k;
        }
    }
}

// The limiter works out the release lengths and what the chain needs of them in one pass where the
// chain runs. The chain's held levels must not change by it: the lengths must be the formula's, the
// reciprocals those of the chain's own pass, bit for bit, and the ratios the quotients of a division.
TEST (HoldAndRelease, LengthsWithReciprocalsGiveTheLengthsAndWhatTheChainsOwnPassGives)
{
    const auto lengthsAndReciprocals = HoldAndRelease::lengthsWithReciprocals();
    if (lengthsAndReciprocals == nullptr)
        GTEST_SKIP() << "this processor runs the portable loop only";

    // Ordinary scales and periods at random, then lengths that are not a number, below one sample, at and
    // just below whole numbers, around the longest exact ratio (2^47) and beyond the longest release.
    std::vector<std::int32_t> scales;
    std::vector<float> periods;
    std::mt19937 random (13);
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
    } edges[] = { { 20, std::nanf ("") }, { 20, INFINITY }, { 1, 0.0f },    { 1, -3.0f },
                  { 50, 0.5f },           { 1, 1.0f },      { 3, 7.0f },    { 7, 0.99999994f },
                  { 1, 2.9999998f },      { 1, 0x1p47f },   { 1, 0x1p46f }, { 3, 0x1p45f },
                  { 1, 1.0e15f },         { 1000, 3.0e14f } };
    for (const auto& edge : edges)
    {
        scales.push_back (edge.scale);
        periods.push_back (edge.period);
    }
    scales.push_back (4);
    periods.push_back (2.5f); // an odd count, so that the last few go through the tail

    constexpr std::int64_t longestExact = std::int64_t{ 1 } << 47;
    for (const float reactivity : { 1.0f, 0.37f })
        for (const int count : { (int) scales.size(), (int) scales.size() - 1, 3, 1 })
        {
            SCOPED_TRACE ("reactivity " + std::to_string (reactivity) + ", " + std::to_string (count) + " lengths");
            const auto n = static_cast<std::size_t> (count);
            std::vector<std::int64_t> lengths (n, -1);
            std::vector<double> scratch (2 * n, -1.0);
            const auto longest = lengthsAndReciprocals (scales.data(), periods.data(), reactivity, lengths.data(),
                                                        scratch.data(), count);

            std::vector<std::int64_t> expected (n);
            ReleaseLengths::portable (scales.data(), periods.data(), expected.data(), count, reactivity);
            ASSERT_EQ (lengths, expected);
            EXPECT_EQ (longest, *std::max_element (expected.begin(), expected.end()));

            std::vector<double> reciprocals (n), ratios (n);
            HoldAndRelease::reciprocalsAndRatios (expected.data(), reciprocals.data(), ratios.data(), count);
            for (std::size_t k = 0; k < n; ++k)
            {
                ASSERT_EQ (scratch[k], reciprocals[k]) << "length " << lengths[k] << " at " << k;
                if (k > 0 && lengths[k] <= longestExact && lengths[k - 1] <= longestExact)
                {
                    ASSERT_EQ (scratch[n + k], static_cast<double> (lengths[k]) / static_cast<double> (lengths[k - 1]))
                        << "lengths " << lengths[k] << " / " << lengths[k - 1] << " at " << k;
                }
            }
        }
}
