#pragma once

#include "HelpWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace kolu
{

/** The window's guided tour: shows its areas and their texts one after another in the help window. "Next" goes on,
    past the last one it closes the window and starts over; "Exit" closes it and starts over. Closed any other way,
    the tour goes on from where it stopped at its next start. */
class HelpWalkthrough : public juce::Button::Listener
{
public:
    /** Listens to the window's two buttons. [message thread] */
    explicit HelpWalkthrough (HelpWindow& window);
    ~HelpWalkthrough() override;

    /** Shows the item at index and moves on; past the last one, closes the window and starts over. [message
        thread] */
    void showNextInfo();

    void buttonClicked (juce::Button* button) override;

    /** The areas, in the window's coordinates, and their texts, in showing order. */
    std::vector<std::pair<juce::Rectangle<int>, juce::String>> items;
    /** The next item to show. */
    int index = 0;
    HelpWindow* window;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpWalkthrough)
};

} // namespace kolu
