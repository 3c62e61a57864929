#include "limiting/HoldAndRelease.h"
#include "limiting/PeriodTracker.h"
#include "limiting/ReleaseCurve.h"
#include "limiting/ReleaseLengths.h"

#include "core/simd/ActiveLevels.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace hold_and_release_test
{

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

/** The reciprocals and ratios the active level's lengths pass leaves the chain, for reactivity 1, in blocks the chain
    takes (up to 64), each a multiple of four but the last, so that every length takes the lanes it takes in one
    block; each block is run through the chain, which must take it. NaN for the ratio at a block's start. */
void reciprocalsAndRatiosForTheChain (const std::vector<std::int32_t>& scales, const std::vector<float>& periods,
                                      std::vector<std::int64_t>& lengths, std::vector<double>& reciprocals,
                                      std::vector<double>& ratios)
{
    const auto chains = HoldAndRelease::fastest();
    const auto lengthsAndReciprocals = HoldAndRelease::lengthsWithReciprocals();
    const int count = static_cast<int> (scales.size());
    lengths.assign (scales.size(), 0);
    ReleaseLengths::portable (scales.data(), periods.data(), lengths.data(), count, 1.0f);
    reciprocals.assign (lengths.size(), 0.0);
    ratios.assign (lengths.size(), std::numeric_limits<double>::quiet_NaN());
    const auto takes = [&lengths] (std::size_t begin, std::size_t end)
    {
        const auto longest =
            *std::max_element (lengths.begin() + (std::ptrdiff_t) begin, lengths.begin() + (std::ptrdiff_t) end);
        return static_cast<double> (end - begin + 2) * static_cast<double> (longest) <= 0x1p50;
    };
    const std::vector<float> peaks (64, 0.0f);
    std::vector<float> holds (64);
    std::vector<std::int64_t> blockLengths (64);
    std::vector<double> scratch (2 * 64);
    for (std::size_t begin = 0; begin < lengths.size();)
    {
        std::size_t end = std::min (begin + 4, lengths.size());
        while (end + 4 <= lengths.size() && end + 4 - begin <= 64 && takes (begin, end + 4))
            end += 4;
        const int n = static_cast<int> (end - begin);
        const auto longest = lengthsAndReciprocals (scales.data() + begin, periods.data() + begin, 1.0f,
                                                    blockLengths.data(), scratch.data(), n);
        ASSERT_TRUE (
            std::equal (blockLengths.begin(), blockLengths.begin() + n, lengths.begin() + (std::ptrdiff_t) begin));
        for (int k = 0; k < n; ++k)
        {
            reciprocals[begin + (std::size_t) k] = scratch[(std::size_t) k];
            if (k > 0)
                ratios[begin + (std::size_t) k] = scratch[(std::size_t) (n + k)];
        }
        HoldAndRelease::State state{ 0, 0, 0.0f, 0.0f, 0.0, 0.5 };
        const HoldAndRelease::Block block{ peaks.data(), blockLengths.data(), scratch.data(), holds.data(), n, 0.5, 0.0,
                                           longest };
        ASSERT_TRUE (chains[ReleaseCurve::linear](block, state)) << "lengths from " << begin;
        begin = end;
    }
}

/** Each length's reciprocal in scratch and its ratio to the length before after them, by division, as the lengths
    pass leaves them for the chain; returns the longest. */
std::int64_t dividedForTheChain (const std::int64_t* lengths, double* scratch, int count)
{
    std::int64_t longest = 0;
    for (int k = 0; k < count; ++k)
    {
        scratch[k] = 1.0 / static_cast<double> (lengths[k]);
        if (k > 0)
            scratch[count + k] = static_cast<double> (lengths[k]) / static_cast<double> (lengths[k - 1]);
        longest = std::max (longest, lengths[k]);
    }
    return longest;
}
} // namespace

