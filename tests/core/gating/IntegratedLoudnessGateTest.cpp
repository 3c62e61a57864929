/*
 * Tests IntegratedLoudnessGate against a LoudnessDistribution. replaceValue (distribution, old,
 * new) moves one value between histogram bins of 0.1 LU and updates the gate's running powerSum
 * and count. GetGatedSignalPowerSumAndCount then yields the gated power sum and count for gating
 * types 0 to 3. Expected values come from a long double mean of powers, and integratedLoudness
 * turns the gate's pair into a loudness as the meter does. The cases cover gating types, rewrites,
 * removal down to exact zero, negative bins, rejected values, unknown types and drift over long
 * runs.
 */
#include "gating/IntegratedLoudnessGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace integrated_loudness_gate_test
{

using namespace kolu;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// One loudness repeated times times, for building the value streams of the cases.
struct Level
{
    float loudness;
    int times;
};

// The loudness of the mean power of the given levels, in long double: the exact reference.
double meanLoudness (const std::vector<Level>& levels)
{
    // The reference uses long double so its own rounding stays far below the test tolerances of
    // 1e-4 and 0.001.
    long double sum = 0.0L;
    long double n = 0.0L;
    for (const auto& l : levels)
    {
        // The power is 10^((L + 0.691) / 10), the inverse of L = 10 log10 (p) − 0.691; for example
        // −0.691 gives power 1.
        sum += l.times * std::pow (10.0L, (static_cast<long double> (l.loudness) + 0.691L) / 10.0L);
        n += l.times;
    }
    // An empty list would give 0 / 0, so this is only called with values present.
    return static_cast<double> (10.0L * std::log10 (sum / n) - 0.691L);
}

// What the meter makes of the gate's pair.
float integratedLoudness (std::pair<float, int> sumAndCount)
{
    const auto [sum, n] = sumAndCount;
    // A count of zero maps to −infinity instead of taking the log of 0 / 0.
    return n == 0 ? -inf : 10.0f * std::log10 (sum / static_cast<float> (n)) - 0.691f;
}

// Each value replaces −infinity, as a newly filled slot would, so it is added without taking
// anything out.
void record (IntegratedLoudnessGate& gate, LoudnessDistribution& distribution, const std::vector<Level>& levels)
{
    for (const auto& l : levels)
        for (int i = 0; i < l.times; ++i)
            gate.replaceValue (distribution, -inf, l.loudness);
}
} // namespace

TEST (IntegratedLoudnessGate, DistributionCasesPerGatingType)
{
    struct Case
    {
        const char* label;
        int gatingType;
        std::vector<Level> levels;
        // The number of values the gate keeps, compared exactly.
        int expectedCount;
        double expectedLoudness; // −infinity for no gated values
    };

    // The mean power of −20 and −40 is 10 log10 ((1 + 0.01) / 2) below −20, about −22.97. A gate 8
    // or 10 LU under that, at −30.97 or −32.97, drops −40.
    const std::vector<Level> twoLevels{ { -20.0f, 10 }, { -40.0f, 10 } };
    // The mean of −20 and −31 is about −22.68. Type 0's gate at −30.68 drops −31, while type 1's
    // gate at −32.68 keeps it.
    const std::vector<Level> eightApart{ { -20.0f, 10 }, { -31.0f, 10 } };
    const std::vector<Level> atAbsoluteGate{ { -70.0f, 10 } };
    const std::vector<Level> belowAbsoluteGate{ { -20.0f, 10 }, { -80.0f, 10 } };
    // Silence comes in as −infinity and must leave nothing counted for any type.
    const std::vector<Level> silence{ { -inf, 100 } };
    // A value slightly below the relative gate but in the gate's bin: the gate is ≈ −30.004, the value
    // −30.03 lies in bin −300 and counts at the bin centre; −30.06 is in bin −301 and does not.
    const std::vector<Level> gateBinIncluded{ { -20.0f, 1000 }, { -30.03f, 1 } };
    const std::vector<Level> belowGateBin{ { -20.0f, 1000 }, { -30.06f, 1 } };

    const Case cases[]{
        { "empty, type 0", 0, {}, 0, -inf },
        { "empty, type 1", 1, {}, 0, -inf },
        { "empty, type 2", 2, {}, 0, -inf },
        { "empty, type 3", 3, {}, 0, -inf },
        { "only silence, type 0", 0, silence, 0, -inf },
        { "only silence, type 1", 1, silence, 0, -inf },
        { "only silence, type 2", 2, silence, 0, -inf },
        { "only silence, type 3", 3, silence, 0, -inf },
        { "two levels, type 0: the relative gate drops -40", 0, twoLevels, 10, -20.0 },
        { "two levels, type 1: the relative gate drops -40", 1, twoLevels, 10, -20.0 },
        { "two levels, type 2: both count", 2, twoLevels, 20, meanLoudness (twoLevels) },
        { "two levels, type 3: both count", 3, twoLevels, 20, meanLoudness (twoLevels) },
        { "11 LU apart, type 0: gate 8 LU below drops -31", 0, eightApart, 10, -20.0 },
        { "11 LU apart, type 1: gate 10 LU below keeps -31", 1, eightApart, 20, meanLoudness (eightApart) },
        { "exactly -70, type 0: bin -700 counts", 0, atAbsoluteGate, 10, -70.0 },
        { "exactly -70, type 1: bin -700 counts", 1, atAbsoluteGate, 10, -70.0 },
        { "exactly -70, type 2: not in the sums", 2, atAbsoluteGate, 0, -inf },
        { "exactly -70, type 3: every finite value counts", 3, atAbsoluteGate, 10, -70.0 },
        { "-80 below the absolute gate, type 0", 0, belowAbsoluteGate, 10, -20.0 },
        { "-80 below the absolute gate, type 2", 2, belowAbsoluteGate, 10, -20.0 },
        { "-80 below the absolute gate, type 3: counts", 3, belowAbsoluteGate, 20, meanLoudness (belowAbsoluteGate) },
        { "gate's own bin included", 1, gateBinIncluded, 1001, meanLoudness ({ { -20.0f, 1000 }, { -30.0f, 1 } }) },
        { "bin below the gate's excluded", 1, belowGateBin, 1000, -20.0 },
    };

    // Every case starts from a fresh distribution and gate.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        LoudnessDistribution distribution;
        IntegratedLoudnessGate gate (c.gatingType);
        record (gate, distribution, c.levels);

        const auto result = gate.GetGatedSignalPowerSumAndCount (distribution);
        EXPECT_EQ (result.second, c.expectedCount);
        // With nothing gated, the sum must be exactly 0 and the count 0, so integratedLoudness
        // returns −infinity.
        if (std::isinf (c.expectedLoudness))
        {
            EXPECT_EQ (result.first, 0.0f);
            EXPECT_EQ (integratedLoudness (result), -inf);
        }
        else
        {
            EXPECT_NEAR (integratedLoudness (result), c.expectedLoudness, 1e-4);
        }
    }
}

