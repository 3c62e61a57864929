/*
 * Checks how HorizontalLines paints by rendering it into a 100 x 100 image and reading single
 * pixels with argbAt. The tests cover three things: the shaded band between each pair of lines,
 * dashes laid out from the right edge, and the reference line drawn solid, dashed or not at all.
 * drawGrid fixes the colours, a band width of 30 and the lines before rendering, so any flag a
 * test sets on the component must be set before it calls drawGrid.
 */
#include "axes/HorizontalLines.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::horizontal_lines_test
{
namespace
{
using test::argbAt;

// Both colours are fully opaque, so a band pixel of 0x33ff0000 is the line colour at a low alpha,
// and a solid line reads back exactly as red or blue.
constexpr juce::uint32 red = 0xffff0000, blue = 0xff0000ff;

// The grid comes in by reference so a caller can set drawReferenceLine or bandsHidden first.
// setLines comes after the colours so they take effect when the image is rendered.
juce::Image drawGrid (HorizontalLines& grid, std::vector<float> lines, float referenceY)
{
    grid.lineColour = juce::Colour (red);
    grid.referenceColour = juce::Colour (blue);
    grid.bandWidth = 30;
    grid.setLines (lines, referenceY);
    return test::renderComponent (grid, 100, 100);
}

TEST (HorizontalLines, ShadesEverySecondGapAndDashesFromTheRightEdge)
{
    /*  y 10  |#####                .....-----.....-----.....-----.....-----|  dashes of 15 with gaps of 10
              |#####  band                                                  |
        y 40  |#####                .....-----.....-----.....-----.....-----|
              |       no band: the third line has no partner                |
        y 70  |      (within 10 pixels of the reference: no dashes)         |
        y 72  |=============================================================|  reference line  */
    HorizontalLines grid;
    const auto image = drawGrid (grid, { 10.0f, 40.0f, 70.0f }, 72.0f);

    EXPECT_EQ (argbAt (image, 5, 20), 0x33ff0000u) << "band between the first two lines";
    EXPECT_EQ (argbAt (image, 31, 20), 0u) << "band ends at its width";
    EXPECT_EQ (argbAt (image, 5, 55), 0u) << "no band in the second gap";

    // Dashes of 15 and gaps of 10 are counted back from x = 99. That gives dashes at 99..85,
    // 74..60, 49..35 and 24..10, and gaps at 84..75, 59..50, 34..25 and 9..0, so each end of each
    // dash and gap is probed.
    for (const auto x : { 99, 85, 74, 60, 49, 35, 24, 10 })
        EXPECT_EQ (argbAt (image, x, 10), red) << "dash at x = " << x;
    for (const auto x : { 84, 75, 59, 50, 9, 0 })
        EXPECT_NE (argbAt (image, x, 10), red) << "gap at x = " << x;
    EXPECT_EQ (argbAt (image, 99, 40), red);

    // The line at 70 lies 2 pixels above the reference at 72, so it gets no dashes at all.
    EXPECT_NE (argbAt (image, 99, 70), red) << "no dashes within 10 pixels of the reference";
    for (const auto x : { 0, 50, 99 })
        EXPECT_EQ (argbAt (image, x, 72), blue) << "reference line at x = " << x;
}

TEST (HorizontalLines, OddAndEvenLineCountsStayWithinTheirLines)
{
    // Run under the address sanitizer: an odd count must not read a partner past the end.
    for (const auto& lines : { std::vector<float>{ 10.0f, 40.0f, 70.0f }, std::vector<float>{ 10.0f },
                               std::vector<float>{ 10.0f, 40.0f, 70.0f, 90.0f }, std::vector<float>{} })
    {
        HorizontalLines grid;
        // A reference of -1 means no reference line, so only bands and dashes can put ink on the
        // image.
        const auto image = drawGrid (grid, lines, -1.0f);
        // Only the four-line list has a second pair. In it, 70 and 90 enclose y = 80, while the
        // gap from 40 to 70 stays unshaded.
        if (lines.size() == 4)
        {
            EXPECT_EQ (argbAt (image, 5, 80), 0x33ff0000u) << "second band between the third and fourth lines";
        }
        // Row 5 lies above the first line at 10, so it must stay empty for every list, including
        // the empty one.
        EXPECT_EQ (argbAt (image, 5, 5), 0u);
    }
}

TEST (HorizontalLines, ReferenceDrawnAsDashesOrNotAtAll)
{
    HorizontalLines asDashes;
    // With the solid reference switched off, the reference row gets the same right-anchored
    // dashes: x = 99 falls in a dash and x = 80 in the first gap (84..75).
    asDashes.drawReferenceLine = false;
    auto image = drawGrid (asDashes, {}, 50.0f);
    EXPECT_EQ (argbAt (image, 99, 50), red) << "a dash in the line colour";
    EXPECT_EQ (argbAt (image, 80, 50), 0u) << "a gap between dashes";

    HorizontalLines none;
    image = drawGrid (none, {}, -1.0f);
    EXPECT_EQ (argbAt (image, 50, 0), 0u) << "no reference (-1) draws nothing";

    HorizontalLines hidden;
    hidden.bandsHidden = true;
    image = drawGrid (hidden, { 10.0f, 40.0f }, -1.0f);
    EXPECT_EQ (argbAt (image, 5, 20), 0u) << "bands hidden";
}

TEST (HorizontalLines, TakesNoMouseClicks)
{
    HorizontalLines grid;
    bool self = true, children = true;
    // Both flags start true, so reading false back proves the component switched off clicks for
    // itself and for its children.
    grid.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}
} // namespace
} // namespace kolu::horizontal_lines_test