// The release count is rescaled at almost every sample. A count one off moves the held level by a step
// of the release, so each level's step must give what a 64-bit count gives for the product rounded to
// double, bit for bit: the product of the ratio and the count, truncated, plus the sample's step. Each
// case is a block of one releasing sample whose length changes from the old length to the new one.
TEST (HoldAndRelease, CountStepTruncatesTheRoundedProductAsA64BitCountDoes)
{
    const auto pairs = hardLengthPairs();
    for (const auto level : kolu::test::activeLevels())
    {
        SCOPED_TRACE (simd::nameOf (level));
        const simd::ThreadLevelLimit limit (level);
        const auto chains = HoldAndRelease::fastest();
        std::mt19937_64 random (5);
        long long checked = 0;
        const float peak = 0.1f;
        double scratch[2];
        float hold = 0.0f;
        for (const auto& [newLength, oldLength] : pairs)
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
                HoldAndRelease::State state{ count, oldLength, 0.0f, 0.5f, 0.0, 0.9 };
                const HoldAndRelease::Block block{
                    &peak, &newLength, scratch, &hold, 1, 0.9, 0.0, dividedForTheChain (&newLength, scratch, 1)
                };
                if (!chains[ReleaseCurve::linear](block, state))
                {
                    // Only counts the chain cannot carry exactly are handed back: products far beyond 2^49.
                    ASSERT_GE (product, 0x1p49) << "lengths " << newLength << " / " << oldLength << ", count " << count;
                    continue;
                }
                ASSERT_EQ (state.count, static_cast<std::int64_t> (product) + 1)
                    << "lengths " << newLength << " / " << oldLength << ", count " << count;
                ++checked;
            }
        }
        EXPECT_GT (checked, 100000);
    }
}

// Each level's chain carries its count in a form of its own (the count before the step on AVX2, a double
// truncated by rounding in an addition on the baseline, its ties and small products set apart), so the
// counts of every level must be those of a 64-bit count, bit for bit: blocks in which every sample releases
// (a level below the held one), with release lengths that change at random or come from the period
// tracker, from small counts and from counts past 2^31, with automatic and manual release.
TEST (HoldAndRelease, EveryLevelsChainCountsAsA64BitCountDoes)
{
    constexpr int blockLength = 777;
    const struct
    {
        const char* name;
        std::int64_t startCount, startTime, shortestLength, longestLength;
        bool automatic;
        bool withTracker = false;
    } cases[] = {
        { "small counts", 10, 3000, 1000, 5000, true },
        { "counts from zero", 0, 0, 1, 60, true },
        { "counts past 2^31", (std::int64_t{ 1 } << 31) + 12345, std::int64_t{ 1 } << 21,
          (std::int64_t{ 1 } << 21) - 999, (std::int64_t{ 1 } << 21) + 999, true },
        { "counts past 2^40", (std::int64_t{ 1 } << 40) + 7, std::int64_t{ 1 } << 30, (std::int64_t{ 1 } << 30) - 3,
          (std::int64_t{ 1 } << 30) + 3, true },
        // Lengths of 1 to 12 give many products that are whole numbers (odd and even) and many below 1/2.
        { "short lengths, counts from zero", 0, 0, 1, 12, true },
        { "short lengths, counts past 2^31", (std::int64_t{ 1 } << 31) + 1, 5, 1, 12, true },
        { "manual, small counts", 10, 3000, 3000, 3000, false },
        { "manual, counts across 2^31", (std::int64_t{ 1 } << 31) - 300, 3000, 3000, 3000, false },
        { "with the tracker, small counts", 10, 3000, 0, 0, true, true },
        { "with the tracker, counts past 2^31", (std::int64_t{ 1 } << 31) + 12345, 1, 0, 0, true, true },
    };
    const std::vector<float> peaks (blockLength, 0.1f);
    for (const auto level : kolu::test::activeLevels())
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (simd::nameOf (level)) + ", " + c.name);
            const simd::ThreadLevelLimit limit (level);
            const auto chains = HoldAndRelease::fastest();
            const auto withTracker = HoldAndRelease::withPeriodTracker();
            PeriodTracker tracker (192000.0f);
            const std::vector<std::int32_t> scales (blockLength, 20);
            std::vector<float> periods (blockLength);
            std::mt19937_64 random (23);
            std::uniform_int_distribution<std::int64_t> lengthOf (c.shortestLength, c.longestLength);
            std::vector<std::int64_t> lengths (blockLength);
            std::vector<double> scratch (2 * blockLength);
            std::vector<float> holds (blockLength);
            HoldAndRelease::State state{ c.startCount, c.startTime, 0.0f, 0.5f, 0.0, 0.9 };
            std::int64_t expected = c.startCount, time = c.startTime;
            for (int block = 0; block < 4; ++block)
            {
                if (c.withTracker)
                {
                    const HoldAndRelease::TrackedBlock b{ peaks.data(),   scales.data(),  1.0f,
                                                          periods.data(), lengths.data(), scratch.data(),
                                                          holds.data(),   blockLength,    0.9 };
                    ASSERT_TRUE (withTracker[ReleaseCurve::natural](tracker, b, state)) << "block " << block;
                }
                else
                {
                    for (auto& length : lengths)
                        length = lengthOf (random);
                    const HoldAndRelease::Block b{ peaks.data(),
                                                   c.automatic ? lengths.data() : nullptr,
                                                   scratch.data(),
                                                   holds.data(),
                                                   blockLength,
                                                   0.9,
                                                   0.0,
                                                   dividedForTheChain (lengths.data(), scratch.data(), blockLength) };
                    ASSERT_TRUE (chains[ReleaseCurve::natural](b, state)) << "block " << block;
                }
                for (int k = 0; k < blockLength; ++k)
                {
                    if (c.automatic)
                    {
                        // After no length at all the count restarts at 0; else the ratio to the length before.
                        const double ratio =
                            time == 0 ? 1.0
                                      : static_cast<double> (lengths[(std::size_t) k]) / static_cast<double> (time);
                        expected = time == 0 ? 0 : static_cast<std::int64_t> (ratio * static_cast<double> (expected));
                        time = lengths[(std::size_t) k];
                    }
                    ++expected;
                }
                ASSERT_EQ (state.count, expected) << "block " << block;
                ASSERT_EQ (state.time, time) << "block " << block;
            }
        }
}

