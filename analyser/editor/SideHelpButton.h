#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** A small grey circle with a "?", placed beside a control to show a tooltip about it; it brightens while the
    pointer is over it. */
class SideHelpButton : public juce::Button
{
public:
    /** [message thread] */
    SideHelpButton();
    ~SideHelpButton() override;

protected:
    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SideHelpButton)
};

} // namespace kolu
