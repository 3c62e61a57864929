/*
 * Checks that SyncPlayButtons::setSyncPlayButtons draws the right icon and colour on the sync and
 * play/pause buttons for each combination of synchronised and running. Each button is rendered at
 * 20 × 20 and compared with a reference ShapeButton built by hand, and any differing pixel fails
 * the case. A second test requires that the call keeps both buttons' bounds as they were.
 */
#include "pluginwindow/SyncPlayButtons.h"
#include "icons/Icons.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::sync_play_buttons_test
{
namespace
{
// Every comparison renders at this same 20 × 20 size, so a button and its reference are rasterised
// at one scale.
juce::Image render (juce::ShapeButton& button) { return test::renderComponent (button, 20, 20); }

// The button as it should look, built by hand.
juce::Image expectedButton (Icons::Icon icon, juce::Colour normal)
{
    // Normal, over and down colours are all the same, so the reference looks alike in any mouse
    // state and only the icon and this one colour decide the comparison.
    juce::ShapeButton button ("expected", normal, normal, normal);
    // In JUCE's setShape the flags mean: don't resize to the shape, keep its proportions, and draw
    // a drop shadow.
    button.setShape (Icons::getPath (icon), false, true, true);
    return render (button);
}

TEST (SyncPlayButtons, ShowTheTransportStateInIconsAndColours)
{
    using Icon = Icons::Icon;
    struct Case
    {
        bool synchronised, running;
        Icon syncIcon;
        juce::Colour syncColour;
        Icon playIcon;
        juce::Colour playColour;
        const char* label;
    };
    // In both synchronised rows the play icon is in the frame colour whether running or not; only
    // the free-running, running row shows pause.
    const Case cases[] = {
        { true, false, Icon::syncOn, SyncPlayButtons::synchronisedColour, Icon::play, SyncPlayButtons::frameColour,
          "synchronised, stopped: play looks inactive" },
        { true, true, Icon::syncOn, SyncPlayButtons::synchronisedColour, Icon::play, SyncPlayButtons::frameColour,
          "synchronised, running: still play, inactive" },
        { false, false, Icon::syncOff, SyncPlayButtons::frameColour, Icon::play, SyncPlayButtons::freeRunningColour,
          "free, stopped: green play" },
        { false, true, Icon::syncOff, SyncPlayButtons::frameColour, Icon::pause, SyncPlayButtons::freeRunningColour,
          "free, running: green pause" },
    };
    for (const auto& c : cases)
    {
        // Both buttons start red and the sync button starts disabled, so a pass shows that the
        // call sets every colour and enables the button itself.
        juce::ShapeButton sync ("link", juce::Colours::red, juce::Colours::red, juce::Colours::red);
        juce::ShapeButton playPause ("playpause", juce::Colours::red, juce::Colours::red, juce::Colours::red);
        sync.setEnabled (false);
        SyncPlayButtons::setSyncPlayButtons (sync, playPause, c.synchronised, c.running);

        EXPECT_TRUE (sync.isEnabled()) << c.label;
        EXPECT_EQ (test::countDifferentPixels (render (sync), expectedButton (c.syncIcon, c.syncColour)), 0) << c.label;
        EXPECT_EQ (test::countDifferentPixels (render (playPause), expectedButton (c.playIcon, c.playColour)), 0)
            << c.label;
    }
}

// The buttons get distinct bounds first, so a call that moved or resized either one would change
// these values.
TEST (SyncPlayButtons, LeaveTheButtonsSizesAlone)
{
    juce::ShapeButton sync ("link", juce::Colours::red, juce::Colours::red, juce::Colours::red);
    juce::ShapeButton playPause ("playpause", juce::Colours::red, juce::Colours::red, juce::Colours::red);
    sync.setBounds (10, 10, 20, 20);
    playPause.setBounds (38, 10, 20, 20);
    SyncPlayButtons::setSyncPlayButtons (sync, playPause, false, true);
    EXPECT_EQ (sync.getBounds(), juce::Rectangle<int> (10, 10, 20, 20));
    EXPECT_EQ (playPause.getBounds(), juce::Rectangle<int> (38, 10, 20, 20));
}
} // namespace
} // namespace kolu::sync_play_buttons_test