// The ratios of the lengths are worked out without a division; they must still be the quotients a division
// gives, bit for bit, or the rescaled counts would differ. The reciprocals need only be within rounding. Every
// level's chain must take every length up to 2^47, the longest it carries exactly.
TEST (HoldAndRelease, RatiosAreTheQuotientsOfADivisionAndReciprocalsAreWithinRounding)
{
    const auto pairs = hardLengthPairs();
    // Each pair in a row of its own (old, new), so that both are seen by the vector loop and by its tail. A length
    // below 2^31 is its scale (period 1); a longer one is near scale times period, with a scale of at most 2^30.
    std::vector<std::int32_t> scales;
    std::vector<float> periods;
    const auto add = [&scales, &periods] (std::int64_t length)
    {
        const std::int64_t scale = length < (std::int64_t{ 1 } << 31) ? length : length >> 17;
        scales.push_back (static_cast<std::int32_t> (scale));
        periods.push_back (static_cast<float> (static_cast<double> (length) / static_cast<double> (scale)));
    };
    for (const auto& [newLength, oldLength] : pairs)
    {
        add (oldLength);
        add (newLength);
    }
    add (1); // an odd count, so that the last few go through the tail
    for (const auto level : kolu::test::activeLevels())
    {
        SCOPED_TRACE (simd::nameOf (level));
        const simd::ThreadLevelLimit limit (level);
        std::vector<std::int64_t> lengths;
        std::vector<double> reciprocals, ratios;
        reciprocalsAndRatiosForTheChain (scales, periods, lengths, reciprocals, ratios);
        ASSERT_EQ (*std::max_element (lengths.begin(), lengths.end()), std::int64_t{ 1 } << 47);
        std::size_t checkedRatios = 0;
        for (std::size_t k = 0; k < lengths.size(); ++k)
        {
            const double length = static_cast<double> (lengths[k]);
            ASSERT_LE (std::abs (reciprocals[k] * length - 1.0), 0x1p-51) << "length " << lengths[k];
            if (k > 0 && !std::isnan (ratios[k]))
            {
                ASSERT_EQ (ratios[k], length / static_cast<double> (lengths[k - 1]))
                    << "lengths " << lengths[k] << " / " << lengths[k - 1] << " at " << k;
                ++checkedRatios;
            }
        }
        // Every pair's own ratio at least (a block starts at an old length).
        EXPECT_GE (checkedRatios, pairs.size());
    }
}

