#pragma once

#include "panels/BlurBackgroundComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** One step of the window's guided tour: an overlay on the blurred window in which one area of the window is drawn
    sharp, framed in white, with its explanation above it (or below it, near the top of the window), and the "Next"
    and "Exit" buttons at the bottom right. */
class HelpWindow : public BlurBackgroundComponent
{
public:
    /** Shows areas of the target (the window the panel lies over). [message thread] */
    explicit HelpWindow (juce::Component& target);
    ~HelpWindow() override;

    /** Takes a picture of the target over the area (in the target's coordinates), keeps the text and shows the
        panel. [message thread] */
    void showInfo (juce::Rectangle<int> area, juce::String text);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Where the text of an area goes in a panel of the given size: a box at least 100 wide, centred on the area
        and kept inside the panel, under the area when the area's top is above 31, else over it. [any thread] */
    static juce::Rectangle<int> textBoxFor (juce::Rectangle<int> area, int panelWidth, int panelHeight);

    juce::TextButton nextButton{ "Next" };
    juce::TextButton exitButton{ "Exit" };
    juce::Image snapshot;
    juce::Rectangle<int> area;
    juce::String text;
    juce::Component& target;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpWindow)
};

} // namespace kolu
