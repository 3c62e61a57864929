/*
 * Sets the fixed look of the analyser's header: tooltips, icons and colours of the icon buttons,
 * captions and colours of the two switches, and tooltips of the offline help buttons.
 * showLimiterSwitchState is the only function here that depends on state passed in; it sets the
 * limiter switch's enabled state, tooltip and toggle from the instance's mode and limiting flag.
 */
#include "HeaderControls.h"

#include "EditorLook.h"

namespace kolu::analyser
{

void styleHeaderButtons (const HeaderButtons& buttons)
{
    buttons.sync.setTooltip ("Synchronize to DAW");
    buttons.playPause.setTooltip ("Play/Pause");
    // The newline splits the tooltip into a short title line and an explanation line.
    buttons.reset.setTooltip ("Reset metering\nWill clear all history and reset metering.");
    buttons.expand.setTooltip ("Expand/Collapse View");
    buttons.scale.setTooltip ("Toggle between Relative and Absolute Scale\nRelative Scale is relative to target");
    buttons.menu.setTooltip ("Open menu");

    setIcon (buttons.reset, Icons::Icon::reset);
    // Only the reset button gets colours here, in the order normal, over and down. The other
    // buttons keep the colours they already have.
    buttons.reset.setColours (frameColour, hoverColour, hoverColour);
    setIcon (buttons.expand, Icons::Icon::expand);
    setIcon (buttons.menu, Icons::Icon::menu);
}

void styleSwitches (ToggleSwitch& liveMaxSwitch, ToggleSwitch& limiterSwitch)
{
    liveMaxSwitch.setTooltip ("Switch between live readings or maximum values");
    liveMaxSwitch.onCaption = "Max";
    liveMaxSwitch.offCaption = "Live";
    liveMaxSwitch.normalColour = frameColour;
    liveMaxSwitch.highlightColour = hoverColour;
    // The live/max switch uses the frame colour when active, so only its caption tells the two
    // states apart.
    liveMaxSwitch.activeColour = frameColour;

    limiterSwitch.setTooltip ("True Peak Limiter on/off");
    limiterSwitch.onCaption = "Limit";
    limiterSwitch.offCaption = "Bypass";
    limiterSwitch.normalColour = frameColour;
    limiterSwitch.highlightColour = hoverColour;
    // The limiter alone gets a distinct active colour, unlike the frame colour used everywhere
    // else in the header.
    limiterSwitch.activeColour = juce::Colour (0xffa62c6e);
    limiterSwitch.captionsOutside = true;
}

void styleOfflineHelpButtons (SideHelpButton& analyse, SideHelpButton& render, SideHelpButton& offset)
{
    analyse.setTooltip ("Analyse the selection.\nYou can use sample offset to change start position.");
    render.setTooltip ("Rendering the selection.\nRendering will adjust your gain to abide to the selected "
                       "preset. It will engage the true peak limiter if needed.");
    offset.setTooltip ("Set this value to 0.0 for sample accurate metering.\nUse the sample offset input on "
                       "the left to offset metering position.");
}

void showLimiterSwitchState (ToggleSwitch& limiterSwitch, bool offline, bool limiting)
{
    // In real time the user drives the switch, so only its enabled state and tooltip are reset and
    // its toggle is left as the user set it.
    if (!offline)
    {
        limiterSwitch.setEnabled (true);
        limiterSwitch.setTooltip ("True Peak Limiter on/off");
        return;
    }
    limiterSwitch.setEnabled (false);
    limiterSwitch.setTooltip ("True Peak Limiter works automatically while rendering");
    // The toggle is compared first, so an unchanged state causes no repaint. dontSendNotification
    // makes the displayed state trigger no listener, as it would if the user had flipped it.
    if (limiterSwitch.getToggleState() != limiting)
    {
        limiterSwitch.setToggleState (limiting, juce::dontSendNotification);
        limiterSwitch.repaint();
    }
}

} // namespace kolu::analyser
