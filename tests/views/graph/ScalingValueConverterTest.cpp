/*
 * Checks ScalingValueConverter, which maps a level in dB to a height fraction with the vertical
 * scaling as divisor. It reports its two scalings only when both lie in range, and it calls the
 * vertical-scaling listeners it holds. The tests construct it as (vertical, horizontal) and read
 * the results directly.
 */
#include "graph/ScalingValueConverter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kolu::scaling_value_converter_test
{
namespace
{
constexpr auto infinity = std::numeric_limits<float>::infinity();
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

TEST (ScalingValueConverter, MapsLevelsToHeightFractions)
{
    // With a vertical scaling of 20 the fraction follows 10^(level / 20), kept within 0 to 1. So
    // -20 dB gives 0.1 and -40 dB gives 0.01; NaN falls to 0 and plus infinity stays at 1.
    const ScalingValueConverter converter (20.0f, 50.0f);
    struct Case
    {
        float level, fraction;
        const char* label;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, "0 dB at the top" },
        { 6.0f, 1.0f, "above 0 dB kept at the top" },
        { -infinity, 0.0f, "silence at the bottom" },
        { nan, 0.0f, "NaN at the bottom" },
        { infinity, 1.0f, "plus infinity at the top" },
        { -20.0f, 0.1f, "one divisor down: a tenth" },
        { -40.0f, 0.01f, "two divisors down: a hundredth" },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (converter.GetFloatFromLufs (c.level), c.fraction) << c.label;
}

TEST (ScalingValueConverter, AcceptsOnlyScalingsInRange)
{
    struct Case
    {
        float vertical, horizontal;
        bool sane;
        const char* label;
    };
    // Both bounds are inclusive: vertical 10 to 300, horizontal 1 to 10,000,000. Anything outside,
    // and any zero, negative, NaN or infinite value, yields no scalings.
    const Case cases[] = {
        { 75.3f, 50.0f, true, "the normaliser's start" }, { 10.0f, 1.0f, true, "lowest of both" },
        { 300.0f, 10000000.0f, true, "highest of both" }, { 9.99f, 50.0f, false, "vertical below 10" },
        { 300.1f, 50.0f, false, "vertical above 300" },   { 0.0f, 50.0f, false, "vertical 0" },
        { -20.0f, 50.0f, false, "vertical negative" },    { nan, 50.0f, false, "vertical NaN" },
        { infinity, 50.0f, false, "vertical infinite" },  { 75.3f, 0.0f, false, "horizontal 0" },
        { 75.3f, 0.5f, false, "horizontal below 1" },     { 75.3f, -50.0f, false, "horizontal negative" },
        { 75.3f, nan, false, "horizontal NaN" },          { 75.3f, 1.0e12f, false, "horizontal 1e12" },
    };
    for (const auto& c : cases)
    {
        const ScalingValueConverter converter (c.vertical, c.horizontal);
        const auto scalings = converter.getSaneScalings();
        EXPECT_EQ (scalings.has_value(), c.sane) << c.label;
        if (scalings)
        {
            // When sane, both values come back unchanged, neither rounded nor clamped.
            EXPECT_EQ (scalings->vertical, c.vertical) << c.label;
            EXPECT_EQ (scalings->horizontal, c.horizontal) << c.label;
        }
    }
}

TEST (ScalingValueConverter, CallsListenersInTheOrderAddedAndIgnoresEmptyOnes)
{
    ScalingValueConverter converter (20.0f, 50.0f);
    std::vector<int> calls;
    converter.AddVerticalScalingChangedListener ([&] { calls.push_back (1); });
    // An empty function is dropped when added, so two listeners remain and notifying never calls
    // an empty target.
    converter.AddVerticalScalingChangedListener ({});
    converter.AddVerticalScalingChangedListener ([&] { calls.push_back (2); });

    EXPECT_EQ (converter.verticalScalingChangedListeners.size(), 2u);
    EXPECT_NO_THROW (converter.notifyVerticalScalingChanged());
    // Listeners run in the order they were added.
    EXPECT_EQ (calls, (std::vector<int>{ 1, 2 }));
}
} // namespace
} // namespace kolu::scaling_value_converter_test