// The limiter works out the release lengths and what the chain needs of them in one pass where the
// chain runs. The lengths must be the formula's, the reciprocals within rounding and the ratios the
// quotients of a division, up to the longest exact ratio.
TEST (HoldAndRelease, LengthsWithReciprocalsGiveTheLengthsAndWhatTheChainNeeds)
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

            for (std::size_t k = 0; k < n; ++k)
            {
                ASSERT_LE (std::abs (scratch[k] * static_cast<double> (lengths[k]) - 1.0), 0x1p-51)
                    << "length " << lengths[k] << " at " << k;
                if (k > 0 && lengths[k] <= longestExact && lengths[k - 1] <= longestExact)
                {
                    ASSERT_EQ (scratch[n + k], static_cast<double> (lengths[k]) / static_cast<double> (lengths[k - 1]))
                        << "lengths " << lengths[k] << " / " << lengths[k - 1] << " at " << k;
                }
            }
        }
}

namespace
{
/** A signed peak signal that keeps the chain busy: pink noise over the threshold, a quiet sine, silence
    and a burst after it, so that samples are held, releases start, rescale and end. */
std::vector<float> busyPeaks (double rate)
{
    const auto seconds = [rate] (double s) { return static_cast<std::size_t> (rate * s); };
    auto peaks = kolu::test::makePinkNoise (seconds (0.15), 2.0);
    const auto sine = kolu::test::makeSine (rate, 440.0, 0.3, seconds (0.05));
    peaks.insert (peaks.end(), sine.begin(), sine.end());
    peaks.insert (peaks.end(), seconds (0.02), 0.0f);
    const auto burst = kolu::test::makeWhiteNoise (seconds (0.05), 3.0, 77);
    peaks.insert (peaks.end(), burst.begin(), burst.end());
    return peaks;
}

bool sameState (const HoldAndRelease::State& a, const HoldAndRelease::State& b)
{
    return a.count == b.count && a.time == b.time && a.startLevel == b.startLevel && a.hold == b.hold &&
           a.range == b.range && a.ceiling == b.ceiling;
}
} // namespace