TEST (IntegratedLoudnessGate, RewritingAValueMovesItBetweenBinsAndSums)
{
    for (int gatingType = 0; gatingType <= 3; ++gatingType)
    {
        SCOPED_TRACE (gatingType);
        LoudnessDistribution distribution;
        IntegratedLoudnessGate gate (gatingType);
        record (gate, distribution, { { -30.0f, 5 } });
        // Each call takes one value out of bin −300 and puts −18 into bin −180, so five calls move
        // all of them.
        for (int i = 0; i < 5; ++i)
            gate.replaceValue (distribution, -30.0f, -18.0f);

        const auto result = gate.GetGatedSignalPowerSumAndCount (distribution);
        EXPECT_EQ (result.second, 5);
        EXPECT_NEAR (integratedLoudness (result), -18.0, 1e-4);
        EXPECT_EQ (distribution.histogram.at (-300), 0); // the emptied bin stays
        // count stays 5 because each rewrite removes one value and adds one.
        EXPECT_EQ (gate.count, 5);
    }
}

TEST (IntegratedLoudnessGate, TakingEverythingBackLeavesExactlyEmptySums)
{
    LoudnessDistribution distribution;
    IntegratedLoudnessGate gate (2);
    const float values[]{ -3.0f, -23.1f, -45.7f, -69.9f, 6.0f };
    for (auto v : values)
        gate.replaceValue (distribution, -inf, v);
    for (auto v : values)
        gate.replaceValue (distribution, v, -inf);
    EXPECT_EQ (gate.count, 0);
    // Exact equality, so any rounding residue left by adding and then subtracting the five powers
    // fails the test.
    EXPECT_EQ (gate.powerSum, 0.0);
    EXPECT_EQ (gate.GetGatedSignalPowerSumAndCount (distribution), (std::pair<float, int>{ 0.0f, 0 }));
}

TEST (IntegratedLoudnessGate, NegativeBinsAreSkippedWithoutError)
{
    LoudnessDistribution distribution;
    IntegratedLoudnessGate gate (0);
    record (gate, distribution, { { -20.0f, 3 } });
    // Removing a value that was never added drives its bin to −1. The gated result must ignore
    // that bin, not subtract from it.
    gate.replaceValue (distribution, -25.0f, -inf); // never recorded
    EXPECT_EQ (distribution.histogram.at (-250), -1);
    const auto result = gate.GetGatedSignalPowerSumAndCount (distribution);
    EXPECT_EQ (result.second, 3);
    EXPECT_NEAR (integratedLoudness (result), -20.0, 1e-4);
}

