/*
 * Checks dravin::ProgressBar mostly by rendering it: a gradient per status, a white cover over the
 * part not yet done inside a rim, clamping of progress, and the pattern path that is rebuilt on
 * each size change. Every case builds a fresh bar.
 */
#include "display/ProgressBar.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <limits>

namespace kolu::progress_bar_test
{
namespace
{
using dravin::ProgressBar;

TEST (ProgressBar, CoversWhatIsNotYetDoneInWhiteInsideA2PixelRim)
{
    struct Case
    {
        float progress;
        int whiteFrom; // first white column of a 200-pixel bar
        const char* label;
    };
    // Progress is clamped to 0..1, with NaN read as 0. White starts at progress × 200, so 0.5
    // gives column 100.
    const Case cases[] = {
        { 0.0f, 0, "nothing done" },          { 0.5f, 100, "half" },
        { 1.0f, 200, "all done: no white" },  { -0.5f, 0, "below 0 counts as 0" },
        { 1.5f, 200, "above 1 counts as 1" }, { std::numeric_limits<float>::quiet_NaN(), 0, "NaN counts as 0" },
    };
    for (const auto& c : cases)
    {
        ProgressBar bar;
        bar.progress = c.progress;
        const auto image = test::renderComponent (bar, 200, 20);
        // Row 10 lies inside the cover; rows 0 and 19 belong to the rim.
        for (int x : { 0, 50, 99, 100, 150, 199 })
        {
            const bool white = image.getPixelAt (x, 10) == juce::Colours::white;
            EXPECT_EQ (white, x >= c.whiteFrom) << c.label << " at x = " << x;
            EXPECT_NE (image.getPixelAt (x, 0), juce::Colours::white) << c.label << ": the rim shows the gradient";
            EXPECT_NE (image.getPixelAt (x, 19), juce::Colours::white) << c.label;
        }
    }
}

TEST (ProgressBar, DrawsEachStatusAsItsGradient)
{
    struct Case
    {
        ProgressBar::Status status;
        juce::uint32 from, to;
    };
    // A status outside the list falls back to the ok gradient.
    const Case cases[] = {
        { ProgressBar::ok, 0xff39a20c, 0xff5aff13 },
        { ProgressBar::warning, 0xfff5a344, 0xfffff200 },
        { ProgressBar::error, 0xffd92343, 0xffff294f },
        { ProgressBar::processing, 0xff005e7b, 0xff00d0ce },
        { static_cast<ProgressBar::Status> (7), 0xff39a20c, 0xff5aff13 },
    };
    for (const auto& c : cases)
    {
        // The pair is checked both from gradientOf and in a fully done rendered bar.
        const auto [from, to] = ProgressBar::gradientOf (c.status);
        EXPECT_EQ (from.getARGB(), c.from) << c.status;
        EXPECT_EQ (to.getARGB(), c.to) << c.status;

        ProgressBar bar;
        bar.setStatus (c.status);
        bar.progress = 1.0f;
        const auto image = test::renderComponent (bar, 200, 20);
        // The top corners are clear of the pattern: the gradient's own ends show there.
        EXPECT_TRUE (test::isNear (image.getPixelAt (0, 0), juce::Colour (c.from), 2)) << c.status;
        EXPECT_TRUE (test::isNear (image.getPixelAt (199, 0), juce::Colour (c.to), 3)) << c.status;
    }
}

TEST (ProgressBar, ABarOfHeight4HasNoWhiteCover)
{
    ProgressBar bar;
    // At height 4 a 2-pixel rim on each side leaves no rows for the cover.
    const auto image = test::renderComponent (bar, 100, 4);
    for (int y = 0; y < 4; ++y)
        EXPECT_NE (image.getPixelAt (50, y), juce::Colours::white) << y;
}

TEST (ProgressBar, ScalesItsPatternFromTheOriginalAtEverySizeAndSkipsEmptySizes)
{
    ProgressBar bar;
    // At 200 × 20 the pattern spans the full width and is 28 tall.
    bar.setSize (200, 20);
    const auto first = bar.getPatternPath().getBounds();
    EXPECT_NEAR (first.getX(), 0.0f, 0.01f);
    EXPECT_NEAR (first.getWidth(), 200.0f, 0.01f);
    EXPECT_NEAR (first.getHeight(), 28.0f, 0.01f) << "1.4 times the bar's height";

    // Sizes with no width or no height must still leave finite bounds.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (0, 20), juce::Point<int> (200, 0) })
    {
        bar.setSize (size.x, size.y);
        const auto unchanged = bar.getPatternPath().getBounds();
        EXPECT_TRUE (std::isfinite (unchanged.getWidth()) && std::isfinite (unchanged.getHeight()));
    }
    bar.setSize (200, 20);
    EXPECT_EQ (bar.getPatternPath().getBounds(), first) << "back at 200 × 20 the pattern is the same again";

    // Fifty other sizes in a row, then 200 × 20 again: the bounds must match exactly, so rounding
    // cannot build up from one size to the next.
    for (int i = 0; i < 50; ++i)
        bar.setSize (37 + i * 13, 5 + i);
    bar.setSize (200, 20);
    EXPECT_EQ (bar.getPatternPath().getBounds(), first) << "no drift";
}
} // namespace
} // namespace kolu::progress_bar_test
