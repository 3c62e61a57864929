/*
 * Checks the static helpers of HistoryReadout: they turn a pointer into a time and a history
 * index, place the position line, format value texts and pick the sample position for span
 * lookups.
 */
#include "historygraph/HistoryReadout.h"

#include <gtest/gtest.h>

#include <limits>

namespace kolu::test::history_readout_test
{
namespace
{
constexpr float empty = std::numeric_limits<float>::infinity();

TEST (HistoryReadout, IndexAtTime)
{
    struct Case
    {
        double timeMs, rate;
        int updateRateMs;
        std::optional<unsigned long long> expected;
        const char* label;
    };
    // The index is the time divided by the update rate, floored: 1099 / 100 gives 10, and 44100 Hz
    // still gives 37250. A zero rate, a zero update rate, a negative time or NaN gives no index.
    const Case cases[] = {
        { 1000.0, 48000.0, 20, 50u, "20 ms values" },
        { 1099.0, 48000.0, 100, 10u, "100 ms values" },
        { 3725000.0, 44100.0, 100, 37250u, "past one hour" },
        { -1.0, 48000.0, 20, std::nullopt, "negative time" },
        { 1000.0, 0.0, 20, std::nullopt, "rate 0: no division by zero" },
        { 1000.0, 48000.0, 0, std::nullopt, "update rate 0" },
        { std::numeric_limits<double>::quiet_NaN(), 48000.0, 20, std::nullopt, "NaN" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HistoryReadout::indexAtTime (c.timeMs, c.rate, c.updateRateMs), c.expected) << c.label;
}

TEST (HistoryReadout, PointerTimeIsSignedNearTheStart)
{
    // Traced from the cases: first - (second - third) * fourth. So 10000 - (1000 - 100) * 50 =
    // -35000, which stays negative rather than being clamped.
    EXPECT_DOUBLE_EQ (HistoryReadout::pointerTimeMs (100000, 1000, 1000.0, 50.0), 100000.0);
    EXPECT_DOUBLE_EQ (HistoryReadout::pointerTimeMs (100000, 1000, 0.0, 50.0), 50000.0);
    EXPECT_DOUBLE_EQ (HistoryReadout::pointerTimeMs (10000, 1000, 100.0, 50.0), -35000.0);
}

TEST (HistoryReadout, PositionLineOnlyInsideTheGraph)
{
    // This is the inverse of the pointer time: 1000 - (100000 - 90000) / 50 = 800. Results at x
    // 1000 or beyond, below 0, or with a zero scale give no line.
    EXPECT_EQ (HistoryReadout::positionLineX (100000, 90000, 1000, 50.0), 800.0);
    EXPECT_EQ (HistoryReadout::positionLineX (100000, 100000, 1000, 50.0), std::nullopt) << "at the right edge";
    EXPECT_EQ (HistoryReadout::positionLineX (100000, 120000, 1000, 50.0), std::nullopt) << "after the window";
    EXPECT_EQ (HistoryReadout::positionLineX (100000, 10000, 1000, 50.0), std::nullopt) << "before the window";
    EXPECT_EQ (HistoryReadout::positionLineX (100000, 90000, 1000, 0.0), std::nullopt) << "scale 0";
}

TEST (HistoryReadout, Texts)
{
    struct Case
    {
        float value, offset;
        const char* expected;
        const char* label;
    };
    // A nonzero offset is added to the value and printed with the relative unit, so -20 + 23 gives
    // +3.0LU. A zero offset prints the absolute value with its unit, rounded to one decimal.
    const Case cases[] = {
        { -23.04f, 0.0f, "-23.0LUFS", "absolute" },
        // The relative scale of a -23 LUFS target: the offset is minus the target, added like the axes add it.
        { -20.0f, 23.0f, "+3.0LU", "relative above the reference" },
        { -25.0f, 23.0f, "-2.0LU", "relative below" },
        { -23.0f, 23.0f, "0.0LU", "relative at the reference: no sign" },
        { empty, 0.0f, "Not Available", "no value" },
        { empty, 23.0f, "Not Available", "no value, relative" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HistoryReadout::loudnessText (c.value, empty, c.offset, "LUFS", "LU"), juce::String (c.expected))
            << c.label;

    // One decimal, rounded: -1.26 gives -1.3. A value equal to the empty marker gives Not
    // Available.
    EXPECT_EQ (HistoryReadout::levelText (-1.26f, empty, "dbTP"), "-1.3dbTP");
    EXPECT_EQ (HistoryReadout::levelText (empty, empty, "dbTP"), "Not Available");
}

TEST (HistoryReadout, SpanLookupIsAtTheEndOfTheBlock)
{
    // 1000 ms at 48 kHz is sample 48000, and the lookup lands 960 samples, or 20 ms, later.
    // Negative times give 0.
    EXPECT_EQ (HistoryReadout::spanLookupPosition (1000.0, 48000.0), 48960u);
    EXPECT_EQ (HistoryReadout::spanLookupPosition (-500.0, 48000.0), 0u);
}

} // namespace
} // namespace kolu::test::history_readout_test
