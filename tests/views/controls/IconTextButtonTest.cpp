#include "controls/IconTextButton.h"
#include "icons/Icons.h"

#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::icon_text_button_test
{
namespace
{
using test::countDifferentPixels;
using test::isNear;
using test::renderComponent;

const juce::Colour foreground{ 0xffe0dfe4 };

juce::Image renderInState (IconTextButton& button, juce::Button::ButtonState state, int width, int height)
{
    button.setState (state);
    return renderComponent (button, width, height);
}

/** The caption's pixels: drawn in the foreground colour over the faint background, so far more opaque than it. */
bool isCaption (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha() > 0x80; }

/** The rightmost column holding caption pixels right of the icon's square, and how tall the caption's pixels are
    in its last three columns. */
struct CaptionEnd
{
    int rightmost = -1;
    int lastColumnsHeight = 0;
};

CaptionEnd captionEnd (const juce::Image& image)
{
    const auto h = image.getHeight();
    CaptionEnd end;
    for (int x = h + 10; x < image.getWidth(); ++x)
        for (int y = 0; y < h; ++y)
            if (isCaption (image, x, y))
                end.rightmost = x;
    int top = h, bottom = -1;
    for (int x = std::max (0, end.rightmost - 2); x <= end.rightmost; ++x)
        for (int y = 0; y < h; ++y)
            if (isCaption (image, x, y))
            {
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    end.lastColumnsHeight = bottom - top + 1;
    return end;
}

TEST (IconTextButton, TheBackgroundBrightensUnderThePointerAndPressingDrawsNothingMore)
{
    IconTextButton button ("Settings", Icons::getPath (Icons::Icon::settings), foreground);
    const auto resting = renderInState (button, juce::Button::buttonNormal, 170, 20);
    const auto over = renderInState (button, juce::Button::buttonOver, 170, 20);
    const auto down = renderInState (button, juce::Button::buttonDown, 170, 20);

    // The right end holds no icon and no caption: only the background.
    //   resting  [..........icon Settings          ░]  grey at alpha 0x19
    //   over     [..........icon Settings          ▒]  grey at alpha 0x66
    EXPECT_TRUE (isNear (resting.getPixelAt (168, 2), juce::Colour (IconTextButton::restingBackground), 8))
        << resting.getPixelAt (168, 2).toDisplayString (true);
    EXPECT_TRUE (isNear (over.getPixelAt (168, 2), juce::Colour (IconTextButton::hoverBackground), 4))
        << over.getPixelAt (168, 2).toDisplayString (true);
    EXPECT_GT (over.getPixelAt (168, 2).getAlpha(), resting.getPixelAt (168, 2).getAlpha());
    EXPECT_EQ (countDifferentPixels (over, down), 0) << "pressed looks like hovered";

    // The icon fills the square at the left in the foreground colour.
    int iconPixels = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            iconPixels += isNear (resting.getPixelAt (x, y), foreground, 3) ? 1 : 0;
    EXPECT_GT (iconPixels, 20);
}

TEST (IconTextButton, ACaptionTooLongForTheButtonEndsInAnEllipsis)
{
    const juce::String caption ("Load Session");
    IconTextButton button (caption, Icons::getPath (Icons::Icon::load), foreground);

    // Wide enough: the whole caption, its last letter as tall as the lower-case letters.
    const auto wide = captionEnd (renderInState (button, juce::Button::buttonNormal, 170, 20));
    const auto captionWidth = juce::Font (20.0f).getStringWidthFloat (caption);
    EXPECT_NEAR ((float) wide.rightmost, 30.0f + captionWidth, 3.0f);
    EXPECT_GE (wide.lastColumnsHeight, 7);

    // Too narrow: the caption stops inside the button on three dots on the baseline. The second width leaves the
    // caption a few pixels short of room: cut off by the button's edge, it would end in half a letter.
    const int shortOfRoom = 20 + 10 + (int) captionWidth - 4;
    for (const auto width : { 80, shortOfRoom })
    {
        const auto narrow = captionEnd (renderInState (button, juce::Button::buttonNormal, width, 20));
        EXPECT_GT (narrow.rightmost, 30) << width;
        EXPECT_LT (narrow.rightmost, width - 1) << width;
        EXPECT_LE (narrow.lastColumnsHeight, 4) << width << ": the caption ends in dots, not in a letter cut off";
    }
}

} // namespace
} // namespace kolu::icon_text_button_test
