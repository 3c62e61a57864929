#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** A flat button with an icon in a square at its left and a caption beside it, both in one foreground colour, over
    a faint grey background that brightens while the pointer is over it. Pressing it draws nothing more. The caption
    is also the button's name; one that does not fit ends in an ellipsis. */
class IconTextButton : public juce::Button
{
public:
    /** [message thread] */
    IconTextButton (const juce::String& caption, juce::Path icon, juce::Colour foreground);
    ~IconTextButton() override;

    /** The background's grey, translucent while the pointer is away and brighter over the button. */
    static constexpr juce::uint32 restingBackground = 0x19808080;
    static constexpr juce::uint32 hoverBackground = 0x66808080;

    juce::String caption;
    juce::Path icon;
    juce::Colour foreground;

protected:
    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconTextButton)
};

} // namespace kolu
