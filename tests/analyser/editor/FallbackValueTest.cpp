/*
 * Checks the value a meter reading falls back to, and how long it holds it. One part is the hold
 * and the decay after a burst. The other is the look-back over a history vector, from a playback
 * position given in milliseconds. Hold lengths are counted in calls: each call to hold or decay is
 * one tick. The history fixture stores one value per 20 ms at 48 kHz, so a position in
 * milliseconds maps to the index position / 20.
 */
#include "FallbackValue.h"

#include <gtest/gtest.h>

#include <limits>

namespace kolu::fallback_value_test
{
namespace
{
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

TEST (FallbackValue, StartsAtMinusInfinity)
{
    const FallbackValue value;
    EXPECT_EQ (value.heldValue, minusInfinity);
    EXPECT_EQ (value.currentValue, minusInfinity);
}

// A -0.5 dBTP burst, then lower values: held on the tick that sees it and the next holdLength ticks, then the
// ring maximum of the tick after.
TEST (FallbackValue, HoldsABurstForTheHoldLengthThenTakesTheNewestValue)
{
    struct Case
    {
        int holdLength;
        const char* label;
    };
    // Each case runs with its own hold length, labelled by the window's layout it stands for.
    for (const auto& c : { Case{ 18, "expanded" }, Case{ 10, "collapsed" } })
    {
        FallbackValue value;
        value.setHoldLength (c.holdLength);
        value.hold (-0.5f);
        EXPECT_EQ (value.heldValue, -0.5f) << c.label;
        for (int tick = 1; tick <= c.holdLength; ++tick)
        {
            // The values fed during the hold run from -11 down to -10 - holdLength, all below the
            // burst, so only the hold keeps -0.5 showing.
            value.hold (-10.0f - (float) tick);
            EXPECT_EQ (value.heldValue, -0.5f) << c.label << " tick " << tick;
        }
        // -12.5 is higher than the last value fed (-28 with a hold of 18) but lower than the first
        // (-11), so the result is the newest value, not the highest since the burst.
        value.hold (-12.5f);
        EXPECT_EQ (value.heldValue, -12.5f) << c.label << ": the ring maximum of the tick after";
        value.hold (-3.0f);
        EXPECT_EQ (value.heldValue, -3.0f) << c.label << ": a higher value at once";
    }
}

TEST (FallbackValue, FallsToMinusInfinityAtMostHoldLengthPlusOneTicksAfterMeteringStops)
{
    FallbackValue value;
    value.setHoldLength (18);
    value.hold (-20.0f);
    int ticks = 0;
    while (value.heldValue != minusInfinity && ticks < 100)
    {
        value.decay();
        ++ticks;
    }
    // With a hold of 18, the first 18 decays keep -20 and the 19th drops it.
    EXPECT_EQ (ticks, 19);
}

struct HistoryFixture
{
    HistoryFixture()
    {
        history.updateRateMs = 20;
        history.sampleRate = 48000.0f;
    }
    // 1024 slots, with minus infinity as the value the tests compare against.
    HistoryVector history{ 1024, minusInfinity };
};

TEST (FallbackValue, TakesTheLatestValueAtPositionZeroOrOnAnEmptyHistory)
{
    struct Case
    {
        unsigned long long positionMs;
        bool written;
        const char* label;
    };
    // At 0 ms the index is 0 and the look-back only covers indices before it, so the -1 written at
    // index 0 is not seen. An empty history at 5000 ms has nothing in reach either; both cases
    // take the latest value, -30.
    const Case cases[] = { { 0, true, "position 0" }, { 5000, false, "nothing written" } };
    for (const auto& c : cases)
    {
        HistoryFixture f;
        if (c.written)
            f.history.writeValue (0, -1.0f);
        FallbackValue value;
        value.setHoldLength (18);
        value.updateFromHistory (f.history, c.positionMs, -30.0f);
        EXPECT_EQ (value.currentValue, -30.0f) << c.label;
        EXPECT_EQ (value.heldValue, -30.0f) << c.label;
    }
}

TEST (FallbackValue, LooksBackHoldLengthValuesBeforeThePosition)
{
    HistoryFixture f;
    // One value per 20 ms (960 samples); at 400 ms the index is 20, so 18 values look at indices 2 to 19.
    for (unsigned long long i = 0; i < 30; ++i)
        f.history.writeValue (i, -40.0f);
    f.history.writeValue (1, -5.0f);  // just out of reach
    f.history.writeValue (10, -9.0f); // in reach
    f.history.writeValue (20, -2.0f); // at the position: not yet
    FallbackValue value;
    value.setHoldLength (18);
    value.updateFromHistory (f.history, 400, -50.0f);
    EXPECT_EQ (value.currentValue, -9.0f);

    // Index 12 lies in reach, and -1 is above the -9 still being held, so it replaces it without
    // waiting for the hold to run out.
    f.history.writeValue (12, -1.0f);
    value.updateFromHistory (f.history, 400, -50.0f);
    EXPECT_EQ (value.heldValue, -1.0f) << "a higher value shows at once";
}
} // namespace
} // namespace kolu::fallback_value_test