// Where the chain runs, the limiter runs the period tracker's band and the chain in one loop rather than
// one pass after the other. Whatever the blocks, the mean periods, release lengths, held levels and the
// state left for the next block must be the passes' own, bit for bit; and where the chain would not take
// a block, the loop must refuse it before it touches anything, the tracker included.
TEST (HoldAndRelease, TheChainRunWithTheTrackerGivesWhatThePassesOneAfterAnotherGive)
{
    const auto chains = HoldAndRelease::fastest();
    const auto withTracker = HoldAndRelease::withPeriodTracker();
    const auto lengthsAndReciprocals = HoldAndRelease::lengthsWithReciprocals();
    if (chains == nullptr || withTracker == nullptr || lengthsAndReciprocals == nullptr)
        GTEST_SKIP() << "this processor runs the portable loop only";

    constexpr int maxBlock = 2048;
    const struct
    {
        const char* name;
        double rate;
        float reactivity;
        int shortestBlock, longestBlock;
    } cases[] = {
        { "whole blocks", 192000.0, 1.0f, maxBlock, maxBlock },
        { "blocks of any length", 192000.0, 1.0f, 1, maxBlock },
        { "blocks of one to seven samples", 176400.0, 0.37f, 1, 7 },
        { "slow release, blocks of any length", 384000.0, 4.0f, 1, maxBlock },
        // Lengths on both sides of 2^31, beyond 32-bit whole numbers.
        { "release lengths past 2^31 samples", 192000.0, 2.0e5f, 1, maxBlock },
    };
    for (const auto& c : cases)
        for (int curve = 0; curve < 5; ++curve)
        {
            SCOPED_TRACE (std::string (c.name) + ", curve " + std::to_string (curve));
            const auto peaks = busyPeaks (c.rate);
            PeriodTracker passesTracker ((float) c.rate), loopTracker ((float) c.rate);
            // No release length yet (time 0) and a held level from a release at another threshold.
            HoldAndRelease::State passesState{ 0, 0, 0.0f, 0.5f, 0.0, -1.0 }, loopState = passesState;

            std::mt19937 random (static_cast<std::uint32_t> (curve + 31));
            std::uniform_int_distribution<int> blockLength (c.shortestBlock, c.longestBlock);
            std::uniform_int_distribution<std::int32_t> scaleOf (1, 50);
            std::vector<std::int32_t> scales (maxBlock);
            std::vector<float> periods[2] = { std::vector<float> (maxBlock), std::vector<float> (maxBlock) };
            std::vector<std::int64_t> lengths[2] = { std::vector<std::int64_t> (maxBlock),
                                                     std::vector<std::int64_t> (maxBlock) };
            std::vector<double> scratch[2] = { std::vector<double> (2 * maxBlock), std::vector<double> (2 * maxBlock) };
            std::vector<float> holds[2] = { std::vector<float> (maxBlock), std::vector<float> (maxBlock) };
            double threshold = 0.9;
            int blocks = 0;
            for (std::size_t start = 0; start < peaks.size(); ++blocks)
            {
                const int n = std::min (blockLength (random), static_cast<int> (peaks.size() - start));
                const float* blockPeaks = peaks.data() + start;
                for (int k = 0; k < n; ++k)
                    scales[(std::size_t) k] = scaleOf (random);
                if (blocks % 7 == 3)
                    threshold = threshold == 0.9 ? 0.7 : 0.9;

                passesTracker.process (blockPeaks, periods[0].data(), n);
                const auto longest = lengthsAndReciprocals (scales.data(), periods[0].data(), c.reactivity,
                                                            lengths[0].data(), scratch[0].data(), n);
                const HoldAndRelease::Block block{
                    blockPeaks, lengths[0].data(), scratch[0].data(), holds[0].data(), n, threshold, 0.0, longest
                };
                ASSERT_TRUE (chains[curve](block, passesState));

                const HoldAndRelease::TrackedBlock tracked{ blockPeaks,        scales.data(),
                                                            c.reactivity,      periods[1].data(),
                                                            lengths[1].data(), scratch[1].data(),
                                                            holds[1].data(),   n,
                                                            threshold };
                ASSERT_TRUE (withTracker[curve](loopTracker, tracked, loopState));

                const auto count = static_cast<std::size_t> (n);
                ASSERT_TRUE (std::equal (periods[0].begin(), periods[0].begin() + n, periods[1].begin()))
                    << "block " << blocks;
                ASSERT_TRUE (std::equal (lengths[0].begin(), lengths[0].begin() + n, lengths[1].begin()))
                    << "block " << blocks;
                ASSERT_TRUE (std::equal (holds[0].begin(), holds[0].begin() + n, holds[1].begin()))
                    << "block " << blocks;
                ASSERT_TRUE (sameState (passesState, loopState)) << "block " << blocks;
                start += count;
            }
        }

    // Blocks the chain would not take: a count too large to carry exactly, and release lengths that
    // might pass the longest exact ratio (an absurd reactivity). Nothing may move, the tracker included.
    PeriodTracker tracker (192000.0f), untouched (192000.0f);
    const auto peaks = busyPeaks (192000.0);
    std::vector<std::int32_t> scales (maxBlock, 50);
    std::vector<float> periods (maxBlock, -1.0f), expectedPeriods (maxBlock);
    std::vector<std::int64_t> lengths (maxBlock, -1);
    std::vector<double> scratch (2 * maxBlock, -1.0);
    std::vector<float> holds (maxBlock, -1.0f);
    const struct
    {
        const char* name;
        HoldAndRelease::State state;
        float reactivity;
    } refused[] = {
        { "count too large", { std::int64_t{ 1 } << 51, 1000, 0.5f, 0.5f, 0.5, 0.9 }, 1.0f },
        { "absurd reactivity", { 10, 1000, 0.5f, 0.5f, 0.5, 0.9 }, 1.0e12f },
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.name);
        auto state = r.state;
        const HoldAndRelease::TrackedBlock tracked{ peaks.data(),   scales.data(),  r.reactivity,
                                                    periods.data(), lengths.data(), scratch.data(),
                                                    holds.data(),   maxBlock,       0.9 };
        EXPECT_FALSE (withTracker[ReleaseCurve::natural](tracker, tracked, state));
        EXPECT_TRUE (sameState (state, r.state));
        EXPECT_TRUE (std::all_of (periods.begin(), periods.end(), [] (float p) { return p == -1.0f; }));
        EXPECT_TRUE (std::all_of (holds.begin(), holds.end(), [] (float h) { return h == -1.0f; }));
    }
    tracker.process (peaks.data(), periods.data(), maxBlock);
    untouched.process (peaks.data(), expectedPeriods.data(), maxBlock);
    EXPECT_EQ (periods, expectedPeriods);
}

