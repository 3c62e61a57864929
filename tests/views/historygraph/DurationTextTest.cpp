/*
 * Checks formatDurationWithHundredths. It gives minutes and seconds below an hour and unbounded
 * hours above, cuts hundredths rather than rounding them, and gives no text for negative input,
 * all independent of the machine's time zone.
 */
#include "historygraph/DurationText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kolu::test::duration_text_test
{
namespace
{

// Durations are arithmetic, not clock time: the zone the machine runs in must not show through.
class DurationTextInZone : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // setenv and tzset make the C library use the zone named by the parameter. Both zones
        // beside UTC have half-hour offsets, which would show in the minutes.
        setenv ("TZ", GetParam(), 1);
        tzset();
    }

    void TearDown() override
    {
        // Resets to UTC so later tests do not inherit the zone.
        setenv ("TZ", "UTC", 1);
        tzset();
    }
};

TEST_P (DurationTextInZone, ReadsLikeTheTimeAxisWithHundredths)
{
    struct Case
    {
        long long ms;
        const char* expected;
    };
    const Case cases[] = {
        { 0, "00:00.00" },         { 65000, "01:05.00" },       { 65129, "01:05.12" },
        { 59999, "00:59.99" },     { 3599990, "59:59.99" },     { 3600000, "1:00:00.00" },
        { 3725000, "1:02:05.00" }, { 36000000, "10:00:00.00" }, { 360000000, "100:00:00.00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatDurationWithHundredths (c.ms), c.expected) << c.ms << " ms in " << GetParam();
}

INSTANTIATE_TEST_SUITE_P (Zones, DurationTextInZone, ::testing::Values ("UTC", "Asia/Kolkata", "America/St_Johns"));

TEST (DurationText, NegativeDurationGivesNoText)
{
    EXPECT_EQ (formatDurationWithHundredths (-1), "");
    EXPECT_EQ (formatDurationWithHundredths (-65000), "");
}

} // namespace
} // namespace kolu::test::duration_text_test
