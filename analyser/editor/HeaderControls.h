#pragma once

#include "SideHelpButton.h"
#include "ToggleSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu::analyser
{

/** The analyser window's icon buttons along its top edge. */
struct HeaderButtons
{
    juce::ShapeButton& sync;
    juce::ShapeButton& playPause;
    juce::ShapeButton& reset;
    juce::ShapeButton& expand;
    juce::ShapeButton& scale;
    juce::ShapeButton& menu;
};

/** Tooltips, icons and colours of the header's buttons; the sync, play/pause and scale icons follow the processor's
    flags and are set where those change. [message thread] */
void styleHeaderButtons (const HeaderButtons& buttons);

/** Captions, colours and tooltips of the live/maximum switch and the limiter switch. [message thread] */
void styleSwitches (ToggleSwitch& liveMaxSwitch, ToggleSwitch& limiterSwitch);

/** The offline instance's tooltips on analysing, rendering and the start offset. [message thread] */
void styleOfflineHelpButtons (SideHelpButton& analyse, SideHelpButton& render, SideHelpButton& offset);

/** The limiter switch for a real-time instance, where the user switches the limiter, or for an offline one, where
    rendering limits by itself and the switch only shows whether it does. [message thread] */
void showLimiterSwitchState (ToggleSwitch& limiterSwitch, bool offline, bool limiting);

} // namespace kolu::analyser
