/*
 * Tests the static conversions of LoudnessDistribution and its histogram bookkeeping. getBinKey
 * maps a loudness to an integer bin of 0.1 LU, and isRecordable accepts only values whose power is
 * finite and positive as a float. getPower and getLoudness convert with the 0.691 offset, and
 * addValue and removeValue count bins up and down.
 */
#include "gating/LoudnessDistribution.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace loudness_distribution_test
{

using namespace kolu;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (LoudnessDistribution, BinKeyIsTheNearestTenthRoundingHalvesAwayFromZero)
{
    struct Case
    {
        float loudness;
        int key;
        const char* label;
    };
    // Keys are loudness × 10 rounded with halves away from zero. So −20.25 gives −202.5 and then
    // −203, and −69.96 gives −699.6 and then −700, the same bin as −70.
    const Case cases[]{
        { 0.0f, 0, "zero" },
        { 0.04f, 0, "just below a half" },
        { 0.25f, 3, "positive half" },
        { -0.25f, -3, "negative half" },
        { -20.25f, -203, "negative half" },
        { -23.0f, -230, "whole" },
        { -70.0f, -700, "absolute gate" },
        { -69.96f, -700, "just above the gate, same bin" },
        { 12.34f, 123, "positive" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (LoudnessDistribution::getBinKey (c.loudness), c.key);
    }
}

TEST (LoudnessDistribution, OnlyValuesWithAFiniteFloatPowerAreRecordable)
{
    struct Case
    {
        float loudness;
        bool recordable;
        const char* label;
    };
    // 200 LU gives a power near 10^20, which fits a float. 1e30 would overflow the power, and
    // −1e30 times ten would not fit an int key.
    const Case cases[]{
        { -23.0f, true, "typical" },
        { -70.0f, true, "absolute gate" },
        { -200.0f, true, "far below the gate" },
        { 200.0f, true, "loud float content" },
        { -inf, false, "silence" },
        { inf, false, "+infinity" },
        { notANumber, false, "NaN" },
        { -notANumber, false, "negative NaN" },
        { 1.0e30f, false, "absurd, power would overflow" },
        { -1.0e30f, false, "absurd, bin would overflow" },
        { FLT_MAX, false, "largest float" },
        { -FLT_MAX, false, "lowest float" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (LoudnessDistribution::isRecordable (c.loudness), c.recordable);
        if (c.recordable)
        {
            // The power is checked after narrowing to float, since that is where overflow would
            // show.
            EXPECT_TRUE (std::isfinite (static_cast<float> (LoudnessDistribution::getPower (c.loudness))));
            EXPECT_GT (LoudnessDistribution::getPower (c.loudness), 0.0);
        }
    }
}

TEST (LoudnessDistribution, PowerAndLoudnessAreInverseWithTheWeightingOffset)
{
    // At −0.691 the exponent is zero, so the power is exactly 1.
    EXPECT_DOUBLE_EQ (LoudnessDistribution::getPower (-0.691), 1.0);
    EXPECT_NEAR (LoudnessDistribution::getLoudness (LoudnessDistribution::getPower (-23.0)), -23.0, 1e-12);
    // A bin's loudness is its key times 0.1, so −230 gives −23.
    EXPECT_DOUBLE_EQ (LoudnessDistribution::getBinLoudness (-230), -230 * 0.1);
}

TEST (LoudnessDistribution, RemovingCountsDownAndKeepsEmptyAndNegativeBins)
{
    LoudnessDistribution distribution;
    distribution.addValue (-20.0f);
    // −20.01 becomes −200.1 and rounds to bin −200, the same bin as −20.
    distribution.addValue (-20.01f);
    distribution.removeValue (-20.0f);
    distribution.removeValue (-20.0f);
    distribution.removeValue (-30.0f); // never added: the bin shows the mistake
    distribution.removeValue (notANumber);
    distribution.addValue (inf);

    // Bin −200 went 2, 1, 0 and is kept at zero, bin −300 shows the unmatched removal, and the NaN
    // removal and infinite add left no bin.
    const std::map<int, int> expected{ { -300, -1 }, { -200, 0 } };
    EXPECT_EQ (distribution.copyHistogram(), expected);
}

} // namespace loudness_distribution_test
