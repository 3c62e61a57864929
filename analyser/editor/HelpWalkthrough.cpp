/*
 * Steps through items in a HelpWindow as its Next and Exit buttons are clicked. index is the only
 * state, and it is reset to 0 whenever the tour ends.
 */
#include "HelpWalkthrough.h"

namespace kolu
{

HelpWalkthrough::HelpWalkthrough (HelpWindow& windowToUse) : window (&windowToUse)
{
    window->nextButton.addListener (this);
    window->exitButton.addListener (this);
}

HelpWalkthrough::~HelpWalkthrough()
{
    window->nextButton.removeListener (this);
    window->exitButton.removeListener (this);
}

void HelpWalkthrough::showNextInfo()
{
    // An index above zero means an earlier item is showing, so it is closed before the next one
    // appears.
    if (index > 0)
        window->close();
    // Past the last item, the window has just been closed above. Resetting to 0 makes the next
    // start begin with the first item; with no items, nothing is shown.
    if (index < 0 || index >= (int) items.size())
    {
        index = 0;
        return;
    }
    const auto& [area, text] = items[(size_t) index];
    window->showInfo (area, text);
    ++index;
}

void HelpWalkthrough::buttonClicked (juce::Button* button)
{
    if (button == &window->nextButton)
        showNextInfo();
    else if (button == &window->exitButton)
    {
        window->close();
        // Exit also restarts, unlike closing the window some other way, which leaves index where
        // it was.
        index = 0;
    }
}

} // namespace kolu
