#include "gating/LoudnessRangeGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace loudness_range_gate_test
{

using namespace kolu;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

struct Level
{
    float loudness;
    int times;
};

void record (LoudnessRangeGate& gate, LoudnessDistribution& distribution, const std::vector<Level>& levels)
{
    for (const auto& l : levels)
        for (int i = 0; i < l.times; ++i)
            gate.replaceValue (distribution, -inf, l.loudness);
}
} // namespace

// Percentiles worked out by hand. For the gated set: the relative gate lies 20 LU below the loudness
// of the mean power of the values above −70; of the T values at or above the gate's bin, the lower
// bound is the first bin where the running count reaches 0.1 T, the upper the first reaching 0.95 T.
TEST (LoudnessRangeGate, DistributionCases)
{
    struct Case
    {
        const char* label;
        std::vector<Level> levels;
        float upper, lower;
    };
    const Case cases[]{
        { "empty", {}, 0.0f, 0.0f },
        { "only silence", { { -inf, 50 } }, 0.0f, 0.0f },
        // T = 100: 10 % is reached in the first bin, 95 % only in the last.
        { "10 x -30, 80 x -20, 10 x -10", { { -30.0f, 10 }, { -20.0f, 80 }, { -10.0f, 10 } }, -10.0f, -30.0f },
        // Mean of the values above -70 is about -17.96, so the gate (about -37.96) drops the -45s;
        // T = 100: lower at -25 (30 >= 10), upper at -12 (90 < 95 <= 100).
        { "relative gate drops the quiet part",
          { { -45.0f, 10 }, { -25.0f, 30 }, { -20.0f, 40 }, { -15.0f, 20 }, { -12.0f, 10 } },
          -12.0f,
          -25.0f },
        // T = 20: 2 values reached in the -24 bin; 19 values reached in the -18 bin.
        { "percentiles inside a spread",
          { { -24.0f, 2 }, { -23.0f, 4 }, { -21.0f, 6 }, { -18.0f, 7 }, { -16.0f, 1 } },
          -18.0f,
          -24.0f },
        { "one steady level", { { -23.0f, 600 } }, -23.0f, -23.0f },
        { "exactly -70: in bin -700, not in the sums", { { -70.0f, 10 } }, -70.0f, -70.0f },
        { "-70 below the relative gate of louder values", { { -70.0f, 10 }, { -20.0f, 10 } }, -20.0f, -20.0f },
        { "below the absolute gate only", { { -75.0f, 10 } }, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        LoudnessDistribution distribution;
        LoudnessRangeGate gate;
        record (gate, distribution, c.levels);
        const auto [upper, lower] = gate.GetUpperAndLowerRangeValuesFromFilteredHistory (distribution);
        EXPECT_NEAR (upper, c.upper, 1e-5);
        EXPECT_NEAR (lower, c.lower, 1e-5);
    }
}

TEST (LoudnessRangeGate, EmptiedBinsAtTheGateGiveARangeOfZeroAtTheFirstBin)
{
    LoudnessDistribution distribution;
    LoudnessRangeGate gate;
    record (gate, distribution, { { -20.0f, 5 }, { -30.0f, 5 } });
    for (int i = 0; i < 5; ++i)
    {
        gate.replaceValue (distribution, -20.0f, -inf);
        gate.replaceValue (distribution, -30.0f, -inf);
    }
    EXPECT_EQ (gate.count, 0);
    EXPECT_EQ (gate.powerSum, 0.0);
    const auto [upper, lower] = gate.GetUpperAndLowerRangeValuesFromFilteredHistory (distribution);
    EXPECT_NEAR (upper, -30.0f, 1e-5);
    EXPECT_NEAR (lower, -30.0f, 1e-5);
}

TEST (LoudnessRangeGate, UnrecordingAValueNeverRecordedIsReported)
{
    LoudnessDistribution distribution;
    LoudnessRangeGate gate;
    record (gate, distribution, { { -20.0f, 10 } });
    gate.replaceValue (distribution, -21.0f, -inf);
    try
    {
        gate.GetUpperAndLowerRangeValuesFromFilteredHistory (distribution);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Negative count found in loudness distribution");
    }
}

TEST (LoudnessRangeGate, NegativeBinsBelowTheGateAreNotWalked)
{
    LoudnessDistribution distribution;
    LoudnessRangeGate gate;
    record (gate, distribution, { { -20.0f, 10 } });
    gate.replaceValue (distribution, -80.0f, -inf); // below -70: only the histogram changes
    EXPECT_EQ (distribution.histogram.at (-800), -1);
    const auto [upper, lower] = gate.GetUpperAndLowerRangeValuesFromFilteredHistory (distribution);
    EXPECT_NEAR (upper, -20.0f, 1e-5);
    EXPECT_NEAR (lower, -20.0f, 1e-5);
}

TEST (LoudnessRangeGate, NonFiniteAndAbsurdValuesNeverChangeDistributionOrSums)
{
    LoudnessDistribution distribution;
    LoudnessRangeGate gate;
    record (gate, distribution, { { -30.0f, 10 }, { -20.0f, 80 }, { -10.0f, 10 } });
    const auto histogramBefore = distribution.histogram;
    const auto sumBefore = gate.powerSum;
    const auto countBefore = gate.count;

    for (auto v : { notANumber, -notANumber, inf, -inf, 1.0e30f, -1.0e30f, std::numeric_limits<float>::max() })
    {
        gate.replaceValue (distribution, -inf, v);
        gate.replaceValue (distribution, v, -inf);
        std::lock_guard lock (distribution.mutex);
        gate.recordValue (distribution, v);
        gate.unrecordValue (distribution, v);
        gate.unrecordValue (distribution, v);
    }
    EXPECT_EQ (distribution.histogram, histogramBefore);
    EXPECT_EQ (gate.powerSum, sumBefore);
    EXPECT_EQ (gate.count, countBefore);
    const auto [upper, lower] = gate.GetUpperAndLowerRangeValuesFromFilteredHistory (distribution);
    EXPECT_NEAR (upper - lower, 20.0f, 1e-5);
}

} // namespace loudness_range_gate_test
