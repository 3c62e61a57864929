/*
 * Checks ReadoutHold's peak hold: update(active, value) shows a rise at once and resets counter;
 * after that, holdTicks + 1 updates without a rise make heldValue drop to the newest value, or to
 * minus infinity when limiting is stopped.
 */
#include "ReadoutHold.h"

#include <gtest/gtest.h>

#include <limits>

namespace kolu::test::readout_hold_test
{
namespace
{
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// How many refreshes after a rise to -1 dB the reading takes to fall to the newest value (-10 dB), or to
// minus infinity while limiting is stopped.
int ticksUntilFall (int holdTicks, bool active)
{
    limiter::ReadoutHold hold;
    hold.holdTicks = holdTicks;
    hold.update (true, -1.0f);
    // Counts from 1, so the returned tick is the number of updates after the rise; −1 means no
    // fall within 99 updates.
    for (int tick = 1; tick < 100; ++tick)
    {
        hold.update (active, active ? -10.0f : minusInfinity);
        if (hold.heldValue != -1.0f)
            return tick;
    }
    return -1;
}

TEST (ReadoutHold, FallsAfterHoldTicksPlusOne)
{
    struct Case
    {
        int holdTicks;
        bool active;
        int expectedTicks;
        float expectedValue;
        const char* label;
    };
    const Case cases[] = {
        { 18, true, 19, -10.0f, "true peak, expanded (20 Hz)" },
        { 10, true, 11, -10.0f, "true peak, collapsed (10 Hz)" },
        { 20, true, 21, -10.0f, "gain reduction" },
        { 18, false, 19, minusInfinity, "stopped: falls to minus infinity" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ticksUntilFall (c.holdTicks, c.active), c.expectedTicks) << c.label;

        limiter::ReadoutHold hold;
        hold.holdTicks = c.holdTicks;
        hold.update (true, -1.0f);
        // Exactly expectedTicks updates, e.g. holdTicks 18 gives 19 updates, after which the
        // reading must already have fallen.
        for (int tick = 0; tick < c.expectedTicks; ++tick)
            hold.update (c.active, c.active ? -10.0f : minusInfinity);
        EXPECT_EQ (hold.heldValue, c.expectedValue) << c.label;
    }
}

TEST (ReadoutHold, ARiseShowsAtOnceAndRestartsTheHold)
{
    limiter::ReadoutHold hold;
    hold.holdTicks = 18;
    hold.update (true, -5.0f);
    EXPECT_EQ (hold.heldValue, -5.0f);
    for (int tick = 0; tick < 10; ++tick)
        hold.update (true, -9.0f);
    hold.update (true, -2.0f);
    EXPECT_EQ (hold.heldValue, -2.0f);
    EXPECT_EQ (hold.counter, 0);
    // An inactive update does not raise the reading, even when its value of 3 is above the held
    // value.
    hold.update (false, 3.0f);
    EXPECT_EQ (hold.heldValue, -2.0f) << "no rise while limiting is stopped";
}

} // namespace
} // namespace kolu::test::readout_hold_test
