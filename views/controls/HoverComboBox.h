#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** A combo box that repaints when the pointer enters or leaves it, also over its inner text, so that the
    house look's hover fill follows the pointer at once. */
class HoverComboBox : public juce::ComboBox
{
public:
    HoverComboBox();
    ~HoverComboBox() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverComboBox)
};

} // namespace kolu
