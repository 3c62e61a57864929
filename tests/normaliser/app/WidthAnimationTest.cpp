/*
 * Steps nextAnimatedWidth from a start width towards a target, one tick at a time, and checks both
 * the eased widths of a full expansion and how many ticks each start and target pair takes.
 */
#include "WidthAnimation.h"

#include <gtest/gtest.h>

#include <vector>

namespace kolu::width_animation_test
{
namespace
{
std::vector<int> widthsFrom (int start, int target)
{
    std::vector<int> widths;
    int width = start;
    // The cap of 100 widths ends a run that never reaches its target, so the test fails instead of
    // hanging.
    while (width != target && widths.size() < 100)
    {
        width = nextAnimatedWidth (width, start, target, 100);
        widths.push_back (width);
    }
    return widths;
}

TEST (WidthAnimation, ExpandsFromTheCollapsedWidthThroughEasedSteps)
{
    EXPECT_EQ (widthsFrom (310, 1000),
               (std::vector<int>{ 360, 418, 484, 560, 647, 746, 833, 908, 967, 986, 994, 1000 }));
}

TEST (WidthAnimation, TickCountsPerStartAndTarget)
{
    struct Case
    {
        int start, target;
        size_t ticks;
    };
    // Equal start and target give no ticks because the loop never runs, and 997 to 1000 arrives in
    // a single tick.
    for (const auto& c : { Case{ 310, 1000, 12 }, Case{ 1000, 310, 12 }, Case{ 250, 1000, 13 }, Case{ 1000, 1000, 0 },
                           Case{ 997, 1000, 1 } })
    {
        SCOPED_TRACE (testing::Message() << c.start << " -> " << c.target);
        EXPECT_EQ (widthsFrom (c.start, c.target).size(), c.ticks);
    }
}
} // namespace
} // namespace kolu::width_animation_test