namespace
{
/** The chain written out plainly, as the baseline level must give it bit for bit: a 64-bit count rescaled by the
    ratio of the lengths rounded to double, the product rounded to double and truncated; the share of the curve at
    the count times the reciprocal of the length; the held level the share times the range plus the ceiling, every
    product and sum rounded on its own. */
struct PlainChain
{
    HoldAndRelease::State state;

    void run (int curve, const float* peaks, const std::int64_t* lengths, int numSamples, double threshold,
              double rampStep, float* holds)
    {
        auto& s = state;
        for (int k = 0; k < numSamples; ++k)
        {
            const float v = std::abs (peaks[k]);
            if (v > s.hold)
            {
                s.hold = v;
                s.count = 0;
                s.startLevel = 0.0f;
            }
            else
            {
                const double sampleThreshold = threshold + static_cast<double> (k) * rampStep;
                if (s.startLevel == 0.0f || s.ceiling != sampleThreshold)
                {
                    s.startLevel = v;
                    s.ceiling = sampleThreshold;
                    s.range = static_cast<double> (v) - sampleThreshold;
                }
                if (lengths != nullptr && lengths[k] != s.time)
                {
                    const double ratio = static_cast<double> (lengths[k]) / static_cast<double> (s.time);
                    s.count = s.time == 0 ? 0 : static_cast<std::int64_t> (ratio * static_cast<double> (s.count));
                    s.time = lengths[k];
                }
                double share = 0.0;
                if (s.time > 0)
                {
                    const double progress = static_cast<double> (s.count) * (1.0 / static_cast<double> (s.time));
                    share = ReleaseCurve::evaluate (curve, progress);
                }
                const double scaled = share * s.range;
                s.hold = static_cast<float> (scaled + s.ceiling);
                ++s.count;
            }
            holds[k] = s.hold;
        }
    }
};

/** Peak signals for the chain's edge cases: noise over and under the threshold, silence, full scale steady and
    alternating, a single peak followed by a long release, and steps up and down at a block's end. */
std::vector<std::pair<const char*, std::vector<float>>> edgePeaks (double rate)
{
    const auto n = static_cast<std::size_t> (rate * 0.06);
    std::vector<std::pair<const char*, std::vector<float>>> signals;
    signals.emplace_back ("busy", busyPeaks (rate));
    signals.emplace_back ("silence", std::vector<float> (n, 0.0f));
    signals.emplace_back ("full scale", std::vector<float> (n, 1.0f));
    std::vector<float> alternating (n);
    for (std::size_t i = 0; i < n; ++i)
        alternating[i] = i % 2 == 0 ? 1.0f : -1.0f;
    signals.emplace_back ("full scale alternating", alternating);
    std::vector<float> single (n, 0.0f);
    single[3] = -1.0f;
    signals.emplace_back ("one peak, then a long release", single);
    std::vector<float> steps (n, 0.2f);
    for (std::size_t i = n / 3; i < 2 * n / 3; ++i)
        steps[i] = i % 2048 < 1024 ? 0.95f : 0.3f;
    signals.emplace_back ("steps", steps);
    auto quiet = kolu::test::makePinkNoise (n, 0.4);
    signals.emplace_back ("noise under the threshold", quiet);
    return signals;
}
} // namespace

