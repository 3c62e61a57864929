/*
 * Paints ToggleSwitch into images and reads pixels back to check where its knob and captions go
 * for each state, which colours the normal, hover and outside-caption modes use, that a long
 * caption stays within its place, and that pressing changes no pixel while a click toggles the
 * state. paintSwitch sets every property and calls paintButton on a canvas of the switch's own
 * size, so no window is needed and picture coordinates equal component coordinates.
 */
#include "editor/ToggleSwitch.h"

#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace toggle_switch_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
// The three colours given to each painted switch; the tests compare pixels against them.
const juce::Colour normal{ 0xff59516e };
const juce::Colour highlight{ 0xffe0dfe4 };
const juce::Colour active{ 0xffa62c6e };

struct SwitchPicture
{
    juce::Image image;

    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }

    /** Whether some well covered pixel in the area has this colour (text is anti-aliased all over). */
    bool hasColourIn (juce::Rectangle<int> area, juce::Colour colour) const
    {
        // A pixel counts only when its alpha is at least 128, so anti-aliased fringes blended with
        // the transparent background are ignored; its colour, given the target's alpha, must then
        // lie within 12 of the target.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = at (x, y);
                    c.getAlpha() >= 128 && isNear (c.withAlpha (colour.getAlpha()), colour, 12))
                    return true;
        return false;
    }

    /** Whether anything at all is drawn in the area. */
    bool isEmpty (juce::Rectangle<int> area) const
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (at (x, y).getAlpha() != 0)
                    return false;
        return true;
    }
};

SwitchPicture paintSwitch (int w, int h, bool on, bool over, bool outside, const juce::String& offCaption = "Live",
                           const juce::String& onCaption = "Max")
{
    ToggleSwitch toggle;
    toggle.onCaption = onCaption;
    toggle.offCaption = offCaption;
    toggle.normalColour = normal;
    toggle.highlightColour = highlight;
    toggle.activeColour = active;
    toggle.captionsOutside = outside;
    // The state is set without notification, so painting is its only effect.
    toggle.setToggleState (on, juce::dontSendNotification);
    toggle.setBounds (0, 0, w, h);
    Canvas canvas (w, h);
    // over is passed as the mouse-over flag; the pressed flag stays false.
    toggle.paintButton (canvas.g, over, false);
    return { canvas.image };
}
} // namespace

TEST (ToggleSwitch, ThePillSwitchMovesItsKnobAndCaptionWithItsState)
{
    // 60 × 20: off, the knob is the circle (2, 2, 16, 16) and "Live" fills (20, 0, 37, 20); on, the knob moves to
    // (42, 2) and "Max" to (2, 0, 37, 20).
    //   off  (●  Live )      on  ( Max  ●)
    const auto off = paintSwitch (60, 20, false, false, false);
    // (10, 10) is the centre of the off knob at (2, 2, 16, 16).
    EXPECT_TRUE (isNear (off.at (10, 10), normal));
    EXPECT_TRUE (off.at (50, 17).isTransparent()) << "no knob at the right";
    EXPECT_TRUE (off.hasColourIn ({ 20, 0, 37, 20 }, normal));

    const auto on = paintSwitch (60, 20, true, false, false);
    // On, the knob at (42, 2) has its centre at (50, 10).
    EXPECT_TRUE (isNear (on.at (50, 10), normal));
    EXPECT_TRUE (on.at (10, 17).isTransparent()) << "no knob at the left";
    EXPECT_TRUE (on.hasColourIn ({ 2, 0, 37, 20 }, normal));

    const auto hovered = paintSwitch (60, 20, true, true, false);
    EXPECT_TRUE (isNear (hovered.at (50, 10), highlight)) << "the mouse over the switch lights its frame";
    EXPECT_TRUE (hovered.hasColourIn ({ 2, 0, 37, 20 }, highlight));
}

