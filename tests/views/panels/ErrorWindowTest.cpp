/*
 * Renders an ErrorWindow filling a 600x500 owner into an image and finds red text by region. The
 * title band, the message line and the reporting request below it must each hold red or not as
 * expected, and nothing may appear left of x = 100.
 */
#include "panels/ErrorWindow.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::error_window_test
{
namespace
{
// Counts a pixel as red when red is above 150 and green below 90, and returns at the first match
// in the area.
bool hasRedIn (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (pixel.getRed() > 150 && pixel.getGreen() < 90)
                return true;
        }
    return false;
}

juce::Image showError (const juce::String& message)
{
    // The owner only has to outlive the render; the returned image keeps the pixels after both are
    // destroyed.
    juce::Component owner;
    owner.setSize (600, 500);
    ErrorWindow window;
    owner.addChildComponent (window);
    window.message = message;
    window.show();
    return test::renderComponent (window, 600, 500);
}

// Band from y = 50, title in (0, 70, 600, 40), the body's first baseline at y = 170 from x = 100.
TEST (ErrorWindow, ShowsTheTitleAndTheRequestToReportEvenWithoutAMessage)
{
    const auto image = showError ({});
    EXPECT_TRUE (hasRedIn (image, { 0, 70, 600, 40 })) << "the title";
    // With no message, the rows around the first baseline at 170 stay free of red.
    EXPECT_FALSE (hasRedIn (image, { 100, 150, 500, 25 })) << "the empty message line";
    EXPECT_TRUE (hasRedIn (image, { 100, 180, 500, 35 })) << "\"Please report to Dravin Audio\" two lines lower";
    EXPECT_FALSE (hasRedIn (image, { 0, 112, 100, 388 })) << "nothing left of the margin";
}

TEST (ErrorWindow, PutsTheMessageOnTheFirstLine)
{
    const auto image = showError ("Disk full");
    // The message occupies rows 155 to 171, around the first baseline.
    EXPECT_TRUE (hasRedIn (image, { 100, 155, 500, 17 }));
    EXPECT_FALSE (hasRedIn (image, { 0, 112, 100, 388 })) << "nothing left of the margin";
}
} // namespace
} // namespace kolu::error_window_test
