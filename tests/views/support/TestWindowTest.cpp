/*
 * Checks TestWindow against a real display. A framed panel must appear with its fill colour in the
 * middle and its one-pixel frame at the corners. Closing the window must take the component off
 * the desktop and drop its peer.
 */
#include "support/TestWindow.h"

#include <gtest/gtest.h>

namespace kolu::test::test_window_test
{
namespace
{
// A window painted in two colours: a frame one pixel wide around a filled inside.
class FramedPanel : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff23183e));
        g.setColour (juce::Colour (0xff59516e));
        g.drawRect (getLocalBounds(), 1);
    }
};

TEST (TestWindow, ShowsTheComponentOnTheDisplayAndReadsItsPixelsBack)
{
    FramedPanel panel;
    TestWindow window (panel, 120, 80);

    // Waiting on the fill at the centre, not just on the width, makes sure the read below sees a
    // painted window.
    const auto shown = window.waitUntil (
        [] (const juce::Image& pixels)
        { return pixels.getWidth() == 120 && pixels.getPixelAt (60, 40) == juce::Colour (0xff23183e); });
    ASSERT_TRUE (shown) << "the window never showed its content";

    const auto pixels = window.readPixels();
    EXPECT_EQ (pixels.getHeight(), 80);
    // (0, 0) and (119, 79) are opposite corners of the 120 × 80 frame; (1, 1) is the first pixel
    // inside it.
    EXPECT_EQ (pixels.getPixelAt (0, 0), juce::Colour (0xff59516e));
    EXPECT_EQ (pixels.getPixelAt (119, 79), juce::Colour (0xff59516e));
    EXPECT_EQ (pixels.getPixelAt (1, 1), juce::Colour (0xff23183e));
}

TEST (TestWindow, ClosesItsWindow)
{
    FramedPanel panel;
    {
        TestWindow window (panel, 50, 50);
        ASSERT_TRUE (window.waitUntil ([] (const juce::Image& pixels) { return pixels.isValid(); }));
        EXPECT_TRUE (panel.isOnDesktop());
    }
    EXPECT_FALSE (panel.isOnDesktop());
    EXPECT_EQ (panel.getPeer(), nullptr);
}
} // namespace
} // namespace kolu::test::test_window_test
