#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** A two-state switch drawn as a pill with a sliding knob: the knob at the left and offCaption inside while
    off, at the right with onCaption while on. With captionsOutside a small pill sits in the middle, offCaption
    at its left and onCaption at its right, the caption of the current state in the accent colour. The state is
    the button's toggle state; the owner sets captions, colours and layout once. [message thread] */
class ToggleSwitch : public juce::ToggleButton
{
public:
    ToggleSwitch() = default;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::String onCaption;
    juce::String offCaption;
    juce::Colour normalColour;
    juce::Colour highlightColour;
    juce::Colour activeColour;
    bool captionsOutside = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitch)
};

} // namespace kolu