TEST (IntegratedLoudnessGate, NonFiniteAndAbsurdValuesNeverChangeDistributionOrSums)
{
    // NaN of both signs, both infinities and magnitudes whose power or bin key would overflow.
    const float rejected[]{ notANumber, -notANumber, inf, -inf, 1.0e30f, -1.0e30f, std::numeric_limits<float>::max() };
    for (int gatingType = 0; gatingType <= 3; ++gatingType)
    {
        SCOPED_TRACE (gatingType);
        LoudnessDistribution distribution;
        IntegratedLoudnessGate gate (gatingType);
        record (gate, distribution, { { -23.0f, 4 }, { -75.0f, 2 } });
        const auto histogramBefore = distribution.histogram;
        const auto sumBefore = gate.powerSum;
        const auto countBefore = gate.count;

        for (auto v : rejected)
        {
            // replaceValue is called without a lock, while the direct recordValue and
            // unrecordValue calls below run with the test itself holding distribution.mutex.
            gate.replaceValue (distribution, -inf, v); // record
            gate.replaceValue (distribution, v, -inf); // un-record
            {
                std::lock_guard lock (distribution.mutex);
                // Two records against one unrecord, so a rejected value that slipped through would
                // leave count or a bin changed.
                gate.recordValue (distribution, v);
                gate.recordValue (distribution, v);
                gate.unrecordValue (distribution, v);
            }
        }
        EXPECT_EQ (distribution.histogram, histogramBefore);
        EXPECT_EQ (gate.powerSum, sumBefore);
        EXPECT_EQ (gate.count, countBefore);
        // The sum must also stay finite, not just unchanged.
        EXPECT_TRUE (std::isfinite (gate.GetGatedSignalPowerSumAndCount (distribution).first));
    }
}

TEST (IntegratedLoudnessGate, UnknownGatingTypesAreRefused)
{
    // Values outside 0 to 3.
    for (int gatingType : { -1, 4, 100 })
    {
        SCOPED_TRACE (gatingType);
        try
        {
            IntegratedLoudnessGate gate (gatingType);
            FAIL() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            // The message is compared character for character.
            EXPECT_STREQ (e.what(), "Invalid IntegratedGatingType parameter");
        }
    }
}

// Two hours of 20 ms momentary values at a fixed level with a little variation, a tenth of them
// rewritten later, as a meter does when the same stretch is measured again. Running sums kept in
// float drift by hundredths of an LU over such a run (adding nearly the same small power to a large
// sum rounds the same way again and again); the result must stay on the exact value.
TEST (IntegratedLoudnessGate, LongSteadyRunStaysOnTheExactValue)
{
    // At 50 values per second, two hours give 360000 values, and every tenth, 36000 in all, is
    // rewritten.
    constexpr int valuesPerSecond = 1000 / 20;
    constexpr int numValues = 2 * 60 * 60 * valuesPerSecond;
    constexpr int rewriteStride = 10;

    struct Case
    {
        const char* label;
        std::function<float (int)> level; // value number -> loudness
    };
    const Case cases[]{
        { "steady -23", [] (int) { return -23.0f; } },
        { "-23 with 0.1 LU steps", [] (int i) { return -23.0f + 0.1f * static_cast<float> (i % 3 - 1); } },
        { "-18 with a slow 0.5 LU swing",
          [] (int i) {
              return -18.0f +
                     0.5f * static_cast<float> (std::sin (i * 2.0 * std::numbers::pi / (60 * valuesPerSecond)));
          } },
        { "-23 with random 1 mLU steps",
          [] (int i)
          {
              // Mixes the index into a deterministic pseudo-random state, so the steps are
              // repeatable. The result is then mapped to a step from −1 to +1 LU in thousandths.
              auto state = static_cast<std::uint32_t> (i) * 2654435761u + 0x2545f491u;
              state ^= state >> 15;
              state *= 0x2c1b3c6du;
              state ^= state >> 12;
              return -23.0f + static_cast<float> (state % 2001u) / 1000.0f - 1.0f;
          } },
    };

    for (const auto& c : cases)
    {
        // In the cases above neither of these types drops −40 next to −20. With all levels here
        // close together, every value counts, so the reference is the mean over all values.
        for (int gatingType : { 2, 3 })
        {
            SCOPED_TRACE (c.label);
            SCOPED_TRACE (gatingType);
            LoudnessDistribution distribution;
            IntegratedLoudnessGate gate (gatingType);
            std::vector<float> values (numValues);
            for (int i = 0; i < numValues; ++i)
            {
                values[static_cast<std::size_t> (i)] = c.level (i);
                gate.replaceValue (distribution, -inf, values[static_cast<std::size_t> (i)]);
            }
            for (int i = 0; i < numValues; i += rewriteStride)
            {
                // The new value is the level of the next index, so in the varying cases it differs
                // from the one it replaces.
                const float rewritten = c.level (i + 1);
                gate.replaceValue (distribution, values[static_cast<std::size_t> (i)], rewritten);
                values[static_cast<std::size_t> (i)] = rewritten;
            }

            long double exactSum = 0.0L;
            for (auto v : values)
                exactSum += std::pow (10.0L, (static_cast<long double> (v) + 0.691L) / 10.0L);
            const auto exact = static_cast<double> (10.0L * std::log10 (exactSum / numValues) - 0.691L);

            const auto result = gate.GetGatedSignalPowerSumAndCount (distribution);
            EXPECT_EQ (result.second, numValues);
            // A tolerance of 0.001 LU, ten times finer than the hundredths of drift described
            // above.
            EXPECT_NEAR (integratedLoudness (result), exact, 0.001);
        }
    }
}

} // namespace integrated_loudness_gate_test