TEST (ToggleSwitch, OutsideCaptionsShowTheCurrentStateInTheAccentColour)
{
    // 120 × 20: a 38-pixel pill from x0 - 2 = 39; "Bypass" in (0, 0, 37, 20), "Limit" from x0 + 2 + 38 = 81.
    //   Bypass (●   ) Limit      Bypass (   ●) Limit
    const juce::Rectangle<int> offArea{ 0, 0, 37, 20 }, onArea{ 81, 0, 37, 20 };
    const auto off = paintSwitch (120, 20, false, false, true, "Bypass", "Limit");
    // The pill spans x 39 to 77, so (49, 10) lies in the off knob and (67, 10) in the on knob.
    EXPECT_TRUE (isNear (off.at (49, 10), normal)) << "off, the knob is in the frame colour at the left";
    EXPECT_TRUE (off.at (67, 10).isTransparent());
    // Outside captions mark the current state: the off caption is drawn in the accent colour only,
    // while the other caption keeps the frame colour.
    EXPECT_TRUE (off.hasColourIn (offArea, active));
    EXPECT_FALSE (off.hasColourIn (offArea, normal));
    EXPECT_TRUE (off.hasColourIn (onArea, normal));
    EXPECT_FALSE (off.hasColourIn (onArea, active));

    const auto on = paintSwitch (120, 20, true, false, true, "Bypass", "Limit");
    EXPECT_TRUE (isNear (on.at (67, 10), active)) << "on, the knob is in the accent colour at the right";
    EXPECT_TRUE (on.at (49, 10).isTransparent());
    EXPECT_TRUE (on.hasColourIn (onArea, active));
    EXPECT_FALSE (on.hasColourIn (onArea, normal));
    EXPECT_TRUE (on.hasColourIn (offArea, normal));

    const auto hovered = paintSwitch (120, 20, true, true, true, "Bypass", "Limit");
    EXPECT_TRUE (isNear (hovered.at (67, 10), highlight)) << "the mouse over it makes the accent the highlight";
    EXPECT_TRUE (hovered.hasColourIn (onArea, highlight));
}

TEST (ToggleSwitch, ACaptionTooLongForItsPlaceStaysInsideIt)
{
    // Off, the caption's place ends at x = 57; the knob is left of x = 18.
    const auto off = paintSwitch (60, 20, false, false, false, "Bypassing everything");
    EXPECT_TRUE (off.hasColourIn ({ 20, 0, 37, 20 }, normal));
    const auto clean = paintSwitch (60, 20, false, false, false, "");
    // Columns 18, 57 and 58 bound the caption's place; matching a switch with an empty caption
    // there shows the long text was clipped.
    for (int y = 0; y < 20; ++y)
        for (const int x : { 18, 57, 58 })
            EXPECT_EQ (off.at (x, y), clean.at (x, y)) << x << ", " << y;

    const auto outside = paintSwitch (120, 20, false, false, true, "Bypassing everything", "Limiting everything");
    const auto outsideClean = paintSwitch (120, 20, false, false, true, "", "");
    // Columns 37 to 40 and 77 to 80 lie between each outside caption's place and the pill, so they
    // must look as they do with no captions.
    for (int y = 0; y < 20; ++y)
        for (const int x : { 37, 38, 39, 40, 77, 78, 79, 80 })
            EXPECT_EQ (outside.at (x, y), outsideClean.at (x, y)) << x << ", " << y;
}

TEST (ToggleSwitch, PressingIsNotDrawnDifferentlyAndAClickToggles)
{
    ToggleSwitch toggle;
    toggle.normalColour = normal;
    toggle.offCaption = "Live";
    toggle.setBounds (0, 0, 60, 20);
    Canvas pressed (60, 20), released (60, 20);
    toggle.paintButton (pressed.g, false, true);
    toggle.paintButton (released.g, false, false);
    // The pressed flag is passed true, then false; the two pictures must match pixel for pixel.
    EXPECT_EQ (countDifferentPixels (pressed.image, released.image), 0);

    toggle.triggerClick();
    // triggerClick delivers the click as a message, so the loop runs for 20 ms before the state is
    // read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (toggle.getToggleState());
}
} // namespace toggle_switch_test
