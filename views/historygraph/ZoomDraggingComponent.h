#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The resizable left and right edges of a bracket: the framework's border resizing, remembering while an edge
    is held so that the strip takes the window from the bracket. It draws nothing itself. */
class ZoomDraggingComponent : public juce::ResizableBorderComponent
{
public:
    /** [message thread] */
    ZoomDraggingComponent (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* boundsConstrainer);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    bool isResizing = false;
};

} // namespace kolu
