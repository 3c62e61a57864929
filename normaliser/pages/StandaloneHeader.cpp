/*
 * Builds the white header strip with a title, a help button and an expand/collapse button, and
 * passes clicks on the two buttons on to its own listener list. The header listens to both buttons
 * from construction until destruction. A click on the expand button flips the stored state, swaps
 * the icon and then tells every listener the new state, while setExpanded changes the state and
 * icon without notifying anyone.
 */
#include "StandaloneHeader.h"

#include "icons/Icons.h"

namespace kolu
{
namespace
{
// Hover and pressed colour of both buttons; their normal colour is black.
const juce::Colour overColour{ 0xffe0dfe4 };
} // namespace

StandaloneHeader::StandaloneHeader()
    : helpButton ("helpButton", juce::Colours::black, overColour, overColour),
      expandButton ("expandButton", juce::Colours::black, overColour, overColour)
{
    title.repaint();
    expandButton.setTooltip ("Expand/Collapse View");

    addAndMakeVisible (title);
    addAndMakeVisible (helpButton);
    addAndMakeVisible (expandButton);

    helpButton.setShape (Icons::getPath (Icons::Icon::help), false, true, false);
    // Draws the icon for the starting state, which is expanded.
    showExpandedIcon();

    helpButton.addListener (this);
    expandButton.addListener (this);
}

StandaloneHeader::~StandaloneHeader()
{
    helpButton.removeListener (this);
    expandButton.removeListener (this);
}

void StandaloneHeader::addListener (Listener* listener)
{
    if (listener != nullptr && !listeners.contains (listener))
        listeners.add (listener);
}

void StandaloneHeader::removeListener (Listener* listener) { listeners.remove (listener); }

void StandaloneHeader::showExpandedIcon()
{
    expandButton.setShape (Icons::getPath (expanded ? Icons::Icon::expanded : Icons::Icon::collapsed), false, true,
                           false);
}

void StandaloneHeader::setExpanded (bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;
    showExpandedIcon();
}

void StandaloneHeader::paint (juce::Graphics& g) { g.fillAll (juce::Colours::white); }

void StandaloneHeader::resized()
{
    title.setBounds (0, 0, 200, 45);
    helpButton.setBounds (getWidth() - 54, 15, 20, 20);
    expandButton.setBounds (getWidth() - 30, 16, 18, 18);
}

void StandaloneHeader::buttonClicked (juce::Button* button)
{
    // A listener may delete this header inside its callback; callChecked uses the checker to stop
    // calling the remaining listeners when that happens.
    juce::Component::BailOutChecker checker (this);
    if (button == &expandButton)
    {
        setExpanded (!expanded);
        // The state is captured by value, so the lambda never reads a member of a header that an
        // earlier listener may have deleted.
        const bool now = expanded;
        listeners.callChecked (checker, [now] (Listener& l) { l.expandCallback (now); });
    }
    else if (button == &helpButton)
    {
        listeners.callChecked (checker, [] (Listener& l) { l.helpCallback(); });
    }
}

} // namespace kolu
