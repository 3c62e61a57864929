/*
 * A border-resizing component whose isResizing flag is true from a press until its release, while
 * the framework base does the actual resizing.
 */
#include "historygraph/ZoomDraggingComponent.h"

namespace kolu
{

ZoomDraggingComponent::ZoomDraggingComponent (juce::Component* componentToResize,
                                              juce::ComponentBoundsConstrainer* boundsConstrainer)
    : juce::ResizableBorderComponent (componentToResize, boundsConstrainer)
{
}

void ZoomDraggingComponent::mouseDown (const juce::MouseEvent& event)
{
    // The flag is set before the base handler runs and cleared only after the base mouseUp, so it
    // covers the whole drag.
    isResizing = true;
    juce::ResizableBorderComponent::mouseDown (event);
}

void ZoomDraggingComponent::mouseUp (const juce::MouseEvent& event)
{
    juce::ResizableBorderComponent::mouseUp (event);
    isResizing = false;
}

void ZoomDraggingComponent::paint (juce::Graphics&) {}

} // namespace kolu