// Every level's chains (alone and with the tracker) carry the count, truncate and round in ways of their own
// for speed; whatever the signal, the block lengths, the release (automatic or manual, none at all) and the
// curve, they must make the plain chain's decisions with its counts, and give its held levels: the baseline's
// bit for bit, the levels that fuse the curve's and the held level's multiply-adds within float rounding.
TEST (HoldAndRelease, EveryLevelsChainsGiveThePlainChainsHeldLevels)
{
    for (const auto level : kolu::test::activeLevels())
    {
        SCOPED_TRACE (simd::nameOf (level));
        const simd::ThreadLevelLimit limit (level);
        const bool exact = level == simd::Level::baseline;
        const auto chains = HoldAndRelease::fastest();
        const auto withTracker = HoldAndRelease::withPeriodTracker();
        const auto lengthsAndReciprocals = HoldAndRelease::lengthsWithReciprocals();

        constexpr int maxBlock = 2048;
        const struct
        {
            const char* name;
            int shortestBlock, longestBlock;
            std::int64_t manualTime; // -1: automatic release
            bool withTracker;
            double rampPerSample;
        } cases[] = {
            { "automatic, with the tracker, whole blocks", maxBlock, maxBlock, -1, true, 0.0 },
            { "automatic, with the tracker, blocks of any length", 1, maxBlock, -1, true, 0.0 },
            { "automatic, with the tracker, blocks of one to five", 1, 5, -1, true, 0.0 },
            { "automatic, alone, blocks of any length", 1, maxBlock, -1, false, 0.0 },
            { "automatic, alone, ramping threshold", 1, maxBlock, -1, false, 1.0e-6 },
            { "manual release of 3000 samples", 1, maxBlock, 3000, false, 0.0 },
            { "manual release of one sample", 1, 300, 1, false, 0.0 },
            { "no release time", 1, maxBlock, 0, false, 0.0 },
            { "manual release, ramping threshold", 1, maxBlock, 2000, false, -2.0e-6 },
        };
        for (const double rate : { 96000.0, 192000.0 })
            for (const auto& [signalName, peaks] : edgePeaks (rate))
                for (const auto& c : cases)
                    for (int curve = 0; curve < 5; ++curve)
                    {
                        SCOPED_TRACE (std::string (signalName) + ", " + c.name + ", curve " + std::to_string (curve) +
                                      ", " + std::to_string ((int) rate) + " Hz");
                        PeriodTracker tracker ((float) rate), plainTracker ((float) rate);
                        const HoldAndRelease::State start{
                            0, c.manualTime < 0 ? 0 : c.manualTime, 0.0f, 0.0f, 0.0, 0.5
                        };
                        HoldAndRelease::State state = start;
                        PlainChain plain{ start };
                        std::mt19937 random (static_cast<std::uint32_t> (curve * 7 + 3));
                        std::uniform_int_distribution<int> blockLength (c.shortestBlock, c.longestBlock);
                        std::uniform_int_distribution<std::int32_t> scaleOf (1, 50);
                        std::vector<std::int32_t> scales (maxBlock);
                        std::vector<float> periods (maxBlock), plainPeriods (maxBlock);
                        std::vector<std::int64_t> lengths (maxBlock), plainLengths (maxBlock);
                        std::vector<double> scratch (2 * maxBlock);
                        std::vector<float> holds (maxBlock), expected (maxBlock);
                        double threshold = 0.5;
                        int blocks = 0;
                        for (std::size_t begin = 0; begin < peaks.size(); ++blocks)
                        {
                            const int n = std::min (blockLength (random), static_cast<int> (peaks.size() - begin));
                            const float* blockPeaks = peaks.data() + begin;
                            for (int k = 0; k < n; ++k)
                                scales[(std::size_t) k] = scaleOf (random);
                            if (blocks % 5 == 4)
                                threshold = threshold == 0.5 ? 0.25 : 0.5;
                            const double rampStep = c.rampPerSample * (blocks % 2 == 0 ? 1.0 : 0.0);

                            const bool automatic = c.manualTime < 0;
                            if (automatic)
                            {
                                plainTracker.process (blockPeaks, plainPeriods.data(), n);
                                ReleaseLengths::portable (scales.data(), plainPeriods.data(), plainLengths.data(), n,
                                                          1.0f);
                            }
                            plain.run (curve, blockPeaks, automatic ? plainLengths.data() : nullptr, n, threshold,
                                       rampStep, expected.data());

                            if (c.withTracker)
                            {
                                const HoldAndRelease::TrackedBlock tracked{
                                    blockPeaks,     scales.data(), 1.0f, periods.data(), lengths.data(),
                                    scratch.data(), holds.data(),  n,    threshold
                                };
                                ASSERT_TRUE (withTracker[curve](tracker, tracked, state)) << "block " << blocks;
                            }
                            else
                            {
                                std::int64_t longest = 0;
                                if (automatic)
                                {
                                    tracker.process (blockPeaks, periods.data(), n);
                                    longest = lengthsAndReciprocals (scales.data(), periods.data(), 1.0f,
                                                                     lengths.data(), scratch.data(), n);
                                }
                                HoldAndRelease::Block block{ blockPeaks,
                                                             automatic ? lengths.data() : nullptr,
                                                             scratch.data(),
                                                             holds.data(),
                                                             n,
                                                             threshold,
                                                             rampStep,
                                                             0 };
                                // Without the lengths pass's longest, an automatic release's block is handed back.
                                if (automatic && blocks % 3 == 0)
                                {
                                    const auto before = state;
                                    ASSERT_FALSE (chains[curve](block, state)) << "block " << blocks;
                                    ASSERT_TRUE (sameState (state, before)) << "block " << blocks;
                                }
                                block.longest = longest;
                                ASSERT_TRUE (chains[curve](block, state)) << "block " << blocks;
                            }
                            if (automatic)
                            {
                                ASSERT_TRUE (std::equal (lengths.begin(), lengths.begin() + n, plainLengths.begin()))
                                    << "block " << blocks;
                            }
                            for (int k = 0; k < n; ++k)
                            {
                                const float hold = holds[(std::size_t) k], plainHold = expected[(std::size_t) k];
                                if (exact)
                                    ASSERT_EQ (hold, plainHold) << "block " << blocks << ", sample " << k;
                                else
                                    ASSERT_NEAR (hold, plainHold,
                                                 4.0f * std::numeric_limits<float>::epsilon() * plainHold)
                                        << "block " << blocks << ", sample " << k;
                            }
                            if (exact)
                                ASSERT_TRUE (sameState (state, plain.state)) << "block " << blocks;
                            else
                            {
                                ASSERT_EQ (state.count, plain.state.count) << "block " << blocks;
                                ASSERT_EQ (state.time, plain.state.time) << "block " << blocks;
                                ASSERT_EQ (state.startLevel, plain.state.startLevel) << "block " << blocks;
                                // The rest is the plain chain's within rounding: carry it on from the plain chain, so
                                // that a difference in the last place does not grow from block to block.
                                state = plain.state;
                            }
                            begin += static_cast<std::size_t> (n);
                        }
                    }
    }
}

} // namespace hold_and_release_test
