/*
 * Tests the pure functions behind the preview strip's window placement: jump detection, strip
 * scale, where the full overview starts, the end and start of a following window, drag scrolling,
 * and turning doubles into times. Each takes plain millisecond or pixel values and returns a new
 * value, so the tests call them directly. Many cases check that unsigned results stop at zero
 * instead of wrapping when one position lies before another.
 */
#include "historygraph/PreviewWindowMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace kolu::test::preview_window_math_test
{
namespace
{
namespace math = PreviewWindowMath;
// Milliseconds in a minute.
constexpr unsigned long long minutes = 60000;

// Forward steps of up to 1000 ms are not jumps. 1001 ms forward is a jump, and so is any step
// back, even of 1 ms.
TEST (PreviewWindowMath, JumpCountsAnyStepBackAndForwardFrom1001Ms)
{
    struct Case
    {
        unsigned long long current, last;
        bool jump;
        const char* label;
    };
    const Case cases[] = {
        { 5000, 5000, false, "standing" },          { 6000, 5000, false, "forward 1000 ms" },
        { 6000, 4999, true, "forward 1001 ms" },    { 4999, 5000, true, "back 1 ms" },
        { 0, 3 * 60 * minutes, true, "back to 0" }, { 40, 0, false, "first ticks" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (math::isPositionJump (c.current, c.last), c.jump) << c.label;
}

TEST (PreviewWindowMath, StripScaleNeverFinerThanTheGraphAndSafeAtWidthZero)
{
    // 100 s over 1000 px gives 100 ms a pixel. 1 s over 1000 px would give 1, so it is raised to
    // the graph's 50. Zero or negative widths also return 50 instead of dividing.
    EXPECT_DOUBLE_EQ (math::stripMsPerPixel (50.0, 1000 * 100, 1000), 100.0);
    EXPECT_DOUBLE_EQ (math::stripMsPerPixel (50.0, 1000, 1000), 50.0);
    EXPECT_DOUBLE_EQ (math::stripMsPerPixel (50.0, 30 * minutes, 0), 50.0);
    EXPECT_DOUBLE_EQ (math::stripMsPerPixel (50.0, 30 * minutes, -5), 50.0);
}

// With L of 30 minutes the overview is centred on the position where it can be: 60 - 15 gives 45.
// Near the start it clamps to 0. Near the end, 155 plus 30 would pass 180, so it ends at 180 and
// starts at 150. A furthest position shorter than L gives 0.
TEST (PreviewWindowMath, OverviewAroundPositionStaysInsideTheHistoryWithoutWrapping)
{
    const auto L = 30 * minutes;
    struct Case
    {
        unsigned long long current, furthest, expected;
        const char* label;
    };
    const Case cases[] = {
        { 60 * minutes, 180 * minutes, 45 * minutes, "centred" },
        { 5 * minutes, 180 * minutes, 0, "near the start: clamped at 0" },
        { 170 * minutes, 180 * minutes, 150 * minutes, "near the end: ends at the furthest position" },
        { 10 * minutes, 20 * minutes, 0, "furthest shorter than L (replaced meter): 0, not a wrap" },
        { 0, 0, 0, "empty" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (math::overviewStartAroundPosition (c.current, c.furthest, L), c.expected) << c.label;
}

// With data after the position, the window puts the position in its middle: 10000 + 25000 = 35000.
// That end is capped at the overview's end, 20000, but never ends before the position. With no
// data after it, or a zero span, the window ends at the position.
TEST (PreviewWindowMath, FollowingWindowEndsAtOrCentresThePosition)
{
    struct Case
    {
        unsigned long long current, overviewEnd;
        double span;
        bool dataAfter;
        unsigned long long expected;
        const char* label;
    };
    const Case cases[] = {
        { 10000, 10000, 50000.0, false, 10000, "live: the window ends at the position" },
        { 10000, 60000, 50000.0, true, 35000, "half a window of data after the position" },
        { 10000, 20000, 50000.0, true, 20000, "less data after it than half a window" },
        { 30000, 20000, 50000.0, true, 30000, "position past the overview's end" },
        { 10000, 60000, 0.0, true, 10000, "window of width 0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (math::followingViewEnd (c.current, c.overviewEnd, c.span, c.dataAfter), c.expected) << c.label;
}

TEST (PreviewWindowMath, WindowStartClampsAtZero)
{
    // The start is the end minus the span: 60000 - 50000 gives 10000, and smaller ends stop at 0.
    EXPECT_EQ (math::viewStartBefore (60000, 50000.0), 10000u);
    EXPECT_EQ (math::viewStartBefore (10000, 50000.0), 0u);
    EXPECT_EQ (math::viewStartBefore (0, 50000.0), 0u);
}

TEST (PreviewWindowMath, FullOverviewFollowsWithoutWrapping)
{
    const auto L = 30 * minutes;
    // Each case matches the lesser of the current and furthest positions minus L, clamped at 0.
    // For example, 35 - 30 gives 5 minutes.
    EXPECT_EQ (math::overviewStartEndingAtPosition (40 * minutes, 40 * minutes, L), 10 * minutes);
    EXPECT_EQ (math::overviewStartEndingAtPosition (20 * minutes, 40 * minutes, L), 0u);
    EXPECT_EQ (math::overviewStartEndingAtPosition (40 * minutes, 35 * minutes, L), 5 * minutes);
    // A replaced meter whose furthest position lies before L.
    EXPECT_EQ (math::overviewStartEndingAtPosition (40 * minutes, 10 * minutes, L), 0u);
}

TEST (PreviewWindowMath, DragScrollingStopsAtBothEnds)
{
    // One drag step moves 50 ms a pixel times 100 px, which is 5000 ms. Going back from 3000 stops
    // at 0. Going forward from 8000 stops at 60000 - 50000 = 10000. When the history is shorter
    // than the window, the start does not move.
    EXPECT_EQ (math::scrolledBack (10000, 50.0, 100), 5000u);
    EXPECT_EQ (math::scrolledBack (3000, 50.0, 100), 0u);
    EXPECT_EQ (math::scrolledForward (0, 50.0, 100, 60000, 50000), 5000u);
    EXPECT_EQ (math::scrolledForward (8000, 50.0, 100, 60000, 50000), 10000u);
    EXPECT_EQ (math::scrolledForward (8000, 50.0, 100, 6000, 50000), 8000u);
}

TEST (PreviewWindowMath, RoundingIsHalfAwayFromZeroAndTimesNeverNegative)
{
    // NaN rounds to 0. Times below zero become 0, and 1234.5 rounds half away from zero to 1235.
    EXPECT_EQ (math::roundHalfAway (2.5), 3);
    EXPECT_EQ (math::roundHalfAway (-2.5), -3);
    EXPECT_EQ (math::roundHalfAway (std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ (math::clampToTime (-1.0), 0u);
    EXPECT_EQ (math::clampToTime (std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ (math::clampToTime (1234.5), 1235u);
}

} // namespace
} // namespace kolu::test::preview_window_math_test
