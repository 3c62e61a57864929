/*
 * Checks TimeLine's static helpers and its drawing. formatTime turns milliseconds into clock text,
 * and stepForSpan picks a step size and a number of decimals from a span. Rendering tests read row
 * 2 of a 400 x 60 image to find the columns of the step lines, and they check the baseline
 * separately. The last test checks that GraphBackground gives its TimeLine its whole local area.
 */
#include "axes/TimeLine.h"
#include "axes/GraphBackground.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::time_line_test
{
namespace
{
using test::argbAt;

TEST (TimeLine, FormatsTimesRoundedBeforeTheyAreSplit)
{
    struct Case
    {
        std::int64_t timeMs;
        int decimals;
        const char* text;
    };
    // Rounding happens before the time is split into fields. So 59960 ms at one decimal becomes
    // 01:00.0 rather than 00:60.0, and 3599999 ms at no decimals becomes 1:00:00. Decimals above 3
    // print as 3, and negative decimals print as 0 (1500 rounds up to 00:02). An hour field
    // appears only from one hour up.
    const Case cases[] = {
        { 65000, 0, "01:05" },       { 3725500, 1, "1:02:05.5" }, { 9960, 1, "00:10.0" },   { 59960, 1, "01:00.0" },
        { 0, 0, "00:00" },           { 3599999, 0, "1:00:00" },   { 500, 1, "00:00.5" },    { 9500, 0, "00:10" },
        { 36000000, 0, "10:00:00" }, { 1234, 3, "00:01.234" },    { 1234, 9, "00:01.234" }, { 1500, -2, "00:02" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TimeLine::formatTime (c.timeMs, c.decimals), juce::String (c.text)) << c.timeMs << " ms";
}

TEST (TimeLine, ChoosesStepsByTheSpanOfSixLabelHeights)
{
    // The odd current step shows that spans up to 60 keep whatever step is current rather than
    // picking one from the table.
    const TimeLine::Step current{ 777, 3 };
    struct Case
    {
        std::int64_t span;
        std::int64_t stepMs;
        int decimals;
    };
    // Each step covers spans up to and including its upper bound. For example, 200 still gives 500
    // ms and 201 gives 1000 ms.
    const Case cases[] = {
        { 60, 777, 3 },      { 61, 500, 1 },        { 200, 500, 1 },     { 201, 1000, 0 },    { 1200, 1000, 0 },
        { 1201, 2000, 0 },   { 2000, 2000, 0 },     { 2001, 5000, 0 },   { 4000, 5000, 0 },   { 4001, 10000, 0 },
        { 10000, 10000, 0 }, { 10001, 20000, 3 },   { 30000, 20000, 3 }, { 30001, 60000, 3 }, { 40000, 60000, 3 },
        { 40001, 80000, 3 }, { 123456, 240000, 3 },
    };
    for (const auto& c : cases)
    {
        const auto step = TimeLine::stepForSpan (c.span, current);
        EXPECT_EQ (step.stepMs, c.stepMs) << c.span;
        EXPECT_EQ (step.decimals, c.decimals) << c.span;
    }

    TimeLine timeLine;
    // 3600 ms falls in the band above 2000 and up to 4000, so the rule picks 5000 ms.
    timeLine.msPerPixel = 50.0f; // 72 pixels cover 3600 ms
    timeLine.applyStepRule();
    EXPECT_EQ (timeLine.stepMs, 5000);
    // A zero scaling leaves the step as it was instead of choosing a new one.
    timeLine.msPerPixel = 0.0f;
    timeLine.applyStepRule();
    EXPECT_EQ (timeLine.stepMs, 5000) << "an unusable scaling keeps the step";
}

// Columns of the image holding a step line (checked in a row above the labels and the baseline).
std::vector<int> stepLineColumns (const juce::Image& image)
{
    std::vector<int> columns;
    // Only pixels of exactly the line colour count, so anti-aliased or label pixels in row 2 are
    // not taken for lines.
    for (int x = 0; x < image.getWidth(); ++x)
        if (argbAt (image, x, 2) == 0xff59516eu)
            columns.push_back (x);
    return columns;
}

TEST (TimeLine, DrawsOneLinePerStepUpToTheNewestAndNoneBeforeZero)
{
    struct Case
    {
        std::int64_t endTimeMs;
        std::vector<int> columns;
        const char* label;
    };
    // 400 pixels at 25 ms per pixel: a window of 10 s, steps of 1 s every 40 pixels.
    const Case cases[] = {
        { 10000, { 0, 40, 80, 120, 160, 200, 240, 280, 320, 360 }, "a whole window: the newest step at the edge" },
        { 2000, { 320, 360 }, "a window before 0: times below 0 get no line" },
        { 10300, { 28, 68, 108, 148, 188, 228, 268, 308, 348, 388 }, "end between steps, nearer the older" },
        { 10700, { 12, 52, 92, 132, 172, 212, 252, 292, 332, 372 }, "nearer the newer step, just right of the edge" },
    };
    // Lines are placed from the window's end. At an end of 10300, step 10000 lies 300 ms back,
    // which is 300 / 25 = 12 pixels left of the edge, so at x = 388, with one line every 40 pixels
    // before it. At an end of 2000, time 0 lands at x = 320 and nothing is drawn left of it.
    for (const auto& c : cases)
    {
        TimeLine timeLine;
        timeLine.endTimeMs = c.endTimeMs;
        timeLine.msPerPixel = 25.0f;
        const auto image = test::renderComponent (timeLine, 400, 60);
        EXPECT_EQ (stepLineColumns (image), c.columns) << c.label;
        EXPECT_EQ (argbAt (image, 390, 44), 0xff59516eu) << "baseline at 52 - 8";
    }
}

TEST (TimeLine, WithoutAStepOrScalingDrawsOnlyTheBaseline)
{
    struct Case
    {
        std::int64_t stepMs;
        float msPerPixel;
        const char* label;
    };
    // Each case leaves either no usable step (zero or negative) or no usable scaling (zero, NaN or
    // negative). No step line may appear in any of them, but the baseline must still be drawn.
    const Case cases[] = { { 0, 25.0f, "step 0" },
                           { -1000, 25.0f, "negative step" },
                           { 1000, 0.0f, "0 ms per pixel" },
                           { 1000, std::numeric_limits<float>::quiet_NaN(), "NaN" },
                           { 1000, -5.0f, "negative" } };
    for (const auto& c : cases)
    {
        TimeLine timeLine;
        timeLine.endTimeMs = 10000;
        timeLine.stepMs = c.stepMs;
        timeLine.msPerPixel = c.msPerPixel;
        const auto image = test::renderComponent (timeLine, 400, 60);
        EXPECT_TRUE (stepLineColumns (image).empty()) << c.label;
        EXPECT_EQ (argbAt (image, 200, 44), 0xff59516eu) << c.label;
    }
}

TEST (GraphBackground, GivesTheTimeLineItsWholeSize)
{
    GraphBackground background (std::make_shared<ScalingValueConverter> (75.3f, 50.0f));
    background.setBounds (10, 20, 500, 200);
    // The background is placed at (10, 20), yet the time line sits at (0, 0): it fills the
    // background's local bounds, not its parent's.
    EXPECT_EQ (background.timeLine.getBounds(), juce::Rectangle<int> (0, 0, 500, 200));
    EXPECT_TRUE (background.timeLine.isVisible());
    EXPECT_EQ (background.timeLine.getParentComponent(), &background);
}
} // namespace
} // namespace kolu::time_line_test
